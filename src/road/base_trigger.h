#pragma once
// Marks a trigger volume with what it is for.
#include "platform/engine/object.h"

namespace ks {

enum class TriggerType;

class BaseTrigger : public BehaviourOf<BaseTrigger> {
  public:
    TriggerType triggerType{};
};

}  // namespace ks
