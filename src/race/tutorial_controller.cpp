#include "race/tutorial_controller.h"

#include "platform/engine/scene.h"

namespace ks {

TutorialController* TutorialController::instance() { return cachedInstance<TutorialController>(instance_); }

void TutorialController::show(TutorialStep step) {
    ++shownCount;
    currentStep = step;
    tutorialVisibilityChanged.raise(step);
    closeOpenTutorial();
}

void TutorialController::displayControls() { show(TutorialStep::CONTROLS); }
void TutorialController::displayHighSpeed() { show(TutorialStep::HIGHSPEED); }
void TutorialController::displaySlowMotion() { show(TutorialStep::SLOWMOTION); }
void TutorialController::displayNitro() { show(TutorialStep::NITRO); }

void TutorialController::closeOpenTutorial() {
    TutorialStep step = currentStep;
    currentStep = TutorialStep::NONE;
    tutorialVisibilityChanged.raise(TutorialStep::NONE);
    switch (step) {
        case TutorialStep::CONTROLS:
            tutorialEnded.raise();
            break;
        case TutorialStep::HIGHSPEED:
            highSpeedTutorialEnded.raise();
            break;
        case TutorialStep::SLOWMOTION:
            slowMotionTutorialEnded.raise();
            break;
        case TutorialStep::NITRO:
            nitroTutorialEnded.raise();
            break;
        case TutorialStep::NONE:
            break;
    }
}

}  // namespace ks
