#include "multiplayer/multi_player_render_camera.h"

#include <algorithm>

#include "platform/engine/scene.h"
#include "platform/render/components.h"
#include "race/race_data.h"
#include "vehicles/car_controller.h"

namespace ks {

namespace {
constexpr float sideDistance = 8;                                  // units from the car to the side camera
constexpr float sideHalfHeight = 1.15f, bigSideHalfHeight = 2.2f;  // the big lorry needs a wider view
constexpr const char* bigModel = "actros";
constexpr float topLengthShare = 0.505f;  // the top view's half height per unit of car length
constexpr Color background{0.10f, 0.11f, 0.15f, 1};

Camera& pictureCamera(const std::string& name, Vec3 position, Quat rotation, float halfHeight,
                      RenderTexturePtr target) {
    GameObject& go = GameObject::create(name);
    go.transform().setPosition(position);
    go.transform().setRotation(rotation);
    auto& cam = go.addComponent<Camera>();
    cam.projection = Camera::Projection::Orthographic;
    cam.orthographicSize = halfHeight;
    cam.nearClip = 0.1f;
    cam.farClip = 40;
    cam.clearFlags = Camera::Clear::SolidColor;
    // The overlay's panel colour around the car, so the picture sits in its frame without a visible edge.
    cam.backgroundColor = background;
    cam.depth = -10;  // before the race camera, which never sees this far out
    cam.targetTexture = std::move(target);
    return cam;
}
}  // namespace

MultiPlayerRenderCamera& MultiPlayerRenderCamera::instance() {
    if (MultiPlayerRenderCamera* m = instance_.get()) return *m;
    GameObject& go = GameObject::create("MultiPlayerRenderCamera");
    auto& m = go.addComponent<MultiPlayerRenderCamera>();
    instance_ = Ref<MultiPlayerRenderCamera>(&m);
    return m;
}

RenderCamTextureSet MultiPlayerRenderCamera::getCarTexture(const MultiPlayerCarData& car) {
    const Key key{car.CarModel, car.ColorID, car.DecalID, car.TireID};
    if (auto it = cache_.find(key); it != cache_.end()) return it->second;
    RenderCamTextureSet set = draw(car);
    cache_[key] = set;
    return set;
}

RenderTexturePtr MultiPlayerRenderCamera::getCarTexture(const std::string& carModel) {
    MultiPlayerCarData car;
    car.CarModel = carModel;
    return getCarTexture(car).orthoTexture;
}

RenderCamTextureSet MultiPlayerRenderCamera::draw(const MultiPlayerCarData& data) {
    RenderCamTextureSet set{std::make_shared<RenderTexture>(topWidth, topHeight),
                            std::make_shared<RenderTexture>(orthoWidth, orthoHeight)};
    GameObject* carObject = Resources::instantiate("Cars/" + data.CarModel);
    if (!carObject) return set;
    ++carsDrawn_;
    const Vec3 at{rigX + 50.0f * static_cast<float>(carsDrawn_ % 8), 0, 0};
    carObject->transform().setPosition(at);
    if (CarController* c = carObject->getComponentInChildren<CarController>(true)) {
        // Only the body is pictured: no shadows on the transparent background.
        if (c->shadowGameTransform) c->shadowGameTransform->gameObject().setActive(false);
        if (c->shadowGarageTransform) c->shadowGarageTransform->gameObject().setActive(false);
        c->setEnabled(false);
    }
    const RaceCarStats* stats = RaceData::car(data.CarModel);
    const float length = stats ? stats->size.y : 4.2f;
    const float sideHalf = data.CarModel == bigModel ? bigSideHalfHeight : sideHalfHeight;
    // The side camera looks across the car from its right; the top camera down on it, its front up.
    Camera& side = pictureCamera("PictureSide", at + Vec3{sideDistance, sideHalf * 0.8f, 0},
                                 eulerToQuat(0, -90, 0), sideHalf, set.orthoTexture);
    Camera& top = pictureCamera("PictureTop", at + Vec3{0, 10, 0}, eulerToQuat(90, 0, 0),
                                length * topLengthShare, set.topTexture);
    stands_.insert(stands_.end(), {carObject, &side.gameObject(), &top.gameObject()});
    framesLeft_ = 1;
    return set;
}

void MultiPlayerRenderCamera::lateUpdate() {
    // The cameras draw in the frame they were set up in; after it the pictures stay in their textures.
    if (framesLeft_ > 0) {
        --framesLeft_;
        return;
    }
    for (GameObject* go : stands_) GameObject::destroy(*go);
    stands_.clear();
}

}  // namespace ks
