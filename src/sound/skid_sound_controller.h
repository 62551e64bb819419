#pragma once
// The tyres' sounds of the player car: a brake skid (braking hard at speed) is heard as the brake squeal,
// which fades out 0.3 s after it ends; a steering skid (the wheel at full lock at high speed) as one skid
// sound at its start. It reads the car and the controls each frame, as the skid marks do, and tells the race
// sound.
#include "platform/engine/object.h"

namespace ks {

class SkidSoundController : public BehaviourOf<SkidSoundController> {
  public:
    static constexpr float brakeSkidSpeed = 80;      // braking from here on starts a brake skid
    static constexpr float brakeSkidHoldSpeed = 30;  // a brake skid under way goes on down to here
    static constexpr float steeringSkidSpeed = 100;
    static constexpr float steeringSkidLock = 0.94f;  // |steering| beyond this is a skid at speed

    bool skidBrakeEnabled = false, isSkidding = false;

    void update() override;

  private:
    void endSkid();
};

}  // namespace ks
