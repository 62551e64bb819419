#pragma once
// The player cars of the catalogue as low-poly prefabs, registered as "Cars/<model>". Each body is shaped by
// the car's size and character (a low wedge for the fast cars, a tall box for the vans, a short hatch for the
// small ones), with cabin glass, four wheels on named anchors, head and brake lights, exhaust flames, a
// licence plate and a blob shadow. The crash burst is registered with them.
#include <string>

namespace ks {

class GameObject;
struct RaceCarStats;

class PlayerCars {
  public:
    /// One prefab per car the race can drive.
    static void registerPrefabs();
    /// The car object for one catalogue entry (what the prefab builds).
    static GameObject& build(const RaceCarStats& car);
    /// The burst a crash throws off the player car ("Particles/crashParticle").
    static GameObject& buildCrashEffect();
    /// Height above the road the crash burst leaves from: about a bumper's.
    static constexpr float crashBurstHeight = 0.7f;
};

}  // namespace ks
