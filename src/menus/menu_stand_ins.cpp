// Instances of the small menu screens the race opens.
#include "menus/free_mode_settings_controller.h"
#include "menus/loading_controller.h"
#include "menus/settings_controller.h"
#include "platform/engine/scene.h"
#include "race/game_controller.h"

namespace ks {

LoadingController* LoadingController::instance() { return cachedInstance<LoadingController>(instance_); }
SettingsController* SettingsController::instance() { return cachedInstance<SettingsController>(instance_); }
FreeModeSettingsController* FreeModeSettingsController::instance() {
    return cachedInstance<FreeModeSettingsController>(instance_);
}

void FreeModeSettingsController::display() {
    isOpen = true;
    ++timesShown;
    if (answerAtOnce) startButtonClicked(chosenSpeed, chosenDensity);
}

void FreeModeSettingsController::startButtonClicked(float speed, float density) {
    isOpen = false;
    if (GameController* gc = GameController::instance()) gc->freeModeSettingsCompleted(speed, density);
}

}  // namespace ks
