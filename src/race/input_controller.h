#pragma once
// Race input: turns touches (or the mouse), tilt, keys and the gamepad into the steering value and the gas
// and brake flags the player car reads every frame, raises the race's button events the race controller
// listens to, and shows the on-screen controls of the chosen scheme with the slow-motion and nitro gauges.
//
// Every scheme also answers the keyboard and the gamepad, so a desktop player can drive from the first race
// whatever the settings say: the arrow keys (or the stick) steer, up and down are gas and brake, Space (pad
// A) is slow motion and Shift or N (pad shoulder) hold nitro while its control is on screen.
//
// Sections of input_controller.cpp: state and events, lifecycle, layout, per frame, buttons, other screens'
// events.
#include <string>
#include <vector>

#include "data/enums.h"
#include "platform/engine/event.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/engine/ref.h"
#include "race/hud_screen_root.h"
#include "race/subscription_bag.h"

namespace ks {

class Image;
class Widget;
struct PointerEvent;

/// One on-screen layout: a control scheme with an acceleration mode.
struct ControlModeMapping {
    std::string id;
    ControlMode controlMode = ControlMode::JOYSTICK;
    AccelerationMode accelerationMode = AccelerationMode::AUTO;
    Widget* rootGO = nullptr;
    Image* gasSprite = nullptr;
    Image* brakeSprite = nullptr;  // may be absent
    Widget* slowMotionBGGO = nullptr;
    Widget* slowMotionFGGO = nullptr;
    Image* slowMotionFGImage = nullptr;
    Widget* slowMotionClickArea = nullptr;
    Widget* nitroBGGO = nullptr;
    Widget* nitroFGGO = nullptr;  // may be absent
    Image* nitroFGImage = nullptr;
    Widget* nitroClickArea = nullptr;
};

/// The class-wide input state the player car reads, each field with its value at the start of an app run.
struct InputState {
    float steeringAngle = 0;  // -1 full left .. 1 full right
    bool isGasPressed = false;
    bool isBrakePressed = false;
    bool isSteerPressed = false;
    bool isSteerLeftPressed = false, isSteerRightPressed = false;
};

class InputController : public BehaviourOf<InputController> {
  public:
    static InputController* instance();

    // ---- class-wide input state: one InputState, each field under its own name ----
    static inline InputState state;
    static inline float& steeringAngle = state.steeringAngle;
    static inline bool& isGasPressed = state.isGasPressed;
    static inline bool& isBrakePressed = state.isBrakePressed;
    static inline bool& isSteerPressed = state.isSteerPressed;
    static inline bool& isSteerLeftPressed = state.isSteerLeftPressed;
    static inline bool& isSteerRightPressed = state.isSteerRightPressed;

    // ---- button events the race controller subscribes to ----
    static inline Event<> slowmotionPressed, nitroPressed, nitroReleased;
    static inline Event<> pausePressed, resumePressed, settingsPressed, restartPressed, homePressed;
    static inline Event<> highScoresPressed;

    static void resetClassWideState() { state = InputState{}; }

    // Tuning of the schemes.
    static constexpr float wheelReturnPerSecond = 5;  // released wheel back to centre
    static constexpr float buttonSteerPerSensitivity = 2;
    static constexpr float buttonReturnPerSecond = 20;
    static constexpr float wheelGraphicDegrees = -60;  // at full lock
    static constexpr float gaugeFullFill = 0.778f;     // a full reserve fills this much of the gauge image
    static constexpr float nitroGaugeSeconds = 8;
    static constexpr float exitConfirmationSeconds = 3;

    // ---- per instance ----
    ControlMode controlMode = ControlMode::JOYSTICK;
    AccelerationMode accelerationMode = AccelerationMode::AUTO;
    std::vector<ControlModeMapping> controlModeMappings;
    ControlModeMapping* currentMapping = nullptr;
    Widget* steeringWheelCameraGO = nullptr;
    Widget* steeringWheelTransform = nullptr;
    Widget* pauseButtonGO = nullptr;
    Widget* exitButtonGO = nullptr;
    Widget* exitButtonConfirmationGO = nullptr;
    Color slowMotionFullColor{0.30f, 0.86f, 1.0f, 1};
    Color slowMotionHalfColor{1.0f, 0.80f, 0.20f, 1};
    Color slowMotionEmptyColor{0.95f, 0.25f, 0.20f, 1};
    float sensitivity = 0.5f;

    /// The keys and the pad drive only when this is set and an input device is attached; bots and tests
    /// that script the class-wide flags clear it (the back key and the camera key still work).
    bool readKeyboard = true;

    void awake() override;
    void onEnable() override;
    void onDisable() override;
    void start() override;
    void update() override;
    void onDestroy() override;

    /// Shows the layout of the stored scheme and acceleration mode and hides the others.
    void enableSelectedControlGameObject();

    // ---- on-screen controls ----
    void gasPressed();
    void gasReleased();
    void brakePressed();
    void brakeReleased();
    void steerPressed(bool isPressed) { isSteerPressed = isPressed; }
    void steerLeftPressed(bool isPressed) { isSteerLeftPressed = isPressed; }
    void steerRightPressed(bool isPressed) { isSteerRightPressed = isPressed; }
    /// A drag across a twentieth of the screen width turns the wheel from the centre to full lock.
    void steerDragged(const PointerEvent& pData);
    void slowmotionClicked();
    void nitroPointerDown() { nitroPressed.raise(); }
    void nitroPointerUp() { nitroReleased.raise(); }
    void pauseClicked();
    void homeClicked();
    void resumeClicked();
    void settingsClicked();
    void highScoresClicked();
    void restartClicked();
    /// Cycles the stored viewpoint TOP -> HOOD -> BACK -> TOP.
    void toggleCamera();

    /// Whether a slow-motion request (Space, pad A, the gauge) counts now: while racing with time running or
    /// while the slow-motion tutorial asks for it, and never in a multiplayer race.
    static bool slowMotionAllowed();

    // ---- other screens' events ----
    void controlOrAccelerationChanged() { enableSelectedControlGameObject(); }
    void sensitivityChanged(float newSensitivity) { sensitivity = newSensitivity; }
    void tutorialVisibilityChanged(TutorialStep step);
    void screenTimerBegan();
    void screenTimerEnded();
    void hideOrShowWheelCamera();

    /// One frame of the chosen scheme's steering with frame time `dt` (the per-frame step uses game time).
    void updateSteering(float dt);
    /// The gauges from the race controller's reserves.
    void updateGauges();
    static Color gaugeColor(float r, Color empty, Color half, Color full);

  private:
    void build();
    void showSlowMotionControl(bool show);
    void showNitroControl(bool show);
    void readKeysAndPad();
    static inline Ref<InputController> instance_;
    HudScreenRoot screen_;
    SubscriptionBag subscriptions_;
    bool nitroKeyHeld_ = false;
    bool keyGas_ = false, keyBrake_ = false;
};

}  // namespace ks
