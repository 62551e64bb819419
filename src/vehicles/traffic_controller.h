#pragma once
// The traffic of a single-player race: a pool of traffic cars placed 170 to 185 units ahead of the player
// car, at most one every 0.4 s and never more than a cap that grows in waves, each with room to brake.
// The traffic cars ask it about the cars around them. Built from the resource "General/TrafficControllerLow".
#include <array>
#include <vector>

#include "platform/engine/event.h"
#include "platform/engine/object.h"
#include "platform/engine/ref.h"
#include "platform/engine/routine.h"

namespace ks {

class AIController;
class CarController;

class TrafficController : public BehaviourOf<TrafficController> {
  public:
    static TrafficController* instance();
    /// The resource the race controller creates for a single-player race.
    static constexpr const char* resourcePath = "General/TrafficControllerLow";

    std::vector<AIController*> activeAI;  // on the road, in order of placement
    std::vector<AIController*> usableAI;  // the pool, in the order cars became free
    std::array<float, 4> lanePositions{-5.03f, -1.7f, 1.7f, 5.03f};  // lane 0 leftmost
    int maxAICount = 5;
    float nextAISpawnTime = 0;
    float AISpawnInterval = 0.4f;
    float minSpawnDistance = 170, maxSpawnDistance = 185;
    float minSpeed = 0, maxSpeed = 0;
    CarController* carController = nullptr;

    static constexpr int startAICount = 5;
    static constexpr int densityWaveTop = 14;  // the step that would reach 15 falls back to 6
    static constexpr int densityWaveRestart = 6;
    static constexpr float densityWaveSeconds = 25;  // game time between steps
    static constexpr float roomMargin = 15;          // bumper to bumper, units
    static constexpr float oncomingMinSpeed = 25, oncomingMaxSpeed = 33;

    /// Speed range of new traffic for a player car of upgraded top speed `maxSpeed` (game type and free-ride
    /// speed choice as the race controller holds them).
    static void speedRange(float upgradedMaxSpeed, bool freeRide, float freeModeSpeed, float& lo, float& hi);
    /// Free-ride cap for a density choice from 0 to 1.
    static int freeRideCap(float density);

    void onEnable() override;
    void update() override;

    /// Re-empties the road; the speed range of new traffic follows the current free-ride speed choice.
    void resetTraffic();
    void refreshSpeedRange();
    Routine increaseMaxAICount();
    void placeCar(AIController& ai, int laneIndex, float speed, float distance);
    void resetAI(AIController& ai);
    virtual void makeReusable(AIController& ai);
    bool isPositionSuitable(int laneIndex, float positionZ, const AIController& ai) const;
    AIController* getNextCar(const AIController& thisCar) const;
    AIController* getAICarInArea(int laneIndex, float firstCarZ, float frontLength, float halfLength,
                                 float begin, float end) const;

    /// One placement attempt, as the per-frame step makes it (draws lane, pool index, distance, then speed).
    void trySpawn();
    bool isSetUp() const { return setUp_; }

    /// Raised for every placement (the event log of golden runs listens).
    static inline Event<AIController&> carPlaced;

  private:
    static inline Ref<TrafficController> instance_;
    void setUp();
    bool setUp_ = false;
    RoutineHandle densityRoutine_;
};

}  // namespace ks
