#pragma once
// The camera of the menu scene: it glides between fixed views as the menu changes (the play-now view, the
// garage, the wheel close-up, the item picker) and, in the garage views, lets the player orbit the car by
// dragging and zoom by pinching or with the mouse wheel. Orbiting keeps going after a release and slows down.
#include "data/enums.h"
#include "platform/engine/event.h"
#include "platform/engine/object.h"
#include "platform/engine/ref.h"
#include "platform/engine/routine.h"

namespace ks {

class GarageCameraController : public BehaviourOf<GarageCameraController> {
  public:
    static GarageCameraController* instance();

    static constexpr float glideSeconds = 0.5f;

    /// The point the camera orbits (its local position is what the glides move).
    Transform* target = nullptr;
    Vec3 cursorVelocity{0, 0, 0};  // x: yaw speed, y: pitch speed (degrees per second), z: zoom step
    Vec3 cursorSpeed{14, 10, 3};   // drag sensitivity x and y, pinch sensitivity
    Vec2 dampening{3.5f, 3.5f};    // decay rates of the yaw and pitch speeds
    float targetDistance = 2.48f, distance = 2.48f;
    float minDistance = 3.6f, maxDistance = 6;
    float targetHeight = 0.4f;
    float zoomSpeed = 10;
    /// Wheel notches to zoom steps: one notch away from the player moves the camera closer.
    float wheelZoomStep = 0.4f;
    bool canMove = false;
    CameraType cameraType = CameraType::PLAYNOW;
    /// A garage list is being dragged: touches belong to it.
    static inline bool isScrollerDragging = false;

    /// Glides to a view; a glide still running is cancelled so views never fight over the camera.
    void setCameraType(CameraType newType);
    /// Per-car limits (the truck is bigger) and, in the garage view, the glide to its height.
    void carChanged(const std::string& carModel);
    void bottomMenuExpanded(bool isExpanded);

    void awake() override;
    void onEnable() override;
    void onDisable() override;
    void lateUpdate() override;

  private:
    Routine glide(CameraType view, Vec3 toTarget, bool rotate, Vec3 toEuler, bool zoom, float toDistance,
                  bool endsMovable);
    Routine targetGlide(Vec3 toTarget);
    void place();
    static inline Ref<GarageCameraController> instance_;
    RoutineHandle glide_;
    Subscriptions subscriptions_;
    float pinchDist_ = 0;
};

}  // namespace ks
