#pragma once
// The tyres' marks on the player car: a brake skid (braking hard at speed) draws both back wheels' marks
// until the brake is let go or the car is slow; a steering skid (full lock at high speed) draws the outer
// wheel's mark. Smoke rises from a skidding wheel above the lowest quality. A crash, a game over and a pause
// end every skid at once, so no mark keeps drawing behind a wreck or a frozen race.
#include <array>

#include "platform/engine/event.h"
#include "platform/engine/object.h"

namespace ks {

class CarController;
class ParticleSystem;
class TrailRenderer;

class CarSkids : public BehaviourOf<CarSkids> {
  public:
    static constexpr float brakeSkidSpeed = 80, brakeSkidHoldSpeed = 30, steeringSkidSpeed = 100;
    static constexpr float steeringSkidLock = 0.94f;
    static constexpr float markHeight = 0.02f;

    bool skidLeftEnabled = false, skidRightEnabled = false, skidBrakeEnabled = false, isSkidding = false;
    /// 0 left, 1 right: the marks (not parented, so they stay on the road) and the smoke at the back wheels.
    std::array<TrailRenderer*, 2> trails{};
    std::array<ParticleSystem*, 2> smoke{};

    /// Sets the marks and the smoke up at the car's back wheels.
    void prepareSkids(CarController& car);
    /// One frame's decision from the speed, the brake and the steering.
    void handleSkid(float speed, bool brake, float steeringAngle);
    /// Every skid stops: flags cleared, marks stop drawing, smoke stops.
    void endSkids();

    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;
    void lateUpdate() override;

  private:
    void applySide(int side, bool on);
    CarController* car_ = nullptr;
    Subscriptions subscriptions_;
};

}  // namespace ks
