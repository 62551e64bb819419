#pragma once
// Keeps a snow emitter carried by a moving object level and at road height.
#include "platform/engine/object.h"

namespace ks {

class SnowController : public BehaviourOf<SnowController> {
  public:
    void update() override;
};

}  // namespace ks
