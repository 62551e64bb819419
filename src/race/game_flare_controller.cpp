/*
 * Puts a glow sprite on each usable brake light of a car and switches the sprites together.
 * attachTo adds the component to a car once, and prepare builds the sprites, which share one mesh
 * and one material. After that, update copies the car's brake light state into isOn through
 * toggle, and lateUpdate moves and turns the sprites only while isOn is true.
 */
#include "race/game_flare_controller.h"

#include <algorithm>
#include <cmath>

#include "platform/render/components.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"
#include "vehicles/car_controller.h"

namespace ks {

namespace {

// Built on the first call and then shared, so a change to this mesh would show on the flares of
// every car.
MeshPtr flareMesh() {
    static MeshPtr m = [] {
        auto mesh = std::make_shared<Mesh>();
        const float s = GameFlareController::flareSize / 2;
        // Faces -z: turned like the camera, its front looks back at the viewer.
        mesh->vertices = {{-s, -s, 0}, {-s, s, 0}, {s, -s, 0}, {s, s, 0}};
        mesh->uvs = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
        mesh->indices = {0, 1, 2, 1, 3, 2};
        mesh->recalculateNormals();
        mesh->recalculateBounds();
        return mesh;
    }();
    return m;
}

MaterialPtr flareMaterial() {
    static MaterialPtr m = [] {
        const int n = 64;
        auto tex = std::make_shared<Texture>(n, n);
        tex->pixels.resize(static_cast<size_t>(n) * n * 4);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                // Samples at pixel centres and maps them to -1..1: for n = 64, x = 0 gives about
                // -0.98. Corners lie farther than 1 from the middle, so the clamp below makes them
                // fully transparent.
                const float dx = (x + 0.5f) / n * 2 - 1, dy = (y + 0.5f) / n * 2 - 1;
                const float d = std::sqrt(dx * dx + dy * dy);
                // A hot core with a soft halo that fades to nothing at the sprite's edge.
                const float a = std::clamp(1 - d, 0.0f, 1.0f);
                uint8_t* p = &tex->pixels[static_cast<size_t>(y * n + x) * 4];
                p[0] = 255;
                // Green and blue fall with the cube of a, alpha with its square, so the rim turns
                // redder as it fades. At a = 0.5 the pixel is 255, 108, 80 with alpha 64.
                p[1] = static_cast<uint8_t>(std::lround(90 + 140 * a * a * a));
                p[2] = static_cast<uint8_t>(std::lround(60 + 160 * a * a * a));
                p[3] = static_cast<uint8_t>(std::lround(255 * a * a));
            }
        auto mat = std::make_shared<Material>("transparent");
        mat->mainTexture = tex;
        mat->color = Color{1, 0.35f, 0.25f, 0.9f};
        mat->renderQueue = 3000;
        return mat;
    }();
    return m;
}

}  // namespace

GameFlareController& GameFlareController::attachTo(CarController& car) {
    // A component already on the car is returned as it is, without another prepare.
    if (auto* existing = car.gameObject().getComponent<GameFlareController>()) return *existing;
    auto& flares = car.gameObject().addComponent<GameFlareController>();
    flares.prepare(car);
    return flares;
}

void GameFlareController::prepare(CarController& car) {
    car_ = Ref<CarController>(&car);
    // Old sprites go first, so preparing again does not stack a second set on the lights.
    for (GameStopFlare& f : flares)
        if (f.flare) GameObject::destroy(*f.flare);
    flares.clear();
    for (MeshRenderer* light : car.brakeLightRenderers) {
        if (!light) continue;
        GameStopFlare f;
        f.container = &light->transform();
        f.flare = &GameObject::create("brakeFlare");
        f.flare->transform().setParent(f.container, false);
        f.renderer = &f.flare->addComponent<MeshRenderer>();
        f.renderer->mesh = flareMesh();
        f.renderer->material = flareMaterial();
        f.renderer->useLightProbes = false;
        f.renderer->visible = false;
        flares.push_back(f);
    }
    // Must match the hidden renderers above, because toggle does nothing when the state is
    // unchanged.
    isOn = false;
}

void GameFlareController::toggle(bool on) {
    if (on == isOn) return;
    isOn = on;
    for (GameStopFlare& f : flares)
        if (f.renderer) f.renderer->visible = on;
}

void GameFlareController::update() {
    // The brake lights are the car's; the flares follow whatever state they are in.
    if (CarController* car = car_.get()) toggle(car->brakeLightsOn);
}

void GameFlareController::lateUpdate() {
    if (!isOn) return;
    Camera* cam = camera_.get();
    if (!cam) {
        cam = Camera::main();
        // The lookup repeats on later frames for as long as no camera is found.
        camera_ = Ref<Camera>(cam);
    }
    if (!cam) return;
    const Transform& view = cam->transform();
    const Vec3 camAngles = view.eulerAngles();
    const Quat facing = eulerToQuat(camAngles.x, camAngles.y, -camAngles.z);
    for (GameStopFlare& f : flares) {
        if (!f.flare || !f.container) continue;
        // Measured from the light, not from the flare's last position, so the offset does not add
        // up from frame to frame.
        const Vec3 at = f.container->position();
        Vec3 toCamera = view.position() - at;
        const float len = glm::length(toCamera);
        // Avoids dividing by zero when the camera sits on the light.
        if (len > 1e-4f) toCamera /= len;
        f.flare->transform().setPosition(at + toCamera * towardCamera);
        f.flare->transform().setRotation(facing);
    }
}

}  // namespace ks
