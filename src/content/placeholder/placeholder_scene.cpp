#include "content/placeholder/placeholder_scene.h"

#include <array>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <vector>

#include "content/placeholder/placeholder_hud.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/render/components.h"
#include "platform/render/mesh_builder.h"

namespace ks {

namespace {

constexpr float kRoadLength = 640;
constexpr float kRoadBehind = 40;
constexpr float kDashLength = 3, kDashGap = 9;
constexpr float kPlayerSpeed = 26;  // m/s the world streams past
constexpr float kCarLength = 4.3f, kCarWidth = 1.85f;
constexpr float kWheelRadius = 0.36f;

float laneX(int lane) {
    return (static_cast<float>(lane) - (PlaceholderScene::lanes - 1) / 2.0f) * PlaceholderScene::laneWidth;
}

MaterialPtr litMaterial() {
    static MaterialPtr m = std::make_shared<Material>("lit");
    return m;
}

MaterialPtr paintMaterial(Color paint) {
    auto m = std::make_shared<Material>("carBody");
    m->setColor("paintColor", paint);
    return m;
}

MaterialPtr shadowMaterial() {
    static MaterialPtr m = [] {
        auto s = std::make_shared<Material>("transparent");
        s->color = {0.04f, 0.05f, 0.09f, 0.55f};
        s->renderQueue = 3000;
        return s;
    }();
    return m;
}

// The body in paint (vertex colour white, so the material's paint shows) with dark glass and trim in
// vertex colours that the paint multiplies down to near black.
MeshPtr carBodyMesh() {
    static MeshPtr mesh = [] {
        MeshBuilder b;
        const Color white{1, 1, 1, 1};
        const Color glass = Color::hex(0x1a2230), trim = Color::hex(0x202226), light = Color::hex(0xfff4d6);
        const Color tail = Color::hex(0xff3030);
        float w = kCarWidth, L = kCarLength;
        // Lower body with a slightly narrower top edge: reads as a rounded flank from behind.
        b.taperedBox({0, 0.28f, 0}, {w, L}, {w * 0.96f, L * 0.97f}, 0.5f, {0, 0}, white);
        // Cabin: glass house set back from the bonnet, roof in paint.
        b.taperedBox({0, 0.78f, -0.25f}, {w * 0.86f, L * 0.5f}, {w * 0.7f, L * 0.34f}, 0.44f, {0, -0.1f},
                     glass);
        b.taperedBox({0, 1.215f, -0.33f}, {w * 0.71f, L * 0.345f}, {w * 0.66f, L * 0.3f}, 0.06f, {0, 0},
                     white);
        // Bumpers, lamps and plate.
        b.box({0, 0.3f, -L / 2 - 0.02f}, {w * 0.98f, 0.16f, 0.08f}, trim);
        b.box({0, 0.3f, L / 2 + 0.02f}, {w * 0.98f, 0.16f, 0.08f}, trim);
        b.box({-w * 0.36f, 0.64f, -L / 2 - 0.03f}, {0.36f, 0.1f, 0.04f}, tail);
        b.box({w * 0.36f, 0.64f, -L / 2 - 0.03f}, {0.36f, 0.1f, 0.04f}, tail);
        b.box({-w * 0.36f, 0.6f, L / 2 + 0.03f}, {0.32f, 0.1f, 0.04f}, light);
        b.box({w * 0.36f, 0.6f, L / 2 + 0.03f}, {0.32f, 0.1f, 0.04f}, light);
        b.box({0, 0.46f, -L / 2 - 0.05f}, {0.5f, 0.12f, 0.02f}, Color::hex(0xf2f2ea));
        return b.build();
    }();
    return mesh;
}

MeshPtr wheelMesh() {
    static MeshPtr mesh = [] {
        MeshBuilder b;
        b.cylinder(MeshBuilder::Axis::X, {0, 0, 0}, kWheelRadius, 0.26f, 10, Color::hex(0x1b1b1d));
        b.cylinder(MeshBuilder::Axis::X, {0, 0, 0}, kWheelRadius * 0.6f, 0.28f, 6, Color::hex(0xb8bcc4));
        return b.build();
    }();
    return mesh;
}

// A blob shadow: solid under the body, fading to nothing a little way out, so cars sit on the road.
MeshPtr shadowMesh() {
    static MeshPtr mesh = [] {
        auto m = std::make_shared<Mesh>();
        const float iw = kCarWidth * 0.42f, il = kCarLength * 0.44f, ow = kCarWidth * 0.68f,
                    ol = kCarLength * 0.6f;
        const Vec3 corners[8] = {{-iw, 0.02f, -il}, {-iw, 0.02f, il}, {iw, 0.02f, il}, {iw, 0.02f, -il},
                                 {-ow, 0.02f, -ol}, {-ow, 0.02f, ol}, {ow, 0.02f, ol}, {ow, 0.02f, -ol}};
        for (int i = 0; i < 8; ++i) {
            m->vertices.push_back(corners[i]);
            m->normals.push_back({0, 1, 0});
            m->uvs.push_back({0, 0});
            m->colors.push_back({1, 1, 1, i < 4 ? 1.0f : 0.0f});
        }
        // Inner quad, then the four fading sides, all wound to face up.
        m->indices = {0, 1, 2, 0, 2, 3};
        for (uint32_t k = 0; k < 4; ++k) {
            uint32_t a = k, b = (k + 1) % 4;
            m->indices.insert(m->indices.end(), {a + 4, b + 4, b, a + 4, b, a});
        }
        m->recalculateBounds();
        return m;
    }();
    return mesh;
}

void addRenderer(GameObject& go, MeshPtr mesh, MaterialPtr material) {
    auto& r = go.addComponent<MeshRenderer>();
    r.mesh = std::move(mesh);
    r.material = std::move(material);
}

GameObject& child(GameObject& parent, const char* name, Vec3 at) {
    GameObject& go = GameObject::create(name);
    go.transform().setParent(&parent.transform(), false);
    go.transform().localPosition = at;
    return go;
}

GameObject& makeCar(const char* name, Vec3 at, MaterialPtr paint) {
    GameObject& car = GameObject::create(name);
    car.transform().localPosition = at;
    addRenderer(child(car, "body", {0, 0, 0}), carBodyMesh(), std::move(paint));
    const float wx = kCarWidth / 2 - 0.08f, wz = kCarLength / 2 - 0.78f;
    for (Vec3 w : {Vec3{-wx, kWheelRadius, wz}, Vec3{wx, kWheelRadius, wz}, Vec3{-wx, kWheelRadius, -wz},
                   Vec3{wx, kWheelRadius, -wz}})
        addRenderer(child(car, "wheel", w), wheelMesh(), litMaterial());
    addRenderer(child(car, "shadow", {0, 0, 0}), shadowMesh(), shadowMaterial());
    return car;
}

// Moves the world past the player: lane marks and scenery wrap round, traffic drives slower than the
// player and comes back far ahead once it falls behind the camera. The wheels turn with the road.
class PlaceholderTraffic : public BehaviourOf<PlaceholderTraffic> {
  public:
    struct Wrapping {
        Transform* t;
        float length;
    };
    std::vector<Wrapping> wrapping;  // lane marks, posts, trees, each over its own stretch
    struct Car {
        Transform* t;
        float speed;
    };
    std::vector<Car> traffic;
    std::vector<Transform*> wheels;
    float wheelAngle = 0;

    void update() override {
        if (!PlaceholderScene::animate) return;
        float dt = Time::deltaTime();
        for (Wrapping& w : wrapping) {
            Vec3 p = w.t->localPosition;
            p.z -= kPlayerSpeed * dt;
            if (p.z < -kRoadBehind) p.z += w.length;
            w.t->localPosition = p;
        }
        for (Car& c : traffic) {
            Vec3 p = c.t->localPosition;
            p.z -= (kPlayerSpeed - c.speed) * dt;
            if (p.z < -kRoadBehind) p.z += 320;
            c.t->localPosition = p;
        }
        wheelAngle = repeat(wheelAngle + kPlayerSpeed / kWheelRadius * dt * 57.2958f, 360);
        for (Transform* w : wheels) w->localRotation = eulerToQuat(wheelAngle, 0, 0);
    }
};

void buildScene() {
    RenderSettings& rs = RenderSettings::current();
    rs.skyTop = PlaceholderScene::skyTop();
    rs.skyHorizon = PlaceholderScene::skyHorizon();
    rs.fog = true;
    rs.fogColor = Color::hex(0xc8dcea);
    rs.fogStart = 45;
    rs.fogEnd = 300;
    rs.lightDirection = {0.45f, -0.8f, 0.4f};
    rs.lightColor = Color::hex(0xfff1dc);
    rs.ambientColor = Color::hex(0x8a95a8);
    LightProbes::current() = LightProbes{};

    // Chase camera behind and above the player.
    GameObject& camObj = GameObject::create("Main Camera");
    camObj.transform().localPosition = {0, 3.6f, -8.2f};
    camObj.transform().localRotation = eulerToQuat(11, 0, 0);
    auto& cam = camObj.addComponent<Camera>();
    cam.isMain = true;
    cam.fieldOfView = 58;
    cam.nearClip = 0.3f;
    cam.farClip = 420;
    cam.clearFlags = Camera::Clear::Skybox;

    GameObject& world = GameObject::create("World");
    auto& mover = world.addComponent<PlaceholderTraffic>();

    // Ground and road: long flat strips that fade into the fog.
    const float roadWidth = PlaceholderScene::lanes * PlaceholderScene::laneWidth;
    {
        MeshBuilder b;
        float mid = kRoadLength / 2 - kRoadBehind;
        b.plane({0, 0, mid}, {roadWidth + 1.2f, kRoadLength}, PlaceholderScene::asphalt());
        b.plane({-(roadWidth / 2 + 0.35f), 0.012f, mid}, {0.22f, kRoadLength}, Color::hex(0xf4f4ee));
        b.plane({roadWidth / 2 + 0.35f, 0.012f, mid}, {0.22f, kRoadLength}, Color::hex(0xf4f4ee));
        // Gravel shoulders, then grass to the horizon.
        b.plane({-(roadWidth / 2 + 1.6f), -0.01f, mid}, {2.2f, kRoadLength}, Color::hex(0x9a8f7c));
        b.plane({roadWidth / 2 + 1.6f, -0.01f, mid}, {2.2f, kRoadLength}, Color::hex(0x9a8f7c));
        b.plane({-(roadWidth / 2 + 2.7f + 150), -0.02f, mid}, {300, kRoadLength}, PlaceholderScene::grass());
        b.plane({roadWidth / 2 + 2.7f + 150, -0.02f, mid}, {300, kRoadLength}, PlaceholderScene::grass());
        addRenderer(child(world, "road", {0, 0, 0}), b.build(), litMaterial());
    }

    // Lane marks: one dash mesh, drawn instanced.
    MeshBuilder db;
    db.plane({0, 0.015f, 0}, {0.16f, kDashLength}, Color::hex(0xf4f4ee));
    MeshPtr dash = db.build();
    for (int lane = 1; lane < PlaceholderScene::lanes; ++lane) {
        float x = (static_cast<float>(lane) - PlaceholderScene::lanes / 2.0f) * PlaceholderScene::laneWidth;
        for (float z = -kRoadBehind; z < kRoadLength - kRoadBehind; z += kDashLength + kDashGap) {
            GameObject& d = child(world, "laneMark", {x, 0, z});
            addRenderer(d, dash, litMaterial());
            mover.wrapping.push_back({&d.transform(), kRoadLength});
        }
    }

    // Guard rails: the rail is one long beam per side (it looks the same all along, so it never moves); the
    // posts under it and the trees beyond are copies of one mesh each, drawn instanced, and only as far
    // out as they can be told apart from the fog.
    {
        MeshBuilder rb;
        float mid = kRoadLength / 2 - kRoadBehind;
        for (int side : {-1, 1}) {
            float x = side * (roadWidth / 2 + 0.9f);
            rb.box({x - side * 0.08f, 0.62f, mid}, {0.06f, 0.22f, kRoadLength}, Color::hex(0xe6e8ea));
        }
        addRenderer(child(world, "rail", {0, 0, 0}), rb.build(), litMaterial());
    }
    constexpr float kPostStretch = 240, kTreeStretch = 360;
    MeshBuilder pb;
    pb.box({0, 0.36f, 0}, {0.12f, 0.72f, 0.12f}, Color::hex(0xd8dadd));
    MeshPtr post = pb.build();
    MeshBuilder tb;
    tb.cylinder(MeshBuilder::Axis::Y, {0, 0.7f, 0}, 0.18f, 1.4f, 5, Color::hex(0x6b4a2e));
    tb.taperedBox({0, 1.2f, 0}, {2.6f, 2.6f}, {0.2f, 0.2f}, 3.2f, {0, 0}, Color::hex(0x2f7a3a));
    tb.taperedBox({0, 3.0f, 0}, {1.9f, 1.9f}, {0.1f, 0.1f}, 2.4f, {0, 0}, Color::hex(0x3b8d44));
    MeshPtr tree = tb.build();
    for (int side : {-1, 1}) {
        for (float z = -kRoadBehind; z < kPostStretch - kRoadBehind; z += 6) {
            GameObject& p = child(world, "railPost", {side * (roadWidth / 2 + 0.9f), 0, z});
            addRenderer(p, post, litMaterial());
            mover.wrapping.push_back({&p.transform(), kPostStretch});
        }
        for (float z = -kRoadBehind + 7 * (side + 2); z < kTreeStretch - kRoadBehind; z += 19) {
            float off = 9 + std::fmod(std::abs(z) * 7.31f, 14.0f);
            GameObject& t = child(world, "tree", {side * (roadWidth / 2 + off), 0, z});
            float s = 0.8f + std::fmod(std::abs(z) * 0.137f, 0.6f);
            t.transform().localScale = {s, s, s};
            addRenderer(t, tree, litMaterial());
            mover.wrapping.push_back({&t.transform(), kTreeStretch});
        }
    }

    // Hills on the horizon, half lost in the fog.
    {
        MeshBuilder hb;
        const std::array<Vec3, 7> hills = {Vec3{-150, 0, 330}, Vec3{-60, 0, 380}, Vec3{40, 0, 360},
                                           Vec3{140, 0, 320},  Vec3{230, 0, 300}, Vec3{-250, 0, 280},
                                           Vec3{0, 0, 420}};
        for (size_t i = 0; i < hills.size(); ++i) {
            float r = 60 + 25 * static_cast<float>(i % 3);
            hb.taperedBox(hills[i], {r * 2, r}, {r * 0.5f, r * 0.25f}, 28 + 10 * static_cast<float>(i % 2),
                          {0, 0}, Color::hex(i % 2 ? 0x5f9a52 : 0x4f8a4c));
        }
        addRenderer(child(world, "hills", {0, 0, 0}), hb.build(), litMaterial());
    }

    // The player's car and the traffic. Traffic shares two paints, so its bodies go out instanced too.
    GameObject& player =
        makeCar("PlayerCar", {laneX(1), 0, 0}, paintMaterial(PlaceholderScene::playerPaint()));
    for (Transform* c : player.transform().children())
        if (c->gameObject().name == "wheel") mover.wheels.push_back(c);
    MaterialPtr blue = paintMaterial(Color::hex(0x2b6fe0)), yellow = paintMaterial(Color::hex(0xf2c12e));
    MaterialPtr white = paintMaterial(Color::hex(0xeeeeee));
    struct Slot {
        int lane;
        float z;
        MaterialPtr paint;
        float speed;
    };
    // One speed per lane, and none in the player's lane, so nobody drives through anybody.
    const float laneSpeed[] = {15, 0, 18, 20};
    const Slot slots[] = {{2, 22, blue, 0},   {0, 38, yellow, 0}, {3, 55, white, 0}, {0, 84, blue, 0},
                          {2, 98, yellow, 0}, {0, 130, white, 0}, {3, 150, blue, 0}, {2, 185, white, 0}};
    for (const Slot& s : slots) {
        GameObject& car = makeCar("TrafficCar", {laneX(s.lane), 0, s.z}, s.paint);
        mover.traffic.push_back({&car.transform(), laneSpeed[s.lane]});
        for (Transform* c : car.transform().children())
            if (c->gameObject().name == "wheel") mover.wheels.push_back(c);
    }
}

}  // namespace

void PlaceholderScene::registerScene() {
    SceneManager::registerScene(name, [] { build(); });
}

void PlaceholderScene::build() {
    buildScene();
    // The HUD line and the click button, on the app's canvas while this scene lives.
    GameObject::create("hud").addComponent<PlaceholderHudBehaviour>();
}

Vec3 PlaceholderScene::playerRoof() { return {laneX(1), 1.25f, -0.33f}; }

}  // namespace ks
