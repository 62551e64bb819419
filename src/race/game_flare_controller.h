#pragma once
// The glow of the player car's brake lights: one flare sprite at each brake light, shown while the lights
// are on and turned to face the viewer every frame.
#include <vector>

#include "platform/engine/object.h"
#include "platform/engine/ref.h"

namespace ks {

class Camera;
class CarController;
class MeshRenderer;

struct GameStopFlare {
    Transform* container = nullptr;  // the anchor at one brake light
    GameObject* flare = nullptr;
    MeshRenderer* renderer = nullptr;
};

class GameFlareController : public BehaviourOf<GameFlareController> {
  public:
    static constexpr float towardCamera =
        0.45f;  // units from the light toward the viewer, so the glow sits in front
    static constexpr float flareSize = 1.3f;

    std::vector<GameStopFlare> flares;
    bool isOn = false;

    /// One flare per brake light of the car, hidden until the lights come on.
    void prepare(CarController& car);
    void toggle(bool on);

    /// The car's flares, added to it the first time it is asked for.
    static GameFlareController& attachTo(CarController& car);

    void update() override;
    void lateUpdate() override;

  private:
    Ref<CarController> car_;
    Ref<Camera> camera_;  // found once: the race keeps its one main camera
};

}  // namespace ks
