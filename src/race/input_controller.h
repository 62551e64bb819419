#pragma once
// Race input: turns keys (and later touches and tilt) into the steering value and the gas and brake flags
// the player car reads every frame, and raises the race's button events the race controller listens to.
// The full on-screen control schemes come later; this is the keyboard mapping of a desktop player.
#include "platform/engine/event.h"
#include "platform/engine/object.h"
#include "platform/engine/ref.h"

namespace ks {

class InputController : public BehaviourOf<InputController> {
public:
    static InputController* instance();

    // ---- class-wide input state, read by the player car ----
    static inline float steeringAngle = 0;  // -1 full left .. 1 full right
    static inline bool isGasPressed = false;
    static inline bool isBrakePressed = false;
    static inline bool isSteerPressed = false;
    static inline bool isSteerLeftPressed = false, isSteerRightPressed = false;

    // ---- button events the race controller subscribes to ----
    static inline Event<> slowmotionPressed, nitroPressed, nitroReleased;
    static inline Event<> pausePressed, resumePressed, settingsPressed, restartPressed, homePressed;
    static inline Event<> highScoresPressed;

    static void resetClassWideState();

    /// The keys and the pad drive only when this is set and an input device is attached; tests and bots that
    /// script the class-wide flags leave the device out or clear this.
    bool readKeyboard = true;

    void update() override;

    // Button handlers of the screens (results, pause); each raises its event.
    void pauseClicked();
    void resumeClicked() { resumePressed.raise(); }
    void settingsClicked() { settingsPressed.raise(); }
    void restartClicked() { restartPressed.raise(); }
    void homeClicked() { homePressed.raise(); }
    void highScoresClicked() { highScoresPressed.raise(); }

private:
    static inline Ref<InputController> instance_;
    bool nitroKeyHeld_ = false;
};

}  // namespace ks
