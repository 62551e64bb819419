/*
 * Drives the menu camera from a target point, a rotation and a distance, which place() turns into
 * a position. Two sources change them: a timed glide started by setCameraType(), and the player's
 * input read in lateUpdate(). Starting a view's glide clears canMove, and the glide sets it again
 * at its end where the view allows it, so input and glide do not pull against each other. Garage
 * and menu events choose the view while the component is enabled.
 */
#include "garage/garage_camera_controller.h"

#include <algorithm>
#include <cmath>

#include "garage/garage_controller.h"
#include "menus/menu_events.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/input/input.h"

namespace ks {

namespace {

constexpr float pi = 3.14159265358979f;
const Vec3 playNowTarget{2.6f, 0.5f, 0.5f};
const Vec3 playNowEuler{2.33f, 327, 0}, garageEuler{12, 220, 0}, tireEuler{3, 180, 0};
constexpr float playNowDistance = 2.48f, garageDistance = 5;
const Vec3 pickerTarget{0, 0.3f, 0};

}  // namespace

GarageCameraController* GarageCameraController::instance() {
    return cachedInstance<GarageCameraController>(instance_);
}

void GarageCameraController::awake() { instance_ = Ref<GarageCameraController>(this); }

void GarageCameraController::onEnable() {
    subscriptions_ += GarageController::carChanged.subscribe([this](const std::string& m) { carChanged(m); });
    subscriptions_ +=
        GarageController::bottomMenuExpanded.subscribe([this](bool e) { bottomMenuExpanded(e); });
    subscriptions_ += MenuEvents::garageViewRequested.subscribe(
        [this](bool garage) { setCameraType(garage ? CameraType::GARAGE : CameraType::PLAYNOW); });
}

void GarageCameraController::onDisable() { subscriptions_.clear(); }

void GarageCameraController::setCameraType(CameraType newType) {
    cursorVelocity = {0, 0, 0};
    // This return comes before stopRoutine, so a glide already running finishes and cameraType
    // keeps the view shown before.
    if (newType == CameraType::PLATE) return;  // no glide: the drift only stops
    stopRoutine(glide_);
    const Vec3 current = target ? target->localPosition : Vec3{0, 0, 0};
    switch (newType) {
        case CameraType::PLAYNOW:
            canMove = false;
            targetDistance = playNowDistance;
            glide_ =
                startRoutine(glide(newType, playNowTarget, true, playNowEuler, true, playNowDistance, false));
            break;
        case CameraType::GARAGE: {
            canMove = false;
            // Coming from the play-now view the camera turns and zooms too; from the wheel or the
            // picker just the target moves, so the player's own angle and zoom stay. The distance
            // of 5 lies inside both the car limits (3.6 to 6) and the truck's (5 to 7.5).
            const bool fromPlayNow = cameraType == CameraType::PLAYNOW;
            if (fromPlayNow) targetDistance = garageDistance;
            glide_ = startRoutine(glide(newType, {0, targetHeight, 0}, fromPlayNow, garageEuler, fromPlayNow,
                                        garageDistance, true));
            break;
        }
        case CameraType::TIRE:
            canMove = false;
            glide_ = startRoutine(glide(newType, current, true, tireEuler, false, distance, true));
            break;
        case CameraType::PICKER:
            canMove = false;
            glide_ = startRoutine(glide(newType, pickerTarget, false, {}, false, distance, true));
            break;
        case CameraType::PLATE:
            break;
    }
}

Routine GarageCameraController::glide(CameraType view, Vec3 toTarget, bool rotate, Vec3 toEuler, bool zoom,
                                      float toDistance, bool endsMovable) {
    const Quat fromRotation = transform().rotation(), toRotation = eulerToQuat(toEuler);
    const Vec3 fromTarget = target ? target->localPosition : Vec3{0, 0, 0};
    const float fromDistance = distance;
    float elapsed = 0;
    while (true) {
        co_await EndOfFrame{};
        elapsed += Time::deltaTime();
        // Twice the seconds reaches 1 at glideSeconds: 0.25 s gives 0.5, 0.5 s gives 1. The loop
        // ends after placing, so the last step lands exactly on the end view.
        const float t = std::clamp(2 * elapsed, 0.0f, 1.0f);
        if (rotate) transform().setRotation(slerp(fromRotation, toRotation, t));
        if (target) target->localPosition = glm::mix(fromTarget, toTarget, t);
        if (zoom) distance = fromDistance + (toDistance - fromDistance) * t;
        place();
        if (elapsed >= glideSeconds) break;
    }
    // Set at the end, so a glide cancelled halfway leaves the earlier view here for the next
    // setCameraType() to compare.
    cameraType = view;
    canMove = endsMovable;
}

// Moves just the target and leaves canMove alone, so the player can go on orbiting; lateUpdate()
// places the camera.
Routine GarageCameraController::targetGlide(Vec3 toTarget) {
    const Vec3 from = target ? target->localPosition : Vec3{0, 0, 0};
    float elapsed = 0;
    while (elapsed < glideSeconds) {
        co_await EndOfFrame{};
        elapsed += Time::deltaTime();
        if (target) target->localPosition = glm::mix(from, toTarget, std::clamp(2 * elapsed, 0.0f, 1.0f));
    }
}

void GarageCameraController::carChanged(const std::string& carModel) {
    const bool truck = carModel == "actros";
    minDistance = truck ? 5 : 3.6f;
    maxDistance = truck ? 7.5f : 6;
    targetHeight = truck ? 1.4f : 0.4f;
    if (cameraType == CameraType::GARAGE) {
        stopRoutine(glide_);
        glide_ = startRoutine(targetGlide({0, targetHeight, 0}));
    }
}

void GarageCameraController::bottomMenuExpanded(bool isExpanded) {
    setCameraType(isExpanded ? CameraType::PICKER : CameraType::GARAGE);
}

void GarageCameraController::lateUpdate() {
    const float dt = Time::deltaTime();
    if (canMove) {
        if (!isScrollerDragging) {
            const int touches = Input::touchCount();
            if (touches == 1) {
                const Vec2 move = Input::getTouch(0).deltaPosition;
                // Drags add to a speed in degrees per second: 10 units sideways add 10 * 14 * 0.2
                // = 28.
                cursorVelocity.x += move.x * cursorSpeed.x * 0.2f;
                cursorVelocity.y -= move.y * cursorSpeed.y * 0.2f;
            } else if (touches == 2) {
                const float now = glm::length(Input::getTouch(0).position - Input::getTouch(1).position);
                // Zero means no earlier pinch sample, so the first frame of a pinch just records.
                // Spreading the fingers by 10 units gives -10 * 0.01 * 3 = -0.3, which is closer.
                if (pinchDist_ != 0) targetDistance += (pinchDist_ - now) * 0.01f * cursorSpeed.z;
                pinchDist_ = now;
                targetDistance = std::clamp(targetDistance, minDistance, maxDistance);
            }
            if (touches != 2) pinchDist_ = 0;
            // The mouse wheel zooms on the desktop: away from the player brings the camera closer.
            cursorVelocity.z -= Input::mouseScrollDelta().y * wheelZoomStep;
        }
        Transform& t = transform();
        // Yaw turns about the world's up axis and pitch about the camera's own x axis, so the view
        // does not roll.
        t.setRotation(glm::angleAxis(glm::radians(cursorVelocity.x * dt), Vec3(0, 1, 0)) * t.rotation());
        // Angles above 180 are read as negative, 350 as -10, so the range test works near level. A
        // step that would leave 0 to 60 degrees is dropped whole.
        const float pitch = t.eulerAngles().x > 180 ? t.eulerAngles().x - 360 : t.eulerAngles().x;
        const float next = pitch + cursorVelocity.y * dt;
        if (next > 0 && next < 60)
            t.setRotation(t.rotation() * glm::angleAxis(glm::radians(cursorVelocity.y * dt), Vec3(1, 0, 0)));
        // z is a step, not a speed: it is not scaled by dt and is zeroed below, so one notch
        // counts once.
        targetDistance = std::clamp(targetDistance + cursorVelocity.z, minDistance, maxDistance);
        distance += (targetDistance - distance) * std::clamp(dt * zoomSpeed, 0.0f, 1.0f);
    }
    cursorVelocity.x -= cursorVelocity.x * std::clamp(dt * dampening.x, 0.0f, 1.0f);
    cursorVelocity.y -= cursorVelocity.y * std::clamp(dt * dampening.y, 0.0f, 1.0f);
    place();
    cursorVelocity.z = 0;
}

void GarageCameraController::place() {
    if (!target) return;
    Transform& t = transform();
    // Seen along the car's side the camera stands one unit farther out than from the front or the back.
    const float c = std::cos(pi * std::fabs(glm::dot(t.forward(), Vec3(1, 0, 0))));
    // The added term runs from 0 seen from the front (dot 0, c 1) to -1 seen from the side (dot 1,
    // c -1).
    t.setPosition(target->position() + rotate(t.rotation(), Vec3(0, 0, (c - 1) * 0.5f - distance)));
}

}  // namespace ks
