#pragma once
// The free-ride settings screen: traffic speed and density, both 0..1. Until the screen is built it answers
// at once with the values chosen on the command line (or a middle setting).
#include "platform/engine/object.h"
#include "platform/engine/ref.h"

namespace ks {

class FreeModeSettingsController : public BehaviourOf<FreeModeSettingsController> {
public:
    static FreeModeSettingsController* instance();

    static inline float chosenSpeed = 0.5f;
    static inline float chosenDensity = 0.5f;
    /// Answer as soon as the screen is shown; tests that want to answer themselves clear it.
    static inline bool answerAtOnce = true;

    bool isOpen = false;
    int timesShown = 0;

    void display();
    /// The screen's start button.
    void startButtonClicked(float speed, float density);

private:
    static inline Ref<FreeModeSettingsController> instance_;
};

}  // namespace ks
