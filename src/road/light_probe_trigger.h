#pragma once
// A dark zone (tunnel, underpass): cars whose front box enters it move their lighting anchor to the level's
// dark point; cars whose back box leaves it move it back to the light point.
#include "platform/engine/object.h"
#include "platform/engine/trigger.h"

namespace ks {

class LightProbeTrigger : public BehaviourOf<LightProbeTrigger> {
  public:
    int aiFrontLayer = -1, aiBackLayer = -1, playerLayer = -1;

    void start() override;
    void onTriggerEnter(TriggerBox& other) override;
    void onTriggerExit(TriggerBox& other) override;
};

}  // namespace ks
