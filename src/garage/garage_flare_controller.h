#pragma once
// Glows on the garage car's lights: a small bright flare and a wider soft glow in front of every head and
// tail light, turned to the camera and brightest when the camera looks into the light, so the car on the
// stand reads as switched on. Only the garage's car has them: in a race scene the controller removes itself.
#include <vector>

#include "platform/engine/object.h"
#include "platform/render/material.h"

namespace ks {

class CarController;
class MeshRenderer;

class GarageFlareController : public BehaviourOf<GarageFlareController> {
  public:
    struct Flare {
        Transform* container = nullptr;  // the light point; its forward is where the light shines
        bool isRed = false;              // a tail light
        float flareScale = 0.35f, flareAngle = 80, volumeAngle = 90, volumeScale = 0.5f;
        Transform* flare = nullptr;
        Transform* volume = nullptr;
        MaterialPtr flareMaterial, volumeMaterial;
    };
    std::vector<Flare> flares;

    /// Light points at the car's head and tail lights.
    void addLightsOf(CarController& car);

    void onEnable() override;
    void onDisable() override;
    void lateUpdate() override;

  private:
    void place(Flare& f, Transform& camera);
};

}  // namespace ks
