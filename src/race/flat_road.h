#pragma once
// A plain two-way road with lane markings and verges, laid in segments that move ahead of the camera as the
// car drives on: the road of a level that has no scenery of its own yet.
#include <vector>

#include "data/enums.h"
#include "platform/engine/object.h"

namespace ks {

class FlatRoad : public BehaviourOf<FlatRoad> {
  public:
    static constexpr float segmentLength = 40;
    static constexpr int segmentCount = 10;  // 400 units: past the fog at every speed
    LaneType layout = LaneType::TWOLANES;

    /// Builds the segments under this object.
    void build();
    void lateUpdate() override;
    const std::vector<Transform*>& segments() const { return segments_; }

  private:
    std::vector<Transform*> segments_;
};

}  // namespace ks
