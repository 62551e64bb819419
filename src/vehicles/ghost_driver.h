#pragma once
// The seam through which a ghost car follows a recorded run. The player car never has one; the multiplayer
// replay gives each opponent car its driver when it creates the car.
namespace ks {

class CarController;

class GhostDriver {
  public:
    virtual ~GhostDriver() = default;
    /// One frame of the recorded run: position, speed, rotation, brake-light look, shadow, tires, opacity and
    /// the opponent's score.
    virtual void follow(CarController& car, float dt) = 0;
};

}  // namespace ks
