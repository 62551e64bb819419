/*
 * Draws a camera-facing glow and a larger, fainter halo at a car's head and brake lights while the
 * garage exists. addLightsOf hangs an anchor on the car for each lamp and records it in flares;
 * onEnable gives every record the two glow objects it lacks, and onDisable destroys them but keeps
 * the records, so the pair can alternate freely. Each lateUpdate then moves, sizes and tints the
 * glows from the angle between anchor and camera.
 */
#include "garage/garage_flare_controller.h"

#include <algorithm>
#include <cmath>

#include "garage/garage_controller.h"
#include "minigame/mini_game_controller.h"
#include "platform/engine/scene.h"
#include "platform/render/components.h"
#include "platform/render/mesh_builder.h"
#include "platform/render/texture.h"
#include "vehicles/car_controller.h"

namespace ks {

namespace {

// A soft round glow, brightest in the middle.
TexturePtr glowTexture() {
    static TexturePtr t = [] {
        constexpr int n = 64;
        auto tex = std::make_shared<Texture>(n, n);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                // Pixel centres are mapped to -1..1, so the fade reaches zero at the inscribed
                // circle and the quad's corners stay invisible.
                const float dx = (x + 0.5f) / n * 2 - 1, dy = (y + 0.5f) / n * 2 - 1;
                const float a = std::clamp(1 - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
                uint8_t* p = &tex->pixels[(static_cast<size_t>(y) * n + x) * 4];
                p[0] = p[1] = p[2] = 255;
                // Squaring steepens the falloff: halfway out a is 0.5, which stores an alpha of 63
                // rather than 127.
                p[3] = static_cast<uint8_t>(a * a * 255);
            }
        return tex;
    }();
    return t;
}

MeshPtr quadMesh() {
    static MeshPtr m = [] {
        MeshBuilder b;
        // Facing -z, toward a camera that looks along +z at it.
        b.quad({-0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0}, Color{1, 1, 1, 1});
        return b.build();
    }();
    return m;
}

Transform* glowObject(const char* name, MaterialPtr& material, Color tint) {
    GameObject& go = GameObject::create(name);
    // Each glow owns its material because place() writes a separate colour and alpha per lamp; the
    // mesh and texture are shared by all.
    material = std::make_shared<Material>("transparent");
    material->renderQueue = 3000;
    material->mainTexture = glowTexture();
    material->color = tint;
    auto& r = go.addComponent<MeshRenderer>();
    r.mesh = quadMesh();
    r.material = material;
    r.useLightProbes = false;
    return &go.transform();
}

// The anchor is a child of the car, so it follows the car's movement. Its yaw is the way the lamp
// shines: 0 along the car's +z, 180 backwards.
Transform* lightPoint(CarController& car, Vec3 local, float yaw) {
    GameObject& go = GameObject::create("flarePoint");
    go.transform().setParent(&car.transform(), false);
    go.transform().localPosition = local;
    go.transform().localRotation = eulerToQuat(0, yaw, 0);
    return &go.transform();
}

float angleBetween(const Quat& a, const Quat& b) {
    // q and -q are the same rotation, so the sign of the dot product is dropped; the result lies
    // in 0..180 degrees.
    const float d = std::fabs(glm::dot(a, b));
    if (d > 0.999999f) return 0;  // within a hair of each other
    return glm::degrees(2 * std::acos(std::min(d, 1.0f)));
}

}  // namespace

void GarageFlareController::addLightsOf(CarController& car) {
    if (Transform* heads = car.transform().find("far_lights")) {
        if (auto* r = heads->gameObject().getComponent<MeshRenderer>(); r && r->mesh) {
            r->mesh->recalculateBounds();
            const Bounds b = r->mesh->bounds();
            // Both headlights share one mesh, so their places are estimated from its bounds: a
            // mesh 1.6 wide and centred on the car gives x = 0.48, one anchor on each side at the
            // front face.
            const float y = b.center().y, z = b.max.z, x = (b.max.x - b.min.x) * 0.3f;
            for (float side : {-1.0f, 1.0f}) {
                Flare f;
                f.container = lightPoint(car, {side * x, y, z}, 0);
                flares.push_back(f);
            }
        }
    }
    for (MeshRenderer* stop : car.brakeLightRenderers)
        if (stop) {
            Flare f;
            f.container = lightPoint(car, stop->transform().localPosition, 180);
            f.isRed = true;
            flares.push_back(f);
        }
    // Lamps added while already enabled get their glows here; existing glows are left alone.
    if (isActiveAndEnabled()) onEnable();
}

void GarageFlareController::onEnable() {
    for (Flare& f : flares) {
        if (!f.flare) f.flare = glowObject("flare", f.flareMaterial, {1, 1, 1, 1});
        if (!f.volume) f.volume = glowObject("flareVolume", f.volumeMaterial, {1, 1, 1, 1});
    }
}

void GarageFlareController::onDisable() {
    for (Flare& f : flares) {
        if (f.flare) GameObject::destroy(f.flare->gameObject());
        if (f.volume) GameObject::destroy(f.volume->gameObject());
        // Cleared so that onEnable builds new glows and place() skips the record until then.
        f.flare = f.volume = nullptr;
    }
}

void GarageFlareController::lateUpdate() {
    if (!GarageController::instance()) {
        // A race scene: the glows belong to the garage only.
        onDisable();
        GameObject::destroy(*this);
        return;
    }
    if (MiniGameController* game = MiniGameController::instance(); game && game->isOpen()) return;
    Camera* cam = Camera::main();
    if (!cam) return;
    for (Flare& f : flares) place(f, cam->transform());
}

void GarageFlareController::place(Flare& f, Transform& camera) {
    if (!f.container || !f.flare || !f.volume) return;
    const Vec3 at = f.container->position(), toCamera = glm::normalize(camera.position() - at);
    // a is 0 when the camera looks straight into the light.
    const float a = angleBetween(f.container->rotation(), camera.rotation()) - 180;
    const Quat facing = camera.rotation();
    // With a flareAngle of 60, e is 1 from a = -30 up, 0.5 at -45 and 0 from -60 down. Below 0.5
    // the size holds at half and only the alpha fades; above it the alpha is full and the size
    // grows.
    const float e = std::clamp((a + f.flareAngle) / 30, 0.0f, 1.0f);
    f.flare->setPosition(at + toCamera * 0.25f);
    f.flare->setRotation(facing);
    const float s = f.flareScale * std::max(e, 0.5f);
    f.flare->localScale = {s, s, s};
    f.flareMaterial->color = {1, f.isRed ? 0.35f : 1, f.isRed ? 0.3f : 0.95f, e < 0.5f ? 2 * e : 1};
    // Slightly nearer the lamp than the flare, so the halo lies behind it.
    f.volume->setPosition(at + toCamera * 0.2f);
    f.volume->setRotation(facing);
    f.volume->localScale = {f.volumeScale * 2, f.volumeScale * 2, f.volumeScale * 2};
    const float g = f.isRed ? 0 : 1;
    f.volumeMaterial->color = {1, g, g, std::clamp((a + f.volumeAngle) / 20, 0.0f, 1.0f) * 0.5f};
}

}  // namespace ks
