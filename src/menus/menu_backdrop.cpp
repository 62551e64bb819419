#include "menus/menu_backdrop.h"

#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/render/components.h"
#include "platform/render/material.h"
#include "platform/render/mesh_builder.h"

namespace ks {

namespace {

MeshPtr turntableMesh() {
    static MeshPtr mesh = [] {
        MeshBuilder b;
        // A dark plinth with a brighter ring at its rim, so the turning reads even on a still frame.
        b.cylinder(MeshBuilder::Axis::Y, {0, -0.12f, 0}, 3.6f, 0.24f, 48, Color::hex(0x1c2230));
        b.cylinder(MeshBuilder::Axis::Y, {0, -0.005f, 0}, 3.3f, 0.02f, 48, Color::hex(0x2b3446));
        for (int i = 0; i < 12; ++i) {
            const float a = static_cast<float>(i) * 30.0f * 3.14159265f / 180.0f;
            b.box({3.2f * std::sin(a), 0.01f, 3.2f * std::cos(a)}, {0.16f, 0.02f, 0.16f},
                  Color::hex(0xff9e1a));
        }
        return b.build();
    }();
    return mesh;
}

MeshPtr floorMesh() {
    static MeshPtr mesh = [] {
        MeshBuilder b;
        b.plane({0, -0.24f, 0}, {80, 80}, Color::hex(0x0d1018));
        return b.build();
    }();
    return mesh;
}

MaterialPtr litMaterial() {
    static MaterialPtr m = std::make_shared<Material>("lit");
    return m;
}

}  // namespace

MenuBackdrop* MenuBackdrop::instance() { return cachedInstance<MenuBackdrop>(instance_); }

MenuBackdrop& MenuBackdrop::build() {
    RenderSettings& rs = RenderSettings::current();
    rs.lightDirection = {-0.4f, -1.0f, 0.35f};
    rs.lightColor = {1, 0.95f, 0.88f, 1};
    rs.ambientColor = {0.38f, 0.42f, 0.52f, 1};
    rs.fog = true;
    rs.fogColor = {0.05f, 0.07f, 0.13f, 1};
    rs.fogStart = 14;
    rs.fogEnd = 46;
    rs.skyTop = {0.02f, 0.03f, 0.07f, 1};
    rs.skyHorizon = {0.12f, 0.10f, 0.16f, 1};

    GameObject& floor = GameObject::create("BackdropFloor");
    auto& fr = floor.addComponent<MeshRenderer>();
    fr.mesh = floorMesh();
    fr.material = litMaterial();

    GameObject& root = GameObject::create("MenuBackdrop");
    auto& backdrop = root.addComponent<MenuBackdrop>();
    GameObject& table = GameObject::create("Turntable");
    table.transform().setParent(&root.transform(), false);
    auto& tr = table.addComponent<MeshRenderer>();
    tr.mesh = turntableMesh();
    tr.material = litMaterial();
    backdrop.turntable_ = &table;

    // The car sits in the middle of the screen, between the logo and the play buttons, seen a little from
    // above and in front.
    GameObject& camObject = GameObject::create("MenuCamera");
    camObject.transform().setPosition({0, 3.0f, 9.5f});
    camObject.transform().localRotation = eulerToQuat(13, 180, 0);
    auto& cam = camObject.addComponent<Camera>();
    backdrop.cameraObject = &camObject;
    GameObject& centre = GameObject::create("CarCentre");
    centre.transform().setParent(&root.transform(), false);
    backdrop.carCentre = &centre.transform();
    cam.isMain = true;
    cam.fieldOfView = 42;
    cam.farClip = 120;
    return backdrop;
}

void MenuBackdrop::awake() { instance_ = Ref<MenuBackdrop>(this); }

void MenuBackdrop::showCar(const std::string& model, bool rebuild) {
    if (!rebuild && model == shownModel && car_.get()) return;
    const std::string prefab = "Cars/" + model;
    if (!Resources::has(prefab)) return;
    if (GameObject* old = car_.get()) {
        old->transform().setParent(nullptr, false);
        GameObject::destroy(*old);
    }
    car_.reset();
    GameObject* car = Resources::instantiate(prefab);
    if (!car) return;
    car->transform().setParent(turntable_ ? &turntable_->transform() : &gameObject().transform(), false);
    car->transform().localPosition = {0, 0, 0};
    // Nose to +x: the menu camera's views (the close-up by the bonnet, the three-quarter garage view, the
    // wheel close-up from the side) are laid out around a car standing this way.
    car->transform().localRotation = eulerToQuat(0, 90, 0);
    car_ = Ref<GameObject>(car);
    shownModel = model;
}

void MenuBackdrop::update() {
    // Real time: the turntable keeps turning while a window over the menu holds the game clock.
    if (turntable_ && turning) {
        Transform& t = turntable_->transform();
        t.localRotation =
            t.localRotation * eulerToQuat(0, turnDegreesPerSecond * Time::unscaledDeltaTime(), 0);
    }
}

}  // namespace ks
