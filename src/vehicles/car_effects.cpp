/*
 * Builds the player car's muzzle flashes and headlight beams, then drives them from race events
 * and the light around the car. prepare hangs one particle system per exhaust position and a
 * single beam mesh under the car, so they all move with it. Each muzzleFired event received while
 * enabled triggers one burst from every pipe, and lateUpdate shows or hides the beams by the light
 * level at the car.
 */
#include "vehicles/car_effects.h"

#include "platform/engine/scene.h"
#include "platform/render/components.h"
#include "platform/render/mesh_builder.h"
#include "race/race_data.h"
#include "race/race_events.h"
#include "vehicles/car_controller.h"

namespace ks {

namespace {

MaterialPtr glowMaterial(Color c) {
    auto m = std::make_shared<Material>("transparent");
    m->renderQueue = 3000;
    m->color = c;
    return m;
}

// Two long soft wedges of light on the road in front of the car.
MeshPtr beamMesh(float halfWidth, float front) {
    MeshBuilder b;
    for (float side : {-1.0f, 1.0f}) {
        // For a half width of 0.9 the right wedge is centred on x = 0.63: it spans 0.48 to 0.78 at
        // the bumper and -0.37 to 2.43 fourteen units ahead, so the two wedges overlap in the
        // middle.
        const float x = side * halfWidth * 0.7f;
        const Vec3 a{x - 0.15f, 0.03f, front}, d{x + 0.15f, 0.03f, front};
        const Vec3 bb{x - 1.4f + side * 0.4f, 0.03f, front + 14},
            c{x + 1.4f + side * 0.4f, 0.03f, front + 14};
        // Seen from above: wound to face up.
        b.quad(a, bb, c, d, Color{1, 0.96f, 0.8f, 1});
    }
    return b.build();
}

}  // namespace

void CarEffects::prepare(CarController& car) {
    car_ = &car;
    const RaceCarStats& stats = car.cachedCarData();
    for (const Vec3& pipe : stats.exhaustPositions) {
        GameObject& go = GameObject::create("muzzle");
        go.transform().setParent(&car.transform(), false);
        go.transform().localPosition = pipe;
        go.transform().localRotation = eulerToQuat(-170, 0, 0);  // out of the pipe, backwards
        auto& ps = go.addComponent<ParticleSystem>();
        ps.material = glowMaterial({1, 1, 1, 1});
        // No looping and a zero rate leave playMuzzle's emit as the source of particles; two
        // overlapping bursts of 10 still fit under the cap of 24.
        ps.loop = false;
        ps.emissionRate = 0;
        ps.startLifetime = 0.12f;
        ps.startSpeed = 6;
        ps.startSize = 0.35f;
        ps.endSize = 0.05f;
        ps.startColor = {1, 0.8f, 0.35f, 1};
        ps.endColor = {1, 0.3f, 0.05f, 0};
        ps.gravity = {0, 0, 0};
        ps.spread = 0.25f;
        ps.maxParticles = 24;
        muzzles.push_back(&ps);
    }
    GameObject& beamGO = GameObject::create("headlight_beams");
    beamGO.transform().setParent(&car.transform(), false);
    auto& r = beamGO.addComponent<MeshRenderer>();
    r.mesh = beamMesh(car.halfWidth, car.halfLength);
    r.material = glowMaterial({1, 0.95f, 0.8f, 0.22f});
    r.useLightProbes = false;
    r.visible = false;
    beams = &r;
}

void CarEffects::onEnable() {
    subscriptions_ += RaceEvents::muzzleFired.subscribe([this] { playMuzzle(); });
}

void CarEffects::onDisable() { subscriptions_.clear(); }

void CarEffects::playMuzzle() {
    if (RaceData::qualityLevel() == 0) return;  // weak machines skip the flash
    ++flashes;
    for (ParticleSystem* ps : muzzles) ps->emit(10);
}

void CarEffects::lateUpdate() {
    // Before prepare has run there is neither a car to sample at nor a beam to switch.
    if (!car_ || !beams) return;
    beams->visible = LightProbes::current().sample(car_->transform().position()) < darkEnough;
}

}  // namespace ks
