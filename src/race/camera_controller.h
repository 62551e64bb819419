#pragma once
// The race camera: follows the player car after all per-frame updates from the stored viewpoint (top, hood,
// back) or the slow-motion view, blends to a new viewpoint in half a second, looks less steeply down as
// the car gets faster, flies in from ahead at the start of a race, glides on past a wreck and shakes on
// hits. It publishes the stretch of road it sees, which the road tiles and the extra-time strips are laid
// against.
//
// Sections of camera_controller.cpp: viewpoints, per frame, intro, shakes, reset.
#include <cstdint>
#include <functional>
#include <vector>

#include "data/enums.h"
#include "platform/engine/object.h"
#include "platform/engine/ref.h"
#include "platform/engine/routine.h"
#include "race/subscription_bag.h"

namespace ks {

class Camera;
class CarController;
class GameObject;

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
    bool carDependentPosition = false;
};

/// The class-wide camera limits, with their values at the start of an app run: road behind the near limit is
/// out of sight (camera z - 7); road and strips are laid up to the far limit (camera z + 100).
struct CameraLimits {
    static constexpr float nearLimitOffset = -7, farLimitOffset = 100;
    float cameraNearLimit = nearLimitOffset;
    float cameraFarLimit = farLimitOffset;
};

class CameraController : public BehaviourOf<CameraController> {
  public:
    static CameraController* instance();

    static constexpr float nearLimitOffset = CameraLimits::nearLimitOffset;
    static constexpr float farLimitOffset = CameraLimits::farLimitOffset;
    static inline CameraLimits limits;
    static inline float& cameraNearLimit = limits.cameraNearLimit;
    static inline float& cameraFarLimit = limits.cameraFarLimit;
    static constexpr float animationDuration = 0.5f;
    static constexpr float crashGlideDeceleration = 50;  // units per second per second
    // A gliding camera rises over a traffic car in its way instead of passing through it.
    static constexpr float trafficRoofClearance = 4.4f;  // eye height above the road over the tallest traffic
    static constexpr float glideRiseSpeed = 12;          // units per second up or down
    static constexpr float glideLookAheadSeconds = 0.4f;
    static constexpr float introSeconds = 3;
    static constexpr float introDistance = 10;  // the intro starts this far ahead along the road
    static constexpr float shakeStepSeconds = 0.04f;
    static constexpr float shakeReach = 0.2f;  // offset at full intensity, units
    // A crash jolts the camera harder than any scrape: a wide kick that dies away while the camera glides on.
    static constexpr float crashJoltReach = 0.7f;  // offset at the moment of the crash, units
    static constexpr float crashJoltSeconds = 0.6f;
    static constexpr float crashJoltStepSeconds = 0.05f;

    /// The four viewpoints of the race (scene content).
    static std::vector<CameraSettings> defaultCameraSettings();

    std::vector<CameraSettings> cameraSettings = defaultCameraSettings();
    CameraSettings currentCameraSettings;
    Camera* cam = nullptr;
    float glideRise = 0;  // how far the gliding camera is lifted over traffic now
    Transform* containerTransform = nullptr;
    GameObject* skyboxGO = nullptr;
    /// The snow effect of the winter level (a resource, when the level content has one).
    const char* snowPrefab = "Effects/snow";
    /// The intro's rise from 0 to 1 over its three seconds (an ease-out by default).
    std::function<float(float)> starterAnimationCurve;
    Vec3 hoodCameraOffset{0, 0, 0}, backCameraOffset{0, 0, 0};
    Vec3 carPosition{0, 0, 0};  // the followed point
    Vec3 oldCarPosition{0, 0, 0};
    float cameraSpeed = 0;  // of the followed point along the road, units per second
    Vec3 startingPosition{0, 0, 0};
    Vec3 targetPosition{0, 0, 0};
    Vec3 targetRotation{0, 0, 0};  // Euler angles
    Vec3 shakePosition{0, 0, 0};
    Vec3 crashJoltPosition{0, 0, 0};  // the crash's kick, on top of the shake
    float animationZOffset = 0;
    bool wasSlowMotion = false;
    float animationStart = 0, animationEnd = 0;  // game time of a viewpoint change, both 0 when none
    bool cameraAnimated = false;
    RoutineHandle cameraEnumerator;
    /// Shakes started so far, and the intensity and duration of the last one.
    int shakeCount = 0;
    float lastShakeIntensity = 0, lastShakeDuration = 0;

    void awake() override;
    void start() override;
    void onEnable() override;
    void onDisable() override;
    void lateUpdate() override;

    void changeCamera(bool animate);
    void cameraSettingsChanged() { changeCamera(true); }
    /// A hit at `carSpeed`: the harder the hit, the stronger and longer the shake.
    void shakeCamera(float carSpeed);
    void shake(float carSpeed) { shakeCamera(carSpeed); }
    /// Intensity and duration of the shake of a hit at `carSpeed`.
    static void shakeParameters(float carSpeed, float& intensity, float& duration);
    /// The kick of a crash (on top of the shake of the hit), strongest at once and gone after
    /// crashJoltSeconds.
    void crashJolt();
    /// The downward pitch for a viewpoint at `carSpeed`.
    static float pitchFor(const CameraSettings& settings, float carSpeed);
    void resetCamera();
    void gameRestarted();
    void screenTimerBegan();
    void displayFlagAnimation();
    int flagAnimationsPlayed = 0;

    static void resetClassWideState() { limits = CameraLimits{}; }

  private:
    Routine intro();
    Routine shakeRoutine(float intensity, float duration);
    Routine crashJoltRoutine();
    RoutineHandle crashJolt_;
    float shakeRandom();
    static inline Ref<CameraController> instance_;
    SubscriptionBag subscriptions_;
    int runningShakes_ = 0;
};

}  // namespace ks
