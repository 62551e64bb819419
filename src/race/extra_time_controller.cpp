#include "race/extra_time_controller.h"

#include "platform/engine/scene.h"

namespace ks {

ExtraTimeController* ExtraTimeController::instance() { return cachedInstance<ExtraTimeController>(instance_); }

}  // namespace ks
