#pragma once
// The in-race tutorial pages. Until the pages are built every tutorial closes as soon as it is shown,
// raising its ended event, so a race never waits on a page nobody can see.
#include "data/enums.h"
#include "platform/engine/event.h"
#include "platform/engine/object.h"
#include "platform/engine/ref.h"

namespace ks {

class TutorialController : public BehaviourOf<TutorialController> {
  public:
    static TutorialController* instance();

    static inline Event<> tutorialEnded, highSpeedTutorialEnded, slowMotionTutorialEnded, nitroTutorialEnded;
    static inline Event<TutorialStep> tutorialVisibilityChanged;

    TutorialStep currentStep = TutorialStep::NONE;
    bool isOpen() const { return currentStep != TutorialStep::NONE; }
    int shownCount = 0;

    void displayControls();
    void displayHighSpeed();
    void displaySlowMotion();
    void displayNitro();
    /// Closes the open page (the back key) as its own button would.
    void closeOpenTutorial();

  private:
    void show(TutorialStep step);
    static inline Ref<TutorialController> instance_;
};

}  // namespace ks
