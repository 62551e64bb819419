#pragma once
// Trigger boxes stand in for physics triggers: after lateUpdate the engine tests every pair of active boxes
// whose layers interact and calls onTriggerEnter / onTriggerExit on both objects' behaviours.
#include "platform/engine/object.h"

namespace ks {

class TriggerBox : public BehaviourOf<TriggerBox> {
  public:
    Vec3 center{0, 0, 0};  // local
    Vec3 size{1, 1, 1};    // local, scaled by the object's scale

    /// World-space axis-aligned bounds of the (possibly rotated) box.
    void worldBounds(Vec3& min, Vec3& max) const;
    void onDisable() override;  // leaving boxes send their exits

    static void setLayerCollision(int layerA, int layerB, bool interact);
    static bool layersInteract(int layerA, int layerB);
    static void resetLayerCollisions();  // none interact

  private:
    // The bounds of the last call, kept while the box and its transform stay as they were.
    struct BoundsCache {
        uint64_t worldVersion = 0;
        Vec3 center{0, 0, 0}, size{0, 0, 0};
        Vec3 min{0, 0, 0}, max{0, 0, 0};
    };
    mutable BoundsCache bounds_;
};

}  // namespace ks
