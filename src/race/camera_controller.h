#pragma once
// The race camera: follows the player car after all per-frame updates and publishes the stretch of road it
// sees, which the road and the extra-time strips are laid against. The viewpoints, the intro flight and the
// shake come with the full camera; this one follows from behind and above.
#include "platform/engine/object.h"
#include "platform/engine/ref.h"
#include "race/race_enums.h"

namespace ks {

class Camera;
class CarController;

struct CameraSettings {
    const char* name = "top";
    CameraMode mode = CameraMode::TOP;
    float height = 6.5f;
    float offsetZ = -9.5f;  // along the road relative to the car
    float angle = 28;       // downward pitch, degrees
    bool fixedX = false;
    bool fixedAngle = false;
    float fov = 60;
    bool fog = true;
    float carRotationMultiplier = 1;
};

class CameraController : public BehaviourOf<CameraController> {
public:
    static CameraController* instance();

    /// Road behind this z is out of sight (camera z - 7); road and strips are laid up to the far limit
    /// (camera z + 100).
    static inline float cameraNearLimit = -7;
    static inline float cameraFarLimit = 100;
    static constexpr float nearLimitOffset = -7, farLimitOffset = 100;

    CameraSettings currentCameraSettings;
    Camera* cam = nullptr;
    Transform* containerTransform = nullptr;
    Vec3 startingPosition{0, 0, 0};

    void start() override;
    void lateUpdate() override;

    void changeCamera(bool animate);
    /// A hit at `carSpeed`; the shake itself comes with the full camera.
    void shakeCamera(float carSpeed);
    void shake(float carSpeed) { shakeCamera(carSpeed); }
    void resetCamera();
    void gameRestarted() {}
    void screenTimerBegan() {}

    int shakeCount = 0;
    Vec3 carPosition{0, 0, 0};     // the followed point
    Vec3 oldCarPosition{0, 0, 0};
    float cameraSpeed = 0;         // of the followed point along the road, units per second
    static constexpr float crashGlideDeceleration = 50;  // units per second per second

    static void resetClassWideState() {
        cameraNearLimit = nearLimitOffset;
        cameraFarLimit = farLimitOffset;
    }

private:
    static inline Ref<CameraController> instance_;
};

}  // namespace ks
