#include "vehicles/ghost_look.h"

#include <algorithm>
#include <memory>

#include "platform/engine/object.h"
#include "platform/render/components.h"

namespace ks {

namespace {
constexpr float fadeStart = 4;         // units between the cars where the fade starts
constexpr float fadePerUnit = 0.125f;  // opacity gained per unit farther away
constexpr int blendedQueue = 3000;
}  // namespace

float GhostLook::opacityAtDistance(float distance) {
    if (!(distance == distance)) return farOpacity;
    return std::clamp((distance - fadeStart) * fadePerUnit, nearOpacity, farOpacity);
}

void GhostLook::apply(GameObject& car) {
    parts_.clear();
    for (MeshRenderer* r : car.getComponentsInChildren<MeshRenderer>(true)) {
        if (!r->material) continue;
        auto copy = std::make_shared<Material>(*r->material);
        copy->renderQueue = std::max(copy->renderQueue, blendedQueue);
        // Every part is drawn with the paint shader, the one that fades by an opacity, in its own colour.
        if (copy->shader != "carBody") {
            copy->setColor("paintColor", copy->color);
            copy->shader = "carBody";
        }
        r->material = copy;
        parts_.push_back({copy});
    }
    setOpacity(farOpacity);
}

void GhostLook::setOpacity(float opacity) {
    opacity_ = std::clamp(opacity, 0.0f, 1.0f);
    for (Part& p : parts_) p.material->setFloat("opacity", opacity_);
}

}  // namespace ks
