// Instances of the small menu screens the race opens.
#include "menus/settings_controller.h"
#include "platform/engine/scene.h"

namespace ks {

SettingsController* SettingsController::instance() { return cachedInstance<SettingsController>(instance_); }

}  // namespace ks
