// Sections: model shapes · car objects · pool
#include "content/cars/traffic_vehicles.h"

#include <array>
#include <map>

#include "content/cars/traffic_mesh_kit.h"
#include "data/enums.h"
#include "platform/engine/scene.h"
#include "platform/engine/trigger.h"
#include "platform/render/components.h"
#include "road/race_layers.h"
#include "vehicles/ai_controller.h"
#include "vehicles/traffic_controller.h"

namespace ks {

namespace {

// Builds the traffic cars from a table of proportions and gathers them into a pool. A Shape row
// feeds makeMeshes(), and meshesOf() caches the result, so cars of one model share geometry and
// differ only in paint material. build() hangs the parts, lamps and trigger boxes under an
// inactive object and fills in the AIController before switching it on; buildPool() repeats that
// for a fixed mix of models. registerPrefabs() hands both builders to Resources as factory
// functions.
struct Shape {
    const char* name;
    float halfWidth, halfLength;
    float bodyHeight;            // top of the lower body above the road
    float cabinHeight;           // cabin or box on top of the body
    float cabinStart, cabinEnd;  // along z, as fractions of the length from the rear (0) to the front (1)
    float topTaper;              // how much narrower the cabin roof is than its base (x and z)
    float wheelRadius;
    bool boxy;  // vans, buses, trucks: upright glass, no bonnet slope
    AudioType horn;
    bool canSwitchLane;
    // Needs at least one colour, because build() takes its index modulo the size.
    std::vector<Color> paints;
};

const Color glass = Color::hex(0x1d2833), trim = Color::hex(0x24262a), chrome = Color::hex(0xb9bec4);
const Color headlight = Color::hex(0xfff4d6), tyre = Color::hex(0x17181a), rim = Color::hex(0x9aa0a6);

const Shape& shapeOf(TrafficVehicles::Model m) {
    // Rows are filled by position and must follow the field order of Shape; two swapped floats
    // would still compile. at() throws std::out_of_range for a model without a row, so a new Model
    // needs one here first.
    static const std::map<TrafficVehicles::Model, Shape> shapes{
        {TrafficVehicles::Model::HATCHBACK,
         {"hatchback",
          0.82f,
          1.85f,
          0.78f,
          0.62f,
          0.08f,
          0.72f,
          0.12f,
          0.30f,
          false,
          AudioType::SMALL_HORN,
          true,
          {Color::hex(0xd8322b), Color::hex(0xf2c230), Color::hex(0x3f8fd8), Color::hex(0xe9e9e4)}}},
        {TrafficVehicles::Model::SEDAN,
         {"sedan",
          0.9f,
          2.3f,
          0.74f,
          0.58f,
          0.26f,
          0.7f,
          0.2f,
          0.32f,
          false,
          AudioType::SMALL_HORN,
          true,
          {Color::hex(0x2b4f8e), Color::hex(0xc9cdd2), Color::hex(0x1f1f22), Color::hex(0x7a1e24),
           Color::hex(0x2f7a4b)}}},
        {TrafficVehicles::Model::VAN,
         {"van",
          1.0f,
          2.6f,
          0.9f,
          1.25f,
          0.02f,
          0.78f,
          0.06f,
          0.36f,
          true,
          AudioType::MEDIUM_HORN,
          true,
          {Color::hex(0xf4f4f0), Color::hex(0xe07b22), Color::hex(0x6f8797)}}},
        {TrafficVehicles::Model::BUS,
         {"bus",
          1.25f,
          5.6f,
          1.0f,
          2.0f,
          0.0f,
          1.0f,
          0.0f,
          0.5f,
          true,
          AudioType::BIG_HORN,
          false,
          {Color::hex(0xf1b81c), Color::hex(0x2c8a6e), Color::hex(0xc0392b)}}},
        {TrafficVehicles::Model::TRUCK,
         {"truck",
          1.2f,
          4.6f,
          1.1f,
          1.9f,
          0.0f,
          0.7f,
          0.0f,
          0.48f,
          true,
          AudioType::BIG_HORN,
          false,
          {Color::hex(0x3060a8), Color::hex(0xb8322a), Color::hex(0xdedbd2)}}},
    };
    return shapes.at(m);
}

// ---- model shapes
// ------------------------------------------------------------------------------------------

struct ModelMeshes {
    MeshPtr body, details, wheel, lamp, shadow;
};

// Cuts five meshes with one kit and relies on build() to leave the kit empty, so a part belongs to
// the first build() call that follows it. The car's origin is at road height in the middle of the
// car, with the front at +z.
ModelMeshes makeMeshes(TrafficVehicles::Model model, const Shape& s) {
    TrafficMeshKit k;
    const float w = s.halfWidth * 2, L = s.halfLength * 2, r = s.wheelRadius;
    const float floorY = r * 0.55f, rear = -s.halfLength;
    ModelMeshes m;
    // Painted body: the lower body and the cabin (the material carries the paint).
    const Color paint{1, 1, 1, 1};
    k.box({0, (floorY + s.bodyHeight) / 2, 0}, {w, s.bodyHeight - floorY, L}, paint);
    // Fractions become z positions counted from the rear end. The hatchback is 3.7 long, so 0.08
    // and 0.72 put its cabin between -1.554 and 0.814.
    float c0 = rear + L * s.cabinStart, c1 = rear + L * s.cabinEnd;
    if (model == TrafficVehicles::Model::TRUCK) {
        // Cab in front, cargo box behind.
        k.taperedBox({0, s.bodyHeight, rear + L * 0.83f}, {w * 0.98f, L * 0.3f}, {w * 0.94f, L * 0.24f},
                     s.cabinHeight * 0.72f, -0.1f, paint);
    } else {
        // The sedan's taper of 0.2 gives a roof 0.84 of the car's width and 0.56 of the cabin's
        // length, moved back by a tenth of that length so the windscreen leans more than the rear
        // window. A taper of 1 / 2.2 (about 0.45) or more would leave the roof no length.
        float taper = s.topTaper;
        k.taperedBox({0, s.bodyHeight, (c0 + c1) / 2}, {w * 0.96f, c1 - c0},
                     {w * (0.96f - taper * 0.6f), (c1 - c0) * (1 - taper * 2.2f)}, s.cabinHeight,
                     s.boxy ? 0 : -(c1 - c0) * taper * 0.5f, paint);
    }
    m.body = k.build();

    // Details: glass, bumpers, grille, headlights, the cargo box of the truck.
    float cabTop = s.bodyHeight + s.cabinHeight;
    if (model == TrafficVehicles::Model::TRUCK) {
        k.box({0, s.bodyHeight + s.cabinHeight * 0.55f, rear + L * 0.34f},
              {w * 1.02f, s.cabinHeight * 1.1f, L * 0.66f}, Color::hex(0xe8e6e0));
        // The cargo doors at the back: a seam, hinges and two handles.
        const float backZ = rear + L * 0.01f - 0.03f, doorY = s.bodyHeight + s.cabinHeight * 0.55f;
        // backZ lies 0.03 behind the cargo box and the seam is 0.05 deep, so it clears the box's
        // rear face by 0.005 instead of sharing its plane.
        k.box({0, doorY, backZ}, {0.06f, s.cabinHeight * 1.0f, 0.05f}, trim);
        for (float x : {-w * 0.48f, w * 0.48f})
            k.box({x, doorY, backZ}, {0.08f, s.cabinHeight * 1.0f, 0.05f}, Color::hex(0xa9abae));
        for (float x : {-0.2f, 0.2f}) k.box({x, doorY - 0.2f, backZ - 0.02f}, {0.08f, 0.5f, 0.05f}, chrome);
        k.box({0, s.bodyHeight + s.cabinHeight * 0.48f, rear + L * 0.976f},
              {w * 0.86f, s.cabinHeight * 0.32f, 0.04f}, glass);
        k.box({w * 0.475f, s.bodyHeight + s.cabinHeight * 0.46f, rear + L * 0.83f},
              {0.04f, s.cabinHeight * 0.3f, L * 0.18f}, glass);
        k.box({-w * 0.475f, s.bodyHeight + s.cabinHeight * 0.46f, rear + L * 0.83f},
              {0.04f, s.cabinHeight * 0.3f, L * 0.18f}, glass);
    } else if (model == TrafficVehicles::Model::BUS) {
        float y = s.bodyHeight + s.cabinHeight * 0.55f;
        k.box({w / 2 + 0.01f, y, 0.2f}, {0.03f, s.cabinHeight * 0.5f, L * 0.84f}, glass);
        k.box({-w / 2 - 0.01f, y, 0.2f}, {0.03f, s.cabinHeight * 0.5f, L * 0.84f}, glass);
        k.box({0, y, s.halfLength + 0.01f}, {w * 0.9f, s.cabinHeight * 0.62f, 0.03f}, glass);
        k.box({0, y, rear - 0.01f}, {w * 0.8f, s.cabinHeight * 0.4f, 0.03f}, glass);
        k.box({0, cabTop + 0.05f, -0.5f}, {w * 0.5f, 0.12f, L * 0.25f}, Color::hex(0xd9d9d4));  // roof unit
    } else {
        // A band of glass round the cabin, cut from the cabin's own taper a hair proud of its faces, so the
        // windscreen, the side windows and the rear window follow the roof line.
        float span = c1 - c0, taper = s.topTaper;
        // These repeat the cabin's formulas from the body above and must change with them, or the
        // glass sinks into the walls or floats off them.
        float bw = w * 0.96f, tw = w * (0.96f - taper * 0.6f), bl = span, tl = span * (1 - taper * 2.2f);
        float shift = s.boxy ? 0 : -span * taper * 0.5f;
        auto at = [&](float f, float a, float b) { return a + (b - a) * f; };
        const float f0 = 0.22f, f1 = 0.86f, proud = 1.025f;
        // The van's cabin narrows from 1.92 at the base to 1.848 at the roof, so it is 1.904 wide
        // at f0; the 1.025 factor makes the glass 1.952 there, about 0.024 proud on either side.
        // The base centre already includes the shift reached at f0, so the top shift covers only
        // the rest.
        k.taperedBox({0, s.bodyHeight + s.cabinHeight * f0, (c0 + c1) / 2 + shift * f0},
                     {at(f0, bw, tw) * proud, at(f0, bl, tl) * proud},
                     {at(f1, bw, tw) * proud, at(f1, bl, tl) * proud}, s.cabinHeight * (f1 - f0),
                     shift * (f1 - f0), glass);
        // Door pillars break the band into windows.
        for (float f : {0.45f, 0.62f}) {
            // One box runs right across the cabin and makes a pillar on both sides; at its middle
            // height its factor of 1.04 beats the 1.025 of the glass. Half the roof shift keeps it
            // in line with the leaning cabin.
            float z = c0 + span * f + shift * 0.5f;
            k.box({0, s.bodyHeight + s.cabinHeight * 0.55f, z},
                  {at(0.55f, bw, tw) * 1.04f, s.cabinHeight * 0.66f, 0.08f}, trim);
        }
    }
    k.box({0, floorY + 0.12f, s.halfLength + 0.02f}, {w * 0.98f, 0.24f, 0.1f}, trim);  // front bumper
    k.box({0, floorY + 0.12f, rear - 0.02f}, {w * 0.98f, 0.24f, 0.1f}, trim);          // rear bumper
    k.box({0, s.bodyHeight - 0.2f, s.halfLength + 0.015f}, {w * 0.36f, 0.16f, 0.04f}, chrome);  // grille
    k.box({w * 0.36f, s.bodyHeight - 0.16f, s.halfLength + 0.02f}, {w * 0.18f, 0.12f, 0.04f}, headlight);
    k.box({-w * 0.36f, s.bodyHeight - 0.16f, s.halfLength + 0.02f}, {w * 0.18f, 0.12f, 0.04f}, headlight);
    k.box({w * 0.38f, s.bodyHeight - 0.16f, rear - 0.02f}, {w * 0.16f, 0.1f, 0.04f},
          Color::hex(0x5a1010));  // unlit tail lamps
    k.box({-w * 0.38f, s.bodyHeight - 0.16f, rear - 0.02f}, {w * 0.16f, 0.1f, 0.04f}, Color::hex(0x5a1010));
    m.details = k.build();

    // Centred on the origin, so turning the wheel's transform spins it about its axle. The rim is
    // 0.02 wider than the tyre, otherwise the tyre's flat ends would hide it.
    k.cylinderX({0, 0, 0}, r, 0.26f, 10, tyre);
    k.cylinderX({0, 0, 0}, r * 0.55f, 0.28f, 8, rim);
    m.wheel = k.build();

    k.box({0, 0, 0}, {w * 0.17f, 0.12f, 0.06f}, Color{1, 1, 1, 1});
    m.lamp = k.build();

    k.flat({0, 0.02f, 0}, {w * 1.15f, L * 1.08f}, Color{1, 1, 1, 1});
    m.shadow = k.build();
    return m;
}

// Looks before building, because emplace() would evaluate makeMeshes() even for a model already
// cached. References into a std::map survive later insertions, so callers can hold on to the
// result.
const ModelMeshes& meshesOf(TrafficVehicles::Model model) {
    static std::map<TrafficVehicles::Model, ModelMeshes> cache;
    auto it = cache.find(model);
    if (it == cache.end()) it = cache.emplace(model, makeMeshes(model, shapeOf(model))).first;
    return it->second;
}

// Shares one unlit material per colour, so recolouring a returned one changes the lamps of other
// cars too. The key packs 8 bits per channel, pure red giving 255 << 16; channels must stay within
// 0 to 1 or they spill into their neighbours' bits. Alpha is not part of the key.
MaterialPtr lampMaterial(Color c) {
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

// ---- car objects
// -------------------------------------------------------------------------------------------

MeshRenderer& part(GameObject& parent, const char* name, Vec3 at, MeshPtr mesh, MaterialPtr material) {
    GameObject& go = GameObject::create(name);
    go.transform().setParent(&parent.transform(), false);
    go.transform().localPosition = at;
    auto& r = go.addComponent<MeshRenderer>();
    r.mesh = std::move(mesh);
    r.material = std::move(material);
    return r;
}

void sensor(GameObject& car, const char* name, int layer, float z, float halfWidth) {
    GameObject& go = GameObject::create(name);
    go.layer = layer;
    go.transform().setParent(&car.transform(), false);
    go.transform().localPosition = {0, 0.8f, z};
    auto& box = go.addComponent<TriggerBox>();
    box.size = {halfWidth * 2, 1.2f, 0.4f};
}

}  // namespace

const char* TrafficVehicles::modelName(Model m) { return shapeOf(m).name; }

GameObject& TrafficVehicles::build(Model model, int colorIndex) {
    const Shape& s = shapeOf(model);
    const ModelMeshes& mm = meshesOf(model);
    GameObject& car = GameObject::create(std::string("traffic_") + s.name);
    car.setActive(false);  // assembled inactive so nothing starts half-built

    // The cast turns a negative index into a large unsigned number, so the remainder is still a
    // valid index. Index 6 on the hatchback's 4 paints gives 2.
    const Color paint = s.paints[static_cast<size_t>(colorIndex) % s.paints.size()];
    auto& ai = car.addComponent<AIController>();
    ai.aiTransform = &car.transform();
    ai.halfWidth = s.halfWidth;
    ai.halfLength = s.halfLength;
    ai.hornType = s.horn;
    ai.canSwitchLane = s.canSwitchLane;

    // The renderers list ends up with seven entries: body, details, four wheels and the shadow.
    // The lamps are reached through their own pointers instead.
    ai.renderers.push_back(&part(car, "body", {0, 0, 0}, mm.body, TrafficMeshKit::paintMaterial(paint)));
    ai.renderers.push_back(&part(car, "details", {0, 0, 0}, mm.details, TrafficMeshKit::litMaterial()));
    // Wheel centres sit one radius up so the tyres touch y = 0, and 0.1 inside the body's side, so
    // a tyre 0.26 wide sticks out by 0.03.
    const float r = s.wheelRadius, wx = s.halfWidth - 0.1f,
                wz = s.halfLength * (model == Model::BUS ? 0.66f : 0.68f);
    const std::array<Vec3, 4> wheels{Vec3{-wx, r, wz}, Vec3{wx, r, wz}, Vec3{-wx, r, -wz}, Vec3{wx, r, -wz}};
    const std::array<const char*, 4> wheelNames{"wheel_fl", "wheel_fr", "wheel_bl", "wheel_br"};
    for (size_t i = 0; i < 4; ++i) {
        MeshRenderer& w = part(car, wheelNames[i], wheels[i], mm.wheel, TrafficMeshKit::litMaterial());
        ai.renderers.push_back(&w);
        ai.tireTransforms.push_back(&w.transform());
    }
    MeshRenderer& shadow = part(car, "shadow", {0, 0, 0}, mm.shadow, TrafficMeshKit::shadowMaterial());
    ai.renderers.push_back(&shadow);
    ai.shadowTransform = &shadow.transform();

    // A lamp is 0.12 high and the blinker sits 0.14 above the stop lamp, which leaves a gap of
    // 0.02. On the hatchback their heights are 0.62 and 0.76.
    const float lampY = s.bodyHeight - 0.16f, lampX = s.halfWidth * 0.78f;
    const Color amber = Color::hex(0xffa21a), red = Color::hex(0xff2a1f);
    ai.blinkerLeft = &part(car, "blinker_left", {-lampX, lampY + 0.14f, -s.halfLength - 0.05f}, mm.lamp,
                           lampMaterial(amber));
    ai.blinkerRight = &part(car, "blinker_right", {lampX, lampY + 0.14f, -s.halfLength - 0.05f}, mm.lamp,
                            lampMaterial(amber));
    ai.stopsLeft =
        &part(car, "stop_left", {-lampX, lampY, -s.halfLength - 0.05f}, mm.lamp, lampMaterial(red));
    ai.stopsRight =
        &part(car, "stop_right", {lampX, lampY, -s.halfLength - 0.05f}, mm.lamp, lampMaterial(red));
    for (MeshRenderer* lamp : {ai.blinkerLeft, ai.blinkerRight, ai.stopsLeft, ai.stopsRight}) {
        lamp->visible = false;
        lamp->useLightProbes = false;
    }

    // The box is 0.4 deep, so moving its centre in by 0.2 makes it flush with the end of the car:
    // z 1.45 to 1.85 on the hatchback.
    sensor(car, "front_sensor", RaceLayers::AI_FRONT, s.halfLength - 0.2f, s.halfWidth);
    sensor(car, "back_sensor", RaceLayers::AI_BACK, -s.halfLength + 0.2f, s.halfWidth);

    GameObject& anchor = GameObject::create("light_anchor");
    anchor.transform().setParent(&car.transform(), false);
    ai.lightProbeAnchor = &anchor.transform();

    // Comes last, so the AIController's pointers and the sensors are in place when the car goes
    // live.
    car.setActive(true);
    return car;
}

// ---- pool
// --------------------------------------------------------------------------------------------------

GameObject& TrafficVehicles::buildPool() {
    GameObject& root = GameObject::create("TrafficControllerLow");
    // The root stays off while cars are added, and the controller is disabled before the root goes
    // live, so activating the root does not start the spawner.
    root.setActive(false);
    auto& traffic = root.addComponent<TrafficController>();
    traffic.setEnabled(false);  // the race controller enables it when the race may begin
    // 18 cars cover the cap of 14 with room for the ones still blinking away after a hit.
    struct Entry {
        Model model;
        int count;
    };
    const Entry mix[] = {
        {Model::HATCHBACK, 5}, {Model::SEDAN, 6}, {Model::VAN, 3}, {Model::BUS, 2}, {Model::TRUCK, 2}};
    for (const Entry& e : mix)
        for (int i = 0; i < e.count; ++i) {
            // The running number doubles as the paint index, so a model goes through its colours
            // in order; the sixth sedan wraps round to the first of its five paints.
            GameObject& car = build(e.model, i);
            car.transform().setParent(&root.transform(), false);
            car.transform().localPosition = {0, 0, -200};
        }
    root.setActive(true);
    return root;
}

void TrafficVehicles::registerPrefabs() {
    // The factories capture m by value because they may run after the loop has ended. A new model
    // must be added to this list and, to appear in the pool, to the mix in buildPool().
    for (Model m : {Model::HATCHBACK, Model::SEDAN, Model::VAN, Model::BUS, Model::TRUCK})
        Resources::registerPrefab(std::string("Traffic/") + modelName(m),
                                  [m]() -> GameObject& { return build(m, 0); });
    Resources::registerPrefab(TrafficController::resourcePath, []() -> GameObject& { return buildPool(); });
}

}  // namespace ks
