/*
 * Turns the globe a little each frame and drives the markers from the yaw of their anchors. step()
 * starts a show or a hide according to the yaw, animate() then derives opacity and size from the
 * time elapsed, and onEnable() puts the markers back to hidden so that they appear afresh.
 */
#include "menus/world.h"

#include <cmath>

#include "platform/engine/time.h"
#include "platform/ui/image.h"

namespace ks {

void World::onEnable() {
    for (Point& p : points) {
        if (p.image) {
            p.image->color = {1, 1, 1, 0};
            p.image->scale = {hiddenScale, hiddenScale};
        }
        p.isVisible = p.isAnimating = false;
    }
}

void World::update() { step(Time::unscaledDeltaTime()); }

void World::step(float dt) {
    transform().setRotation(angleAxis(degreesPerSecond * dt, {0, 1, 0}) * transform().rotation());
    for (Point& p : points) {
        if (!p.anchor) continue;
        float yaw = p.anchor->eulerAngles().y;
        if (!p.isVisible && !p.isAnimating && yaw > showFromYaw && yaw < showToYaw)
            startShow(p, true);
        else if (p.isVisible && !p.isAnimating && yaw > showToYaw)
            startShow(p, false);
        if (p.isAnimating) animate(p);
        if (p.image) {
            Vec3 at = p.anchor->position();
            p.image->anchoredPosition = {at.x, at.y};
        }
    }
}

void World::startShow(Point& p, bool show) {
    p.isVisible = show;
    p.isAnimating = true;
    p.animationStart = Time::realtimeSinceStartup();
}

void World::animate(Point& p) {
    float f = clamp01((Time::realtimeSinceStartup() - p.animationStart) / showSeconds);
    if (f >= 1) p.isAnimating = false;
    // A hide runs the same fraction backwards: 0.15 of its 0.3 seconds gives 0.5, and so a scale
    // of 0.5, halfway between 0.3 and 0.7.
    float shown = p.isVisible ? f : 1 - f;
    if (p.image) {
        p.image->color = {1, 1, 1, shown};
        float s = lerp(hiddenScale, shownScale, shown);
        p.image->scale = {s, s};
    }
}

void World::layoutAnchors() {
    Vec3 centre = transform().position();
    for (Point& p : points) {
        if (!p.anchor) continue;
        Vec3 out = p.anchor->position() - centre;
        // An anchor exactly on the centre has no direction to normalize, so forward is used.
        if (glm::dot(out, out) <= 0) out = {0, 0, 1};
        out = glm::normalize(out);
        p.anchor->setPosition(centre + out * 0.5f);
        // An anchor out along +x gives atan2(1, 0), a yaw of 90 degrees. Height is left out, which
        // keeps the anchor upright.
        float yaw = std::atan2(out.x, out.z) * 57.2957795f;
        p.anchor->setRotation(eulerToQuat(0, yaw, 0));
    }
}

}  // namespace ks
