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
constexpr float sideLengthShare = 0.88f;  // of the side picture's width the car's length fills, at most
constexpr float sideEyeShare = 0.8f;      // the side camera's height per unit of its half height
// The front wheel in a side picture (shares, v down), for rim icons. A car's length fills the same share of
// every ordinary picture, so its front wheel sits in about the same place; the lorry is framed on its own.
constexpr Rect frontWheel{0.675f, 0.58f, 0.22f, 0.36f};
constexpr Rect bigFrontWheel{0.62f, 0.45f, 0.3f, 0.5f};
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

float MultiPlayerRenderCamera::sideHalfHeightFor(const std::string& carModel) {
    if (carModel == bigModel) return bigSideHalfHeight;
    // Long cars get a wider view, so no bumper is cut off at the picture's edges.
    const RaceCarStats* stats = RaceData::car(carModel);
    const float length = stats ? stats->size.y : 4.2f;
    const float fitting = length / sideLengthShare / 2 * static_cast<float>(orthoHeight) / orthoWidth;
    return std::max(sideHalfHeight, fitting);
}

Rect MultiPlayerRenderCamera::frontWheelArea(const std::string& carModel) {
    return carModel == bigModel ? bigFrontWheel : frontWheel;
}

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
    const float sideHalf = sideHalfHeightFor(data.CarModel);
    // The side camera looks across the car from its right; the top camera down on it, its front up.
    Camera& side = pictureCamera("PictureSide", at + Vec3{sideDistance, sideHalf * sideEyeShare, 0},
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
