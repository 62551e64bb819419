#pragma once
// The free-ride settings window of a race scene: traffic density and traffic speed, each a slider from 0 to
// 1, remembered in the profile. Closing it hands both to the race controller, which starts the ride (or
// restarts it from the pause screen).
#include "data/app_state.h"
#include "platform/engine/object.h"
#include "platform/engine/ref.h"
#include "platform/engine/routine.h"
#include "platform/ui/button.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"
#include "race/hud_screen_root.h"
#include "race/race_requests.h"

namespace ks {

class FreeModeSettingsController : public BehaviourOf<FreeModeSettingsController> {
  public:
    static FreeModeSettingsController* instance();

    /// Settings given on the command line (or by a test): with answerAtOnce the window is skipped and the
    /// ride starts at once with these.
    /// They live in AppState, where the start of a race leaves them.
    static inline float& chosenSpeed = AppState::freeRideChoice.speed;
    static inline float& chosenDensity = AppState::freeRideChoice.density;
    static inline bool& answerAtOnce = AppState::freeRideChoice.answerAtOnce;

    // ---- widgets ----
    Widget* container = nullptr;
    Slider* densitySlider = nullptr;
    Slider* speedSlider = nullptr;
    Text* densityValueLabel = nullptr;
    Text* speedValueLabel = nullptr;
    Button* closeButton = nullptr;

    float speed = 0.5f, density = 0.5f;  // slider positions, 0..1
    bool isOpen = false;
    int timesShown = 0;

    void display();
    void hide();
    void buttonCloseClicked();
    void densityChanged(float value);
    void speedChanged(float value);
    /// Closes with these values, as if the sliders stood there (the command line, tests).
    void startButtonClicked(float speed, float density);

    void awake() override;
    void onDestroy() override;
    void update() override;

  private:
    void build();
    Routine showNextFrame();
    void showValues();
    static inline Ref<FreeModeSettingsController> instance_;
    Subscription raceAnswer_;
    HudScreenRoot screen_;
    RoutineHandle pendingShow_;
    bool keyboardOnSpeed_ = false;
};

}  // namespace ks
