/*
 * Lays glowing strips on the road ahead of the camera and tells the car when it drives onto or off
 * one. ExtraTimeController owns a fixed pool that it creates in awake; update places the next
 * strip once its start comes near the camera's far limit, reusing the one laid longest ago.
 * ExtraTime holds the mesh and the footprint of one strip, and testContact compares that footprint
 * with the car's. A strip has to be moved before changeSize is called, because the footprint is
 * taken from its position.
 */
#include "race/extra_time_controller.h"

#include "platform/engine/random.h"
#include "platform/engine/scene.h"
#include "platform/render/components.h"
#include "platform/render/material.h"
#include "race/camera_controller.h"
#include "race/game_controller.h"
#include "race/race_random.h"
#include "vehicles/car_controller.h"

namespace ks {

namespace {
constexpr float stripY = 0.02f;  // just above the asphalt, so it never flickers into it
constexpr float minLength = 5, maxLength = 100;
// Measured from the end of one strip to the start of the next, so starts lie between 105 and 600
// units apart.
constexpr float minGap = 100, maxGap = 500;
constexpr float aheadOfFarLimit = 10;

// Bright and deep green bands, unlit so the strip glows the same in every light of every level.
MaterialPtr stripMaterial() {
    // Built on first use and then shared by the strips, so a change to it shows on each of them.
    static MaterialPtr m = [] {
        auto tex = std::make_shared<Texture>(64, 64);
        tex->pixels.resize(64 * 64 * 4);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                // Diagonal bands 16 pixels wide. The pattern repeats after 32 pixels and 64 is a
                // multiple of that, so the bands join without a seam where the texture tiles.
                const bool bright = (x + y) % 32 < 16;
                uint8_t* p = &tex->pixels[static_cast<size_t>(y * 64 + x) * 4];
                p[0] = bright ? 120 : 30;
                p[1] = bright ? 255 : 190;
                p[2] = bright ? 150 : 80;
                p[3] = 255;
            }
        tex->repeat = true;
        auto mat = std::make_shared<Material>("unlit");
        mat->mainTexture = tex;
        return mat;
    }();
    return m;
}
}  // namespace

// ---- one strip
// -----------------------------------------------------------------------------------------------

void ExtraTime::prepare() {
    // Safe to repeat: awake and changeSize both call it, and a second pass would add another
    // renderer.
    if (mesh) return;
    mesh = std::make_shared<Mesh>();
    const float hw = halfWidth;
    // Body 0-3, start cap 4,5,8,9, end cap 10,11,6,7: the index lists above stretch the body and the end cap.
    mesh->vertices = {
        {-hw, 0, 0},       {hw, 0, 0},       {-hw, 0, length},          {hw, 0, length},
        {-hw, 0, -endCap}, {hw, 0, -endCap}, {-hw, 0, length + endCap}, {hw, 0, length + endCap},
        {-hw, 0, 0},       {hw, 0, 0},       {-hw, 0, length},          {hw, 0, length}};
    // The body's v grows with the length while the caps keep a fixed 0 to 0.1. That is why the
    // edge points at 0 and at length exist twice, once for the body and once for a cap.
    mesh->uvs = {{0, 0},
                 {1, 0},
                 {0, length * uvPerUnit},
                 {1, length * uvPerUnit},
                 {0, 0},
                 {1, 0},
                 {0, 0.1f},
                 {1, 0.1f},
                 {0, 0.1f},
                 {1, 0.1f},
                 {0, 0},
                 {1, 0}};
    const Color solid{1, 1, 1, 1}, clear{1, 1, 1, 0};
    // The outer edge of each cap has alpha 0, so the strip fades in and out at its ends.
    mesh->colors = {solid, solid, solid, solid, clear, clear, clear, clear, solid, solid, solid, solid};
    // Wound to face up, towards the race camera.
    mesh->indices = {0, 2, 1, 1, 2, 3, 4, 8, 5, 5, 8, 9, 10, 6, 11, 11, 6, 7};
    mesh->recalculateNormals();
    mesh->recalculateBounds();
    auto& r = gameObject().addComponent<MeshRenderer>();
    r.mesh = mesh;
    r.material = stripMaterial();
    r.useLightProbes = false;
}

void ExtraTime::start() {
    // Stretched every time it is laid again.
    if (mesh) mesh->dynamic = true;
}

// Moves the existing end vertices instead of building a new mesh. The start stays at the strip's
// own z, so it grows away from the camera.
void ExtraTime::changeSize(float newLength) {
    length = newLength;
    prepare();
    for (int i : nearEndVertices) mesh->vertices[static_cast<size_t>(i)].z = length;
    for (int i : farEndVertices) mesh->vertices[static_cast<size_t>(i)].z = length + endCap;
    // The texture scale per unit stays the same, so a longer strip shows more bands and not
    // stretched ones.
    for (int i : yEndUVS) mesh->uvs[static_cast<size_t>(i)].y = length * uvPerUnit;
    mesh->recalculateBounds();
    mesh->markChanged();
    const Vec3 p = transform().position();
    // The rect's y axis is z along the road, and the faded caps are left out: a strip of 50 at z
    // 200 counts from 200 to 250.
    rect = Rect{p.x - halfWidth, p.z, 2 * halfWidth, length};
}

void ExtraTime::park(Vec3 at) {
    transform().setPosition(at);
    // A parked strip touches nothing: its old footprint would still hand out time where it no longer lies.
    rect = Rect{at.x - halfWidth, at.z, 2 * halfWidth, length};
    // Reports the exit here so that the car's enter and exit calls stay paired when a strip is
    // taken away from under it.
    if (wasColliding) {
        wasColliding = false;
        if (CarController* car = carController.get()) car->ExtraTimeColliderExit();
    }
}

void ExtraTime::testContact() {
    CarController* car = carController.get();
    // The car is looked up again when the stored reference is empty, so a strip picks up a car
    // that appears later.
    if (!car) car = (carController = GameController::carController).get();
    if (!car) return;
    const Rect c = car->rect();
    // Strict on both axes: touching edges do not count.
    const bool overlapping =
        rect.xMin() < c.xMax() && c.xMin() < rect.xMax() && rect.yMin() < c.yMax() && c.yMin() < rect.yMax();
    // wasColliding remembers the last result, so the car hears of a contact once when it begins
    // and once when it ends, not on each test.
    if (overlapping && !wasColliding) {
        wasColliding = true;
        car->ExtraTimeColliderEnter();
    } else if (!overlapping && wasColliding) {
        wasColliding = false;
        car->ExtraTimeColliderExit();
    }
}

// ---- the controller
// ------------------------------------------------------------------------------------------

ExtraTimeController* ExtraTimeController::instance() {
    return cachedInstance<ExtraTimeController>(instance_);
}

void ExtraTimeController::awake() {
    instance_ = Ref<ExtraTimeController>(this);
    // A pool that is already filled is kept and not doubled.
    if (!extraTimes.empty()) return;
    for (int i = 0; i < poolSize; ++i) {
        GameObject& go = GameObject::create("ExtraTime" + std::to_string(i));
        go.transform().setParent(&transform(), false);
        auto& strip = go.addComponent<ExtraTime>();
        strip.prepare();
        strip.park(parkPosition);
        extraTimes.push_back(&strip);
    }
}

void ExtraTimeController::update() {
    // Places at most one strip per update; if the camera is far ahead, the following frames catch
    // up.
    if (nextExtraTimeStartingZ < CameraController::cameraFarLimit + aheadOfFarLimit) {
        const float length = RaceRandom::extraTime.range(minLength, maxLength);
        putExtraTimeAtZ(nextExtraTimeStartingZ, length);
        // A strip at 200 with a length of 30 and a gap of 150 puts the next at 380. Length, lane
        // and gap are drawn in that order from one stream, so reordering the draws changes the
        // layout.
        nextExtraTimeStartingZ += length + RaceRandom::extraTime.range(minGap, maxGap);
    }
}

void ExtraTimeController::putExtraTimeAtZ(float z, float length) {
    if (extraTimes.empty()) return;
    // The front of the list is the strip laid longest ago. The strip two before the new one ends
    // at least 100 + 5 + 100 = 205 units short of it, which is already behind the camera when
    // update lays the new one.
    ExtraTime* strip = extraTimes.front();
    extraTimes.erase(extraTimes.begin());
    extraTimes.push_back(strip);
    if (!strip->gameObject().activeSelf()) strip->gameObject().setActive(true);
    const int lane = RaceRandom::extraTime.range(0, static_cast<int>(lanePositions.size()));
    strip->transform().setPosition({lanePositions[static_cast<size_t>(lane)], stripY, z});
    strip->changeSize(length);
}

// The next update starts laying again from firstStripZ. Parking also ends a contact that is still
// open, so none carries over into the new race.
void ExtraTimeController::resetExtraTimes() {
    nextExtraTimeStartingZ = firstStripZ;
    for (ExtraTime* strip : extraTimes) strip->park(parkPosition);
    ++resets;
}

}  // namespace ks
