#pragma once
// A drivable car: the player car of a race, driven every frame from the race input and its catalogue stats,
// and the ghost car of a multiplayer race, which follows a recorded run. Contacts with traffic and the
// blinking live in CarContacts; the looks (paint, plates, exhaust, skids) and the engine sound are driven
// from here through small hooks.
//
// Sections of car_controller.cpp: creation, preparation, per-frame player update, gears and revs, road
// bounds, reset and realign, ghost seam.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/enums.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"
#include "race/race_data.h"
#include "vehicles/ghost_driver.h"

namespace ks {

class MeshRenderer;
class CarController;

class CarController : public BehaviourOf<CarController> {
  public:
    // ---- creation ----
    /// The player car from the resource "Cars/" + model, prepared for the race; nullptr for an unknown model.
    static CarController* InstantiatePlayer(const std::string& model);
    /// The ghost car of a multiplayer race (colour, decal and tire indices into the catalogue entry's lists).
    static CarController* InstantiateOpponent(const std::string& model, int colorID, int decalID, int tireID,
                                              const std::string& plate);

    // ---- set by the car's prefab ----
    std::string model;
    Transform* shadowGameTransform = nullptr;
    Transform* shadowGarageTransform = nullptr;
    Transform* lightProbeAnchor = nullptr;
    MeshRenderer* plateRenderer = nullptr;
    std::vector<MeshRenderer*> brakeLightRenderers;  // "stop_left", "stop_right", "stop_middle"
    std::array<Transform*, 4> tireTransforms{};      // front left, front right, back left, back right
    float tireRadius = 0.33f;
    std::vector<MeshRenderer*> exhaustRenderers;  // the flames shown while nitro burns
    MeshRenderer* bodyRenderer = nullptr;         // the painted body (paint and decal)

    // ---- looks (car_looks.cpp): the same calls dress the garage car and the race cars ----
    /// Paint; in a race adjusted to the level's light.
    void setColor(Color color);
    /// A decal design by its folder; "0" is the bare paint.
    void setDecal(const std::string& folder);
    /// The rim design by its folder on all four wheel anchors (the plain wheel at low quality in a race).
    void setTires(const std::string& folder);
    /// Stores the plate text for this model (player cars only) and draws it.
    void setPlate(const std::string& newPlate);
    /// Draws a plate text without storing it (the ghost's plate).
    void showPlate(const std::string& text);
    /// Dresses the car with the catalogue choices at these indexes of its lists (a bad index reads as 0).
    void dress(int colorIndex, int decalIndex, int tireIndex);
    Color paintColor() const;
    std::string decalFolder() const { return decalFolder_; }
    std::string tireFolder() const { return tireFolder_; }
    /// The wheel models placed on the anchors by the last setTires.
    std::array<Transform*, 4> tires{};

    // ---- driving state ----
    CarType carType = CarType::PLAYER;
    float currentSpeed = 25;
    float baseSpeed = 25;
    float speedFactor = 0.52f;  // world units per second per speed unit
    int currentGear = 1;
    bool isChangingGear = false;
    float currentRPM = 0;
    float maxRPM = 3000;
    static constexpr std::array<float, 8> speedAtGears{0, 25, 50, 75, 102, 130, 150, 175};
    float currentStrafeSpeed = 0;
    float steeringAngle = 0;
    float xRotationSpeed = 0;
    float xRotationFactor = 3.15f;
    float yRotationConstant = 3, yRotationFactor = 0.035f;
    float zRotationConstant = 4, zRotationFactor = 0.05f;
    float zRotationCameraMultiplier = 1;
    float yanaYatmaSmooth = 10;  // per second
    Quat targetRotation{1, 0, 0, 0};
    Vec3 velocity{0, 0, 0};
    float roadWidth = 7;
    float availableRoadWidth = 7;
    bool canHitRoadSide = true;
    float halfWidth = 0.9f, halfLength = 2.1f;
    bool hasExtraLife = false;
    float totalGasDuration = 0, maxGasDuration = 0;
    CarStatus carStatus = CarStatus::NORMAL;
    bool inGame = false;
    float shadowXOffset = 0;
    float lastPositionSend = 0;
    bool brakeLightsOn = false;
    bool exhaustOn = false;

    // ---- blinking (CarContacts) ----
    std::vector<MeshRenderer*> renderers;
    float currentBlinkDuration = 0, totalBlinkDuration = 0;
    float singleblinkDuration = 0.1f, invulnerableDuration = 1;

    /// The car's own transform, remembered when it is prepared.
    Transform* carTransform = nullptr;
    /// The ghost car's replay; empty for the player car.
    std::shared_ptr<GhostDriver> ghostDriver;

    // ---- catalogue ----
    /// The catalogue entry of `model`, read on first use and kept; upgrades are frozen for this car object.
    const RaceCarStats& cachedCarData();
    const RaceCarStats& carData() { return cachedCarData(); }

    // ---- race ----
    void prepareForGame();
    void resetCar();
    void realignCar();
    void realignPosition();
    void resetPosition();
    /// Where a start or a realignment puts the car across the road.
    float startX() const;
    static constexpr float sameDirectionInnerLaneX = 1.7f;  // when the race has no traffic controller
    void stopCar() { currentSpeed = 0; }
    Vec3 getPosition() const;
    float getDistance() const;  // km
    Rect rect() const;
    float rpmForSpeed() const;
    Routine changeGear(float newRPM);
    void checkRoadCollission();
    void hitRoadSide();
    void ExtraTimeColliderEnter();
    void ExtraTimeColliderExit();
    void setBrakeLights(bool on);
    void turnExhaustOn();
    void turnExhaustOff();
    void playMuzzle();
    /// Every renderer shown again (the end of a blink, a reset).
    void showAllRenderers();
    /// Samples written for the multiplayer recording; the recorder plugs in here.
    void recordData();

    /// The player-car update of one frame with frame time dt (engine update calls it with Time::deltaTime).
    void playerUpdate(float dt);
    void ghostUpdate(float dt);

    void update() override;

    /// Times playMuzzle ran (the exhaust flash has no look yet; tests and the sound read it).
    int muzzleCount = 0;
    /// Road-side hits so far (camera shake and sound hook onto hitRoadSide).
    int roadSideHits = 0;

    /// The multiplayer recorder: one sample of the player car's run (called every frame; it keeps its own
    /// 0.1 s rhythm).
    static inline std::function<void(CarController&)> recorder;
    /// Set by the multiplayer client once the player's car has passed the target distance.
    static inline bool multiplayerSelfFinished = false;

  private:
    void applyGearTable();
    std::string decalFolder_ = "0", tireFolder_;
    class CarSkids* skids_ = nullptr;  // the player car's tyre marks and smoke
    void refreshStrafeSpeed();
    std::shared_ptr<const RaceCarStats> cached_;
    RoutineHandle gearRoutine_;
};

}  // namespace ks
