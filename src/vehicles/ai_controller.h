#pragma once
// One traffic car: drives in its lane, keeps its distance to the car ahead, sometimes changes lane with its
// indicator on, reacts to being hit, is handed back to its pool when far from the player, tests its
// footprint against the player car after all updates and reports near passes.
#include <vector>

#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"
#include "platform/render/components.h"

namespace ks {

enum class CollisionType;
enum class AudioType;
class TrafficController;
class CarController;
class TriggerBox;

class AIController : public BehaviourOf<AIController> {
  public:
    // Set up by the traffic car's prefab.
    Transform* aiTransform = nullptr;
    float halfLength = 2.2f, halfWidth = 0.9f;
    bool canSwitchLane = true;
    AudioType hornType{};
    std::vector<MeshRenderer*> renderers;  // everything that blinks
    MeshRenderer* blinkerLeft = nullptr;
    MeshRenderer* blinkerRight = nullptr;
    MeshRenderer* stopsLeft = nullptr;
    MeshRenderer* stopsRight = nullptr;
    std::vector<Transform*> tireTransforms;
    Transform* shadowTransform = nullptr;
    Transform* lightProbeAnchor = nullptr;

    // Placement and driving.
    int currentLaneIndex = 0;
    float speed = 0;
    bool isSameDirection = true;
    bool willSwitchLane = false;
    bool didSwitchLane = false;
    bool isActive = false;
    bool isColliderEnabled = true;
    CollisionType lastCollision;
    float yRotation = 0;
    bool canGiveScore = true;
    AIController* frontCar = nullptr;

    float blinkerDuration = 0.3f;  // half period of indicators and hazard lights, seconds
    float signalsBeginTime = 0;
    float laneChangeMovementBeginTime = 0, laneChangeDuration = 3, previousLanePosition = 0;
    float currentBlinkDuration = 0, totalBlinkDuration = 0;
    float singleblinkDuration = 0.1f, invulnerableDuration = 1;
    float positionZ = 0, playerPositionZ = 0, distanceToPlayer = 0, distanceX = 0;

    TrafficController* trafficController = nullptr;
    CarController* carController = nullptr;
    Transform* playerTransform = nullptr;

    // Replayed traffic of a multiplayer race.
    int multiplayerIndex = 0, multiplayerOffset = 0;
    std::vector<int> multiplayerCrashedOffsets;
    std::vector<TriggerBox*> sensors;  // the car's trigger boxes, found once in Setup()
    float multiplayerPositionMin = 0, multiplayerPositionMax = 0, multiplayerSinOffset = 0;

    AIController();

    /// Once, when the pool is built.
    void Setup();
    /// A parked car's trigger boxes are switched off, so the trigger test never looks at them; switching
    /// them off sends their exits at once, as leaving for the pool's parking place would have next.
    void setSensorsEnabled(bool on);
    void setSameDirection(bool isSame);
    bool isCrashed() const { return isCrashed_; }
    void setCrashed(bool crashed);
    void switchStops(bool isOn);
    void switchSignals(bool isOn);

    void checkFrontCar();
    int findLaneToSwitch();
    void handleLaneChange();
    void changeLane(int newLaneIndex);
    /// Ends a lane change in progress (hit, recycled or re-placed) and switches the indicators off.
    void stopLaneChange();
    bool isChangingLane() const { return laneChangeRoutine_.isRunning(); }

    void enterDarkZone();
    void enterLightZone();

    Rect rect() const;
    /// The contact test against the player car; runs after all per-frame updates.
    void checkCollisions();

    /// Fresh state for a new placement.
    void resetForPlacement();
    void setRenderersVisible(bool visible);

    void update() override;
    void lateUpdate() override;

    /// The distance-keeping step on its own: the share of the speed gap removed for a gap `gap` to a slower
    /// front car (the whole gap at 0 or less, half at 1, nothing at 25 or more).
    static float distanceKeepingShare(float gap);

    static constexpr float minContactSpeed = 6;  // below this, only crashed cars skip the contact test
    static constexpr float nearPassSpeed = 100;
    static constexpr float nearPassMargin = 0.8f;

  private:
    Routine changeLaneMovement();
    void updateLighting();
    bool isCrashed_ = false;
    RoutineHandle laneChangeRoutine_;
    bool wheelsSpin_ = false;
    bool canFlashHazards_ = false;
};

}  // namespace ks
