/*
 * Decides each frame whether the back tyres skid, and switches their marks and smoke to match.
 * handleSkid turns speed, brake and steering into a left, a right and a brake flag, and applySide
 * carries the side flags over to the trail and the smoke. isSkidding spans the whole skid, so a
 * start event is raised once and not every frame. prepareSkids has to run first to create the
 * trails and smoke, which lateUpdate and endSkids then work on.
 */
#include "vehicles/car_skids.h"

#include <cmath>

#include "platform/engine/scene.h"
#include "platform/render/components.h"
#include "race/input_controller.h"
#include "race/race_data.h"
#include "race/race_events.h"
#include "vehicles/car_controller.h"

namespace ks {

namespace {

MaterialPtr markMaterial() {
    // Built on first use and shared by every trail, so a change to it shows on all marks.
    static MaterialPtr m = [] {
        auto mat = std::make_shared<Material>("transparent");
        mat->renderQueue = 3000;
        mat->color = {0.05f, 0.05f, 0.06f, 0.7f};
        return mat;
    }();
    return m;
}

MaterialPtr smokeMaterial() {
    static MaterialPtr m = [] {
        auto mat = std::make_shared<Material>("transparent");
        mat->renderQueue = 3000;
        return mat;
    }();
    return m;
}

}  // namespace

void CarSkids::prepareSkids(CarController& car) {
    car_ = &car;
    for (int side = 0; side < 2; ++side) {
        Transform* wheel = car.tireTransforms[static_cast<size_t>(2 + side)];  // the back wheels
        // A missing wheel leaves this side's trail and smoke null, which is why the other methods
        // test them before use.
        if (!wheel) continue;
        GameObject& trailGO = GameObject::create(side == 0 ? "skidTrailLeft" : "skidTrailRight");
        auto& trail = trailGO.addComponent<TrailRenderer>();
        trail.material = markMaterial();
        trail.time = 2.5f;
        trail.width = 0.22f;
        trail.emitting = false;
        trails[static_cast<size_t>(side)] = &trail;

        GameObject& smokeGO = GameObject::create(side == 0 ? "skidSmokeLeft" : "skidSmokeRight");
        smokeGO.transform().setParent(&car.transform(), false);
        const Vec3 local = wheel->localPosition;
        // The wheel's local position is reused as a position under the car, which holds while the
        // anchor sits directly under the car's transform.
        smokeGO.transform().localPosition = {local.x, markHeight, local.z - 0.2f};
        auto& ps = smokeGO.addComponent<ParticleSystem>();
        ps.material = smokeMaterial();
        ps.loop = true;
        // At 40 a second and 0.8 s of life about 32 puffs are alive at once, below the cap of 60.
        ps.emissionRate = 40;
        ps.startLifetime = 0.8f;
        ps.startSpeed = 1.2f;
        ps.startSize = 0.5f;
        ps.endSize = 1.6f;
        ps.startColor = {0.85f, 0.85f, 0.86f, 0.55f};
        ps.endColor = {0.8f, 0.8f, 0.82f, 0};
        ps.gravity = {0, 0.6f, 0};
        ps.spread = 0.6f;
        ps.maxParticles = 60;
        smoke[static_cast<size_t>(side)] = &ps;
    }
    // Puts the unparented trails at the wheels straight away, before a skid can start drawing.
    lateUpdate();
}

void CarSkids::onEnable() {
    subscriptions_ += RaceEvents::crash.subscribe([this](CollisionType) { endSkids(); });
    subscriptions_ += RaceEvents::gameEnded.subscribe([this] { endSkids(); });
    subscriptions_ += RaceEvents::gamePaused.subscribe([this] { endSkids(); });
}

void CarSkids::onDisable() { subscriptions_.clear(); }

void CarSkids::onDestroy() {
    // The marks lie on the road, not on the car: they go with it.
    for (TrailRenderer*& t : trails) {
        if (t) GameObject::destroy(t->gameObject());
        t = nullptr;
    }
}

void CarSkids::handleSkid(float v, bool brake, float steeringAngle) {
    const bool wasSkidding = isSkidding;
    // Starting needs 80 but holding only 30: braking from 90 keeps the marks going at 60 and ends
    // them at 29, while braking first pressed at 60 draws nothing.
    if (v >= brakeSkidSpeed && brake) {
        skidLeftEnabled = skidRightEnabled = skidBrakeEnabled = true;
        if (!isSkidding) {
            // Set before applySide runs, so that a brake skid does not also raise
            // steeringSkidStarted.
            isSkidding = true;
            RaceEvents::brakeSkidStarted.raise();
        }
    } else if (v >= steeringSkidSpeed && std::fabs(steeringAngle) > steeringSkidLock) {
        // Hard right throws the left wheel's mark, hard left the right one's.
        skidLeftEnabled = steeringAngle > 0;
        skidRightEnabled = steeringAngle < 0;
        // Getting here with the brake flag still set means the brake was let go at full lock, so
        // the brake skid ends while one wheel's mark goes on.
        if (skidBrakeEnabled && wasSkidding) RaceEvents::brakeSkidEnded.raise();
        skidBrakeEnabled = false;
    } else if (v >= brakeSkidHoldSpeed && skidBrakeEnabled && brake) {
        // A brake skid under way goes on with its flags.
    } else {
        // The event has to come before the flags are cleared, because its condition reads them.
        if (skidBrakeEnabled && isSkidding) RaceEvents::brakeSkidEnded.raise();
        skidLeftEnabled = skidRightEnabled = skidBrakeEnabled = false;
    }
    applySide(0, skidLeftEnabled);
    applySide(1, skidRightEnabled);
    if (!skidLeftEnabled && !skidRightEnabled && !skidBrakeEnabled) isSkidding = false;
}

void CarSkids::applySide(int side, bool on) {
    TrailRenderer* trail = trails[static_cast<size_t>(side)];
    ParticleSystem* ps = smoke[static_cast<size_t>(side)];
    if (on) {
        if (!isSkidding) {
            isSkidding = true;
            RaceEvents::steeringSkidStarted.raise();
        }
        // handleSkid passes here every frame of a skid; the isPlaying test keeps running smoke
        // from being started again. At the lowest quality the mark is still drawn.
        if (ps && RaceData::qualityLevel() > 0 && !ps->isPlaying()) ps->play();
    } else if (ps && ps->isPlaying()) {
        ps->stop();
    }
    if (trail) trail->emitting = on;
}

void CarSkids::endSkids() {
    // Raised only for a brake skid under way, so a second call, such as a pause after a crash,
    // raises nothing. With the flags cleared, a skid cut off at speed 60 does not resume under a
    // held brake, as a new one needs 80.
    if (skidBrakeEnabled && isSkidding) RaceEvents::brakeSkidEnded.raise();
    skidLeftEnabled = skidRightEnabled = skidBrakeEnabled = isSkidding = false;
    applySide(0, false);
    applySide(1, false);
}

void CarSkids::lateUpdate() {
    // The marks follow the back wheels along the road.
    if (!car_) return;
    for (int side = 0; side < 2; ++side) {
        TrailRenderer* trail = trails[static_cast<size_t>(side)];
        Transform* wheel = car_->tireTransforms[static_cast<size_t>(2 + side)];
        if (!trail || !wheel) continue;
        const Vec3 p = wheel->position();
        // The height is fixed, so the mark stays flat near the road whatever the height of the
        // wheel's centre.
        trail->transform().setPosition({p.x, markHeight, p.z});
    }
}

}  // namespace ks
