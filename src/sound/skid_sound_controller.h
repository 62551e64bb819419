#pragma once
// The tyres' sounds of the player car: a brake skid is heard as the brake squeal, which fades out 0.3 s after
// it ends; a steering skid as one skid sound at its start. The car's skids decide when (they also draw the
// marks); this only listens to their moments.
#include "platform/engine/event.h"
#include "platform/engine/object.h"

namespace ks {

class SkidSoundController : public BehaviourOf<SkidSoundController> {
  public:
    void onEnable() override;
    void onDisable() override;

  private:
    Subscriptions subscriptions_;
};

}  // namespace ks
