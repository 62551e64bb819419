// Sections: character · meshes · car object · registration
#include "content/cars/player_cars.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "content/cars/car_items.h"
#include "content/cars/traffic_mesh_kit.h"
#include "platform/engine/scene.h"
#include "platform/render/components.h"
#include "race/race_data.h"
#include "vehicles/car_controller.h"

namespace ks {

namespace {

// ---- character
// ---------------------------------------------------------------------------------------------

enum class Style { HATCH, SPORT, TOURER, VAN, TRUCK };

struct Look {
    Style style;
    float bodyHeight, cabinHeight, cabinStart, cabinEnd, taper, wheelRadius;
    bool spoiler, stripes, roofScoop;
    Color paint;
};

// The body follows the car's size and character: a tractor unit for the widest, a long low tourer for the
// fastest, a wedge for the sports cars and a short hatch for the rest; wings, stripes and scoops mark the
// quick ones.
Look lookOf(const RaceCarStats& c) {
    const float w = c.size.x, L = c.size.y;
    const Color paint = c.paint;
    const bool quick = c.acceleration >= 55;
    if (w >= 2.3f) return {Style::TRUCK, 1.15f, 1.55f, 0.62f, 0.98f, 0.0f, 0.48f, false, false, false, paint};
    if (w >= 1.98f && L >= 4.7f && c.maxSpeed < 170)
        return {Style::VAN, 0.95f, 1.05f, 0.04f, 0.8f, 0.05f, 0.36f, false, false, false, paint};
    if (c.maxSpeed >= 220 || L >= 4.8f)
        return {Style::TOURER, 0.66f, 0.48f, 0.28f, 0.62f, 0.2f, 0.35f, quick, false, false, paint};
    if (c.maxSpeed >= 185)
        return {Style::SPORT, 0.6f, 0.44f, 0.34f, 0.66f, 0.24f, 0.33f, quick, c.maxSpeed < 200, false, paint};
    const bool rally = c.handling >= 150;
    return {Style::HATCH, 0.76f, 0.62f, 0.06f, 0.72f, 0.12f, 0.31f, rally, rally, rally, paint};
}

const Color glass = Color::hex(0x18222c), trim = Color::hex(0x222427), chrome = Color::hex(0xc3c8cd);
const Color tyre = Color::hex(0x141516), rim = Color::hex(0xaab0b6), plateColor = Color::hex(0xf4f1e6);

// ---- meshes
// ------------------------------------------------------------------------------------------------

struct CarMeshes {
    MeshPtr body, details, wheel, headlights, brakeLight, flame, plate, shadow;
};

// Decal coordinates of the painted body: u runs along the car (0 at the tail, 1 at the nose); v runs across
// the roof and bonnet from left to right, and up the flanks from the sills to the roof line, so one decal
// picture reads as the car seen from above and from the side.
void mapDecalCoordinates(Mesh& body, float width, float length, float height) {
    body.uvs.resize(body.vertices.size());
    for (size_t i = 0; i < body.vertices.size(); ++i) {
        const Vec3 p = body.vertices[i], n = i < body.normals.size() ? body.normals[i] : Vec3(0, 1, 0);
        const float u = std::clamp(p.z / length + 0.5f, 0.0f, 1.0f);
        float v;
        if (std::fabs(n.y) >= std::fabs(n.x) && std::fabs(n.y) >= std::fabs(n.z))
            v = p.x / width + 0.5f;
        else if (std::fabs(n.x) >= std::fabs(n.z))
            v = p.y / height;
        else
            v = p.x / width + 0.5f;
        body.uvs[i] = {u, std::clamp(v, 0.0f, 1.0f)};
    }
    body.markChanged();
}

void mapPlateCoordinates(Mesh& plate) {
    plate.recalculateBounds();
    const Bounds b = plate.bounds();
    const Vec3 size = b.size();
    plate.uvs.resize(plate.vertices.size());
    for (size_t i = 0; i < plate.vertices.size(); ++i) {
        const Vec3 p = plate.vertices[i];
        plate.uvs[i] = {size.x > 0 ? (p.x - b.min.x) / size.x : 0, size.y > 0 ? (b.max.y - p.y) / size.y : 0};
    }
    plate.markChanged();
}

CarMeshes makeMeshes(const RaceCarStats& c, const Look& k) {
    TrafficMeshKit kit;
    CarMeshes m;
    const float w = c.size.x, L = c.size.y, halfL = L / 2, rear = -halfL, r = k.wheelRadius;
    const float floorY = r * 0.5f;
    const Color paint{1, 1, 1, 1};  // the paint is the material's colour

    // Painted body: lower body, bonnet wedge, cabin.
    const float c0 = rear + L * k.cabinStart, c1 = rear + L * k.cabinEnd;
    if (k.style == Style::TRUCK) {
        // Only the cab is painted; behind it runs the bare chassis.
        kit.box({0, (floorY + k.bodyHeight) / 2, (c0 - 0.2f + halfL) / 2},
                {w, k.bodyHeight - floorY, halfL - c0 + 0.2f}, paint);
    } else {
        kit.box({0, (floorY + k.bodyHeight) / 2, 0}, {w, k.bodyHeight - floorY, L}, paint);
    }
    if (k.style == Style::TRUCK) {
        // Tractor unit: a tall cab over the front axle, the chassis and fifth wheel behind it.
        kit.box({0, k.bodyHeight + k.cabinHeight / 2, c0 + (c1 - c0) / 2},
                {w * 0.98f, k.cabinHeight, c1 - c0}, paint);
        kit.taperedBox({0, k.bodyHeight + k.cabinHeight, c0 + (c1 - c0) / 2}, {w * 0.96f, c1 - c0},
                       {w * 0.8f, (c1 - c0) * 0.7f}, 0.35f, -0.1f, paint);
    } else if (k.style == Style::VAN) {
        kit.taperedBox({0, k.bodyHeight, (c0 + c1) / 2}, {w * 0.97f, c1 - c0}, {w * 0.93f, (c1 - c0) * 0.92f},
                       k.cabinHeight, 0, paint);
        kit.taperedBox({0, k.bodyHeight, c1 + (halfL - c1) / 2}, {w * 0.96f, halfL - c1},
                       {w * 0.9f, (halfL - c1) * 0.4f}, 0.18f, -(halfL - c1) * 0.3f, paint);
    } else {
        kit.taperedBox({0, k.bodyHeight, (c0 + c1) / 2}, {w * 0.94f, c1 - c0},
                       {w * (0.94f - k.taper * 0.7f), (c1 - c0) * (1 - k.taper * 2)}, k.cabinHeight,
                       -(c1 - c0) * k.taper * 0.4f, paint);
        // A low nose: the bonnet falls toward the front bumper.
        kit.taperedBox({0, k.bodyHeight, c1 + (halfL - c1) / 2}, {w * 0.98f, halfL - c1},
                       {w * 0.92f, (halfL - c1) * 0.5f}, 0.06f, -(halfL - c1) * 0.25f, paint);
    }
    if (k.roofScoop)
        kit.box({0, k.bodyHeight + k.cabinHeight + 0.05f, (c0 + c1) / 2 + 0.2f}, {w * 0.3f, 0.1f, 0.5f},
                paint);
    if (k.spoiler) {
        kit.box({0, k.bodyHeight + 0.22f, rear + 0.18f}, {w * 0.9f, 0.05f, 0.28f}, paint);
        kit.box({w * 0.32f, k.bodyHeight + 0.1f, rear + 0.2f}, {0.06f, 0.2f, 0.12f}, paint);
        kit.box({-w * 0.32f, k.bodyHeight + 0.1f, rear + 0.2f}, {0.06f, 0.2f, 0.12f}, paint);
    }
    m.body = kit.build();
    mapDecalCoordinates(*m.body, w, L, k.bodyHeight + k.cabinHeight);

    if (k.style == Style::TRUCK) {
        kit.box({0, floorY + 0.35f, rear + (c0 - rear) / 2}, {w * 0.8f, 0.4f, c0 - rear}, trim);
        kit.cylinderY({0, floorY + 0.56f, rear + (c0 - rear) * 0.45f}, w * 0.28f, 0.08f, 12,
                      Color::hex(0x3a3c40));
        kit.box({w * 0.46f, floorY + 0.45f, rear + (c0 - rear) * 0.7f}, {0.12f, 0.5f, 0.9f},
                chrome);  // tanks
        kit.box({-w * 0.46f, floorY + 0.45f, rear + (c0 - rear) * 0.7f}, {0.12f, 0.5f, 0.9f}, chrome);
        for (const Vec3& e : c.exhaustPositions)
            kit.cylinderY({e.x, k.bodyHeight, c0 + 0.1f}, 0.09f, e.y - k.bodyHeight + 0.4f, 8, chrome);
    }
    // Details: glass, stripes, bumpers, grille, mirrors, exhaust tips.
    const float span = c1 - c0, gy = k.bodyHeight + k.cabinHeight * 0.5f, gh = k.cabinHeight * 0.62f;
    kit.box({0, gy, (c0 + c1) / 2 - span * 0.03f}, {w * (0.95f - k.taper * 0.35f), gh, span * 0.7f}, glass);
    kit.box({0, gy, c1 - span * 0.02f}, {w * 0.8f, gh * 0.9f, 0.05f}, glass);
    kit.box({0, gy, c0 + span * 0.02f}, {w * 0.76f, gh * 0.8f, 0.05f}, glass);
    if (k.stripes) {
        kit.box({w * 0.12f, k.bodyHeight + 0.005f, (halfL + c1) / 2}, {w * 0.09f, 0.01f, halfL - c1},
                Color::hex(0xf5f5f0));
        kit.box({-w * 0.12f, k.bodyHeight + 0.005f, (halfL + c1) / 2}, {w * 0.09f, 0.01f, halfL - c1},
                Color::hex(0xf5f5f0));
        kit.box({w * 0.12f, k.bodyHeight + k.cabinHeight + 0.005f, (c0 + c1) / 2},
                {w * 0.09f, 0.01f, span * 0.5f}, Color::hex(0xf5f5f0));
        kit.box({-w * 0.12f, k.bodyHeight + k.cabinHeight + 0.005f, (c0 + c1) / 2},
                {w * 0.09f, 0.01f, span * 0.5f}, Color::hex(0xf5f5f0));
    }
    kit.box({0, floorY + 0.1f, halfL + 0.03f}, {w * 0.99f, 0.2f, 0.1f}, trim);
    kit.box({0, floorY + 0.1f, rear - 0.03f}, {w * 0.99f, 0.2f, 0.1f}, trim);
    kit.box({0, k.bodyHeight - 0.22f, halfL + 0.02f}, {w * 0.4f, 0.14f, 0.04f},
            k.style == Style::VAN ? chrome : trim);
    kit.box({w * 0.52f, k.bodyHeight + 0.1f, c1 - 0.1f}, {0.12f, 0.1f, 0.16f}, trim);
    kit.box({-w * 0.52f, k.bodyHeight + 0.1f, c1 - 0.1f}, {0.12f, 0.1f, 0.16f}, trim);
    if (k.style != Style::TRUCK)
        for (const Vec3& e : c.exhaustPositions)
            kit.box({e.x, floorY + 0.06f, e.z - 0.04f}, {0.12f, 0.1f, 0.12f}, chrome);
    kit.box({w * 0.36f, k.bodyHeight - 0.18f, rear - 0.025f}, {w * 0.2f, 0.1f, 0.04f}, Color::hex(0x4a0c0c));
    kit.box({-w * 0.36f, k.bodyHeight - 0.18f, rear - 0.025f}, {w * 0.2f, 0.1f, 0.04f}, Color::hex(0x4a0c0c));
    m.details = kit.build();

    kit.cylinderX({0, 0, 0}, r, 0.24f, 12, tyre);
    kit.cylinderX({0, 0, 0}, r * 0.6f, 0.26f, 6, rim);  // six spokes read as a rim when it turns
    m.wheel = kit.build();

    kit.box({w * 0.35f, k.bodyHeight - 0.16f, halfL + 0.03f}, {w * 0.2f, 0.11f, 0.04f}, Color{1, 1, 1, 1});
    kit.box({-w * 0.35f, k.bodyHeight - 0.16f, halfL + 0.03f}, {w * 0.2f, 0.11f, 0.04f}, Color{1, 1, 1, 1});
    m.headlights = kit.build();

    kit.box({0, 0, 0}, {w * 0.21f, 0.11f, 0.05f}, Color{1, 1, 1, 1});
    m.brakeLight = kit.build();

    kit.cone({0, 0, 0}, 0.09f, 0.5f, 6, Color{1, 1, 1, 1});
    m.flame = kit.build();

    kit.panelZ({0, 0, 0}, {0.52f, 0.12f}, true, plateColor);
    m.plate = kit.build();
    // The plate's picture reads upright and unmirrored from behind the car.
    mapPlateCoordinates(*m.plate);

    kit.flat({0, 0.015f, 0}, {w * 1.2f, L * 1.1f}, Color{1, 1, 1, 1});
    m.shadow = kit.build();
    return m;
}

MaterialPtr unlit(Color c) {
    static std::map<unsigned, MaterialPtr> cache;
    unsigned key = static_cast<unsigned>(c.r * 255) << 16 | static_cast<unsigned>(c.g * 255) << 8 |
                   static_cast<unsigned>(c.b * 255);
    auto& m = cache[key];
    if (!m) {
        m = std::make_shared<Material>("unlit");
        m->color = c;
    }
    return m;
}

// ---- car object
// --------------------------------------------------------------------------------------------

MeshRenderer& part(GameObject& parent, const char* name, MeshPtr mesh, MaterialPtr material,
                   Vec3 pos = {0, 0, 0}) {
    GameObject& go = GameObject::create(name);
    go.transform().setParent(&parent.transform(), false);
    go.transform().localPosition = pos;
    auto& r = go.addComponent<MeshRenderer>();
    r.mesh = std::move(mesh);
    r.material = std::move(material);
    return r;
}

const CarMeshes& meshesFor(const RaceCarStats& c, const Look& k) {
    static std::map<std::string, CarMeshes> cache;
    auto it = cache.find(c.model);
    if (it == cache.end()) it = cache.emplace(c.model, makeMeshes(c, k)).first;
    return it->second;
}

}  // namespace

GameObject& PlayerCars::build(const RaceCarStats& c) {
    const Look k = lookOf(c);
    const CarMeshes& m = meshesFor(c, k);
    const float w = c.size.x, halfL = c.size.y / 2, r = k.wheelRadius;

    GameObject& root = GameObject::create(c.model);
    auto& car = root.addComponent<CarController>();
    car.model = c.model;
    car.halfWidth = w / 2;
    car.halfLength = halfL;
    car.tireRadius = r;

    car.bodyRenderer = &part(root, "body", m.body, TrafficMeshKit::paintMaterial(k.paint));
    part(root, "details", m.details, TrafficMeshKit::litMaterial());
    part(root, "far_lights", m.headlights, unlit(Color::hex(0xfff6dc)));

    // Wheels on named anchors, so the tire look of the garage can swap what sits on them.
    const char* names[4] = {"tire_fl", "tire_fr", "tire_bl", "tire_br"};
    const float axle = halfL * 0.66f;
    const Vec3 anchors[4] = {{-w / 2 + 0.1f, r, axle},
                             {w / 2 - 0.1f, r, axle},
                             {-w / 2 + 0.1f, r, -axle},
                             {w / 2 - 0.1f, r, -axle}};
    for (int i = 0; i < 4; ++i) {
        GameObject& anchor = GameObject::create(names[i]);
        anchor.transform().setParent(&root.transform(), false);
        anchor.transform().localPosition = anchors[i];
        part(anchor, "wheel", m.wheel, TrafficMeshKit::litMaterial());
        car.tireTransforms[static_cast<size_t>(i)] = &anchor.transform();
    }

    const float lampY = k.bodyHeight - 0.18f, lampZ = -halfL - 0.05f;
    car.brakeLightRenderers.push_back(
        &part(root, "stop_left", m.brakeLight, unlit(Color::hex(0xff2a1a)), {-w * 0.36f, lampY, lampZ}));
    car.brakeLightRenderers.push_back(
        &part(root, "stop_right", m.brakeLight, unlit(Color::hex(0xff2a1a)), {w * 0.36f, lampY, lampZ}));

    for (size_t i = 0; i < c.exhaustPositions.size(); ++i) {
        Vec3 e = c.exhaustPositions[i];
        MeshRenderer& flame =
            part(root, "exhaust_flame", m.flame, unlit(Color::hex(0x4fb8ff)), {e.x, e.y, e.z - 0.25f});
        flame.transform().localRotation =
            eulerToQuat(-90, 0, 0);  // the cone points backwards out of the pipe
        car.exhaustRenderers.push_back(&flame);
    }

    car.plateRenderer =
        &part(root, "plate", m.plate, TrafficMeshKit::litMaterial(), {0, r * 0.5f + 0.2f, -halfL - 0.09f});

    MeshRenderer& shadow = part(root, "shadow_game", m.shadow, TrafficMeshKit::shadowMaterial());
    car.shadowGameTransform = &shadow.transform();

    GameObject& probe = GameObject::create("lightProbeAnchor");
    probe.transform().setParent(&root.transform(), false);
    probe.transform().localPosition = {0, 1, 0};
    car.lightProbeAnchor = &probe.transform();
    return root;
}

// ---- registration
// ------------------------------------------------------------------------------------------

GameObject& PlayerCars::buildCrashEffect() {
    // The root stands where the cars touched, at road level; the burst itself leaves from bumper height so
    // that it clears the bodies of both cars instead of starting inside them.
    GameObject& go = GameObject::create("crashParticle");
    GameObject& burst = GameObject::create("crashBurst");
    burst.transform().setParent(&go.transform(), false);
    burst.transform().localPosition = {0, crashBurstHeight, 0};
    auto& ps = burst.addComponent<ParticleSystem>();
    auto material = std::make_shared<Material>("transparent");
    material->renderQueue = 3000;
    ps.material = material;
    // A short burst of glass and sparks thrown up and forward; it ends by itself. The pieces are big and hot
    // enough to read from the chase camera at a glance, over either car's roof.
    ps.emissionRate = 360;
    ps.startLifetime = 0.5f;
    ps.startSpeed = 9;
    ps.startSize = 0.6f;
    ps.endSize = 0.15f;
    ps.startColor = Color::hex(0xfff0a0);
    ps.endColor = {1.0f, 0.55f, 0.2f, 0};
    ps.gravity = {0, -14, 0};
    ps.spread = 0.9f;
    ps.maxParticles = 200;
    burst.transform().localRotation = eulerToQuat(-85, 0, 0);  // up, fanning out over both roofs
    return go;
}

void PlayerCars::registerPrefabs() {
    CarItems::registerAll();
    Resources::registerPrefab("Particles/crashParticle", []() -> GameObject& { return buildCrashEffect(); });
    for (const std::string& model : RaceData::carModels()) {
        Resources::registerPrefab("Cars/" + model, [model]() -> GameObject& {
            const RaceCarStats* c = RaceData::car(model);
            RaceCarStats fallback;
            fallback.model = model;
            return build(c ? *c : fallback);
        });
    }
}

}  // namespace ks
