#pragma once
// The see-through look of a ghost car: every part of the car drawn blended at one opacity, so the car that
// follows a recorded run never hides the road or the player's car behind it. The car keeps its own
// materials; the look gives each part a copy of its own.
#include <vector>

#include "platform/render/material.h"

namespace ks {

class GameObject;
class MeshRenderer;

class GhostLook {
  public:
    static constexpr float farOpacity = 1.0f, nearOpacity = 0.3f;
    /// The opacity for a ghost this far from the player's car: it fades as it comes close.
    static float opacityAtDistance(float distance);

    /// Takes over the materials of every renderer under `car`.
    void apply(GameObject& car);
    void setOpacity(float opacity);
    float opacity() const { return opacity_; }
    bool applied() const { return !parts_.empty(); }

  private:
    struct Part {
        MaterialPtr material;
    };
    std::vector<Part> parts_;
    float opacity_ = 1;
};

}  // namespace ks
