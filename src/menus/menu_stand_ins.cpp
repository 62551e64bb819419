// Instances of the small menu screens the race opens.
#include "menus/settings_controller.h"
#include "platform/engine/scene.h"

namespace ks {

SettingsController* SettingsController::instance() { return cachedInstance<SettingsController>(instance_); }

void SettingsController::awake() {
    raceAnswer_ = RaceRequests::showSettings.answerWith([this] { display(); });
}

void SettingsController::onDestroy() { raceAnswer_.reset(); }

}  // namespace ks
