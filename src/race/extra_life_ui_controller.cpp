#include "race/extra_life_ui_controller.h"

#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "race/game_controller.h"
#include "race/race_data.h"

namespace ks {

ExtraLifeUIController* ExtraLifeUIController::instance() {
    return cachedInstance<ExtraLifeUIController>(instance_);
}

void ExtraLifeUIController::display() {
    setEnabled(true);
    timerDuration = 4;
    timerLeft = 4;
    timerProgress = 1;
}

void ExtraLifeUIController::hide() { setEnabled(false); }

void ExtraLifeUIController::update() {
    if (!(timerLeft > 0)) {
        buttonCancelClicked();
        return;
    }
    timerProgress = timerLeft / timerDuration;
    timerLeft -= Time::deltaTime();
}

void ExtraLifeUIController::buttonContinueClicked() {
    if (RaceData::tickets() < 1) return;
    hide();
    if (GameController* gc = GameController::instance()) gc->playerContinuesWithTicket();
}

void ExtraLifeUIController::buttonCancelClicked() {
    hide();
    if (GameController* gc = GameController::instance()) gc->playerDoesntContinueWithTicket();
}

}  // namespace ks
