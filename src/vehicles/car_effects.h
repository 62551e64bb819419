#pragma once
// The player car's light effects in a race: an exhaust flash from every pipe when a gear change backfires
// (above the lowest quality), and the headlights' beams on the road ahead inside the dark zones.
#include <vector>

#include "platform/engine/event.h"
#include "platform/engine/object.h"

namespace ks {

class CarController;
class MeshRenderer;
class ParticleSystem;

class CarEffects : public BehaviourOf<CarEffects> {
  public:
    /// Below this light level (1 is daylight) the beams show.
    static constexpr float darkEnough = 0.8f;

    std::vector<ParticleSystem*> muzzles;  // one per exhaust pipe
    MeshRenderer* beams = nullptr;
    int flashes = 0;

    void prepare(CarController& car);
    void playMuzzle();

    void onEnable() override;
    void onDisable() override;
    void lateUpdate() override;

  private:
    CarController* car_ = nullptr;
    Subscriptions subscriptions_;
};

}  // namespace ks
