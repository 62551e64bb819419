#include "race/camera_controller.h"

#include <algorithm>

#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/render/components.h"
#include "race/game_controller.h"
#include "vehicles/car_controller.h"

namespace ks {

CameraController* CameraController::instance() { return cachedInstance<CameraController>(instance_); }

void CameraController::start() {
    containerTransform = &transform();
    startingPosition = transform().position();
    if (!cam) cam = gameObject().getComponentInChildren<Camera>(true);
    changeCamera(false);
}

void CameraController::changeCamera(bool /*animate*/) {
    if (cam) cam->fieldOfView = currentCameraSettings.fov;
    if (CarController* car = GameController::carController.get())
        car->zRotationCameraMultiplier = currentCameraSettings.carRotationMultiplier;
}

void CameraController::lateUpdate() {
    Transform& t = containerTransform ? *containerTransform : transform();
    cameraFarLimit = t.position().z + farLimitOffset;
    cameraNearLimit = t.position().z + nearLimitOffset;

    GameStatus s = GameController::gameStatus;
    if (s != GameStatus::INGAME && s != GameStatus::STARTING) return;
    CarController* car = GameController::carController.get();
    if (!car) return;
    const CameraSettings& c = currentCameraSettings;
    const float dt = Time::deltaTime();
    if (car->carStatus == CarStatus::CRASHED) {
        // The camera glides on past the wreck and comes to rest, rather than stopping dead with it.
        carPosition.z += cameraSpeed * dt;
        cameraSpeed = std::max(0.0f, cameraSpeed - crashGlideDeceleration * dt);
    } else {
        carPosition = car->getPosition();
        if (dt > 0) cameraSpeed = (carPosition.z - oldCarPosition.z) / dt;
        oldCarPosition = carPosition;
    }
    Vec3 p = carPosition;
    Vec3 target{c.fixedX ? 0.0f : p.x, c.height, p.z + c.offsetZ};
    // Less steep at speed, so more road shows ahead when the car needs it.
    float pitch = c.fixedAngle ? c.angle : clamp(c.angle + (car->currentSpeed - 50) * -0.0166f, 25.5f, 28.0f);
    t.setPosition(target);
    t.setRotation(eulerToQuat(pitch, 0, 0));
}

void CameraController::shakeCamera(float /*carSpeed*/) { ++shakeCount; }

void CameraController::resetCamera() {
    Transform& t = containerTransform ? *containerTransform : transform();
    t.setPosition(startingPosition);
    carPosition = oldCarPosition = Vec3{0, 0, 0};
    cameraSpeed = 0;
}

}  // namespace ks
