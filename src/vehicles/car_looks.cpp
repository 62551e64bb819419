// The looks of a car: paint, decal, rims and plate. The garage dresses its car with these as the player
// previews and buys; a race dresses the player's car once with the stored choices, the ghost with the
// opponent's.
#include <algorithm>

#include "data/app_state.h"
#include "data/data_controller.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/render/components.h"
#include "platform/render/texture_library.h"
#include "road/level_controller.h"
#include "vehicles/car_controller.h"
#include "vehicles/plate_renderer.h"

namespace ks {

namespace {

// Every rim model is this wide across; the car scales it to twice its anchor's height.
constexpr float rimModelDiameter = 0.625996f;

// The body's material is shared by every car of one paint until a car is dressed; dressing gives the car a
// copy of its own, so repainting the garage car never repaints another.
Material* ownBodyMaterial(CarController& car) {
    MeshRenderer* body = car.bodyRenderer;
    if (!body) return nullptr;
    static const std::string ownedFlag = "ownedByCar";
    if (!body->material || body->material->getFloat(ownedFlag) == 0) {
        // The car's own lacquer: the body shader with its paint value and decal layer.
        auto copy =
            body->material ? std::make_shared<Material>(*body->material) : std::make_shared<Material>();
        if (copy->shader != "carBody") {
            copy->setColor("paintColor", copy->color);
            copy->color = {1, 1, 1, 1};
            copy->shader = "carBody";
        }
        copy->setFloat(ownedFlag, 1);
        body->material = copy;
    }
    return body->material.get();
}

bool inRace() { return AppState::menuState == MenuState::INGAME; }

}  // namespace

void CarController::setColor(Color color) {
    Material* m = ownBodyMaterial(*this);
    if (!m) return;
    const LevelController* level = LevelController::instance();
    m->setColor("paintColor", level ? level->adjustedColor(color) : color);
}

Color CarController::paintColor() const {
    if (!bodyRenderer || !bodyRenderer->material) return {};
    return bodyRenderer->material->getColor("paintColor");
}

void CarController::setDecal(const std::string& folder) {
    Material* m = ownBodyMaterial(*this);
    if (!m) return;
    decalFolder_ = folder;
    if (folder == "0" || folder.empty()) {
        m->textures.erase("decal");
        return;
    }
    // A design nobody made leaves the car without a decal.
    TexturePtr tex = TextureLibrary::get("Decals/" + folder + "/decal");
    if (tex)
        m->setTexture("decal", std::move(tex));
    else
        m->textures.erase("decal");
}

void CarController::setTires(const std::string& folder) {
    tireFolder_ = folder;
    std::string prefab = "Tires/" + folder + "/model";
    if (inRace() && RaceData::qualityLevel() == 0) prefab = "Tires/lowpoly/model";
    if (!Resources::has(prefab)) return;  // the car keeps the wheels it has
    for (size_t i = 0; i < tireTransforms.size(); ++i) {
        Transform* anchor = tireTransforms[i];
        tires[i] = nullptr;
        if (!anchor) continue;
        std::vector<Transform*> old(anchor->children().begin(), anchor->children().end());
        // Off the anchor at once: the destroyed wheel must not be drawn, nor counted, for the rest of the
        // frame.
        for (Transform* child : old) {
            child->setParent(nullptr, false);
            GameObject::destroy(child->gameObject());
        }
        GameObject* wheel = Resources::instantiate(prefab);
        if (!wheel) continue;
        wheel->transform().setParent(anchor, false);
        wheel->transform().localPosition = {0, 0, 0};
        wheel->transform().localRotation = Quat(1, 0, 0, 0);
        const float s = 2 * anchor->localPosition.y / rimModelDiameter;
        wheel->transform().localScale = {s, s, s};
        tires[i] = &wheel->transform();
    }
    // The blinking after a hit and the ghost look reach every part of the car.
    if (inGame) renderers = gameObject().getComponentsInChildren<MeshRenderer>(true);
}

void CarController::showPlate(const std::string& text) {
    if (!plateRenderer) return;  // low quality draws no plate
    auto* plate = plateRenderer->gameObject().getComponent<PlateRenderer>();
    if (!plate) {
        plate = &plateRenderer->gameObject().addComponent<PlateRenderer>();
        plate->target = plateRenderer;
    }
    plate->changeText(text);
}

void CarController::setPlate(const std::string& newPlate) {
    if (carType == CarType::PLAYER) DataController::instance().setPlateForCar(model, newPlate);
    showPlate(carType == CarType::PLAYER ? DataController::instance().getPlateForCar(model) : newPlate);
}

void CarController::dress(int colorIndex, int decalIndex, int tireIndex) {
    const RaceCarStats* found = RaceData::car(model);
    if (!found) return;
    const RaceCarStats& d = *found;
    auto at = [](const auto& list, int i) -> const auto& {
        return list[i >= 0 && static_cast<size_t>(i) < list.size() ? static_cast<size_t>(i) : 0];
    };
    if (!d.colors.empty()) setColor(at(d.colors, colorIndex));
    if (!d.decalFolders.empty()) setDecal(at(d.decalFolders, decalIndex));
    if (!d.tireFolders.empty()) setTires(at(d.tireFolders, tireIndex));
}

}  // namespace ks
