// Sections: set-up and speed range · density waves · placement · pool · queries
#include "vehicles/traffic_controller.h"

#include <algorithm>

#include "data/enums.h"
#include "platform/engine/math.h"
#include "platform/engine/random.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "race/game_controller.h"
#include "race/race_data.h"
#include "race/race_random.h"
#include "vehicles/ai_controller.h"
#include "vehicles/car_controller.h"

namespace ks {

namespace {
constexpr float parkedZ = -200;  // pooled cars wait here, behind the start
constexpr float nextCarHorizon = 10000;
constexpr int switchLaneOneIn = 7;  // one placement in seven plans a lane change
}  // namespace

TrafficController* TrafficController::instance() { return cachedInstance<TrafficController>(instance_); }

// ---- set-up and speed range
// --------------------------------------------------------------------------------

void TrafficController::speedRange(float m, bool freeRide, float s, float& lo, float& hi) {
    // For a top speed of 200 and a free-ride choice of 0.5, top is 200 * 0.8 = 160 and the range
    // 110 to 150. In the other game types the same car gives 50 to 90.
    if (freeRide) {
        float top = m * (0.4f * s + 0.6f);
        lo = top - 50;
        hi = top - 10;
    } else {
        lo = m / 5 + 10;
        hi = m / 5 + 50;
    }
}

int TrafficController::freeRideCap(float density) {
    // A tie goes to the even number: 0.25 gives 3.5 and a cap of 4, while 0.75 gives 10.5 and a
    // cap of 10.
    return roundHalfEvenToInt(clamp01(density) * densityWaveTop);
}

void TrafficController::onEnable() {
    // Enabling the object again must not start a second density routine or rebuild the pool while
    // cars are on the road.
    if (!setUp_) setUp();
}

void TrafficController::setUp() {
    setUp_ = true;
    carController = GameController::carController.get();
    const bool freeRide = RaceData::gameType() == GameType::FREE_RIDE;
    // A free ride gets no waves, and resetTraffic leaves its cap alone too, so a cap chosen for it
    // stays in force.
    if (!freeRide) densityRoutine_ = startRoutine(increaseMaxAICount());
    usableAI.clear();
    for (Transform* child : transform().children()) {
        auto* ai = child->gameObject().getComponent<AIController>();
        if (!ai) continue;
        usableAI.push_back(ai);
        // The back pointer is set before Setup() runs, so the car can already reach its controller
        // there.
        ai->trafficController = this;
        ai->Setup();
        ai->transform().setPosition({0, 0, parkedZ});
        ai->setRenderersVisible(false);
        ai->setSensorsEnabled(false);
    }
    resetTraffic();
}

void TrafficController::refreshSpeedRange() {
    const bool freeRide = RaceData::gameType() == GameType::FREE_RIDE;
    float m = carController ? carController->carData().upgradedMaxSpeed : 200;
    GameController* gc = GameController::instance();
    speedRange(m, freeRide, gc ? gc->freeModeSpeed : 0, minSpeed, maxSpeed);
}

// ---- density waves
// -----------------------------------------------------------------------------------------

Routine TrafficController::increaseMaxAICount() {
    // The wait comes first, so the starting cap of 5 holds for 25 s. It then climbs by one per
    // step to 14 after 225 s, drops to 6 after 250 s and climbs again. A drop removes no cars:
    // update() just places none until enough have left.
    co_await WaitForSeconds{densityWaveSeconds};
    for (;;) {
        maxAICount = maxAICount + 1 > densityWaveTop ? densityWaveRestart : maxAICount + 1;
        co_await WaitForSeconds{densityWaveSeconds};
    }
}

// Returns the active cars to the pool, last placed first. The loop ends because makeReusable takes
// the car out of activeAI; an override has to do that as well, or it would run for ever.
void TrafficController::resetTraffic() {
    while (!activeAI.empty()) makeReusable(*activeAI.back());
    nextAISpawnTime = 0;
    if (RaceData::gameType() != GameType::FREE_RIDE) maxAICount = startAICount;
    // A free ride restarted with another traffic speed gets traffic of that speed.
    refreshSpeedRange();
}

// ---- placement
// ---------------------------------------------------------------------------------------------

void TrafficController::update() {
    if (GameController::gameStatus != GameStatus::INGAME) return;
    if (static_cast<int>(activeAI.size()) >= maxAICount || !(Time::time() > nextAISpawnTime)) return;
    trySpawn();
}

void TrafficController::trySpawn() {
    // A blocked placement has drawn its lane, car and distance all the same: it draws again on a later frame.
    RandomStream& draws = RaceRandom::traffic;
    int lane = draws.range(0, 4);
    int index = draws.range(0, static_cast<int>(usableAI.size()));
    float distance = draws.range(minSpawnDistance, maxSpawnDistance);
    // This check follows the three draws on purpose: an empty pool uses up as many numbers as a
    // blocked placement. Moving it up would shift the later draws of the traffic stream.
    if (usableAI.empty() || !carController) return;
    AIController& ai = *usableAI[index];
    float z = carController->transform().position().z + distance;
    if (!isPositionSuitable(lane, z, ai)) return;
    // The timer moves on only when a place was found, so a blocked attempt is repeated on the next
    // frame instead of 0.4 s later.
    nextAISpawnTime = Time::time() + AISpawnInterval;
    float speed = draws.range(minSpeed, maxSpeed);
    placeCar(ai, lane, speed, distance);
}

// Moves a pooled car onto the road. The car must be in usableAI, since the result of the search
// goes straight to erase.
void TrafficController::placeCar(AIController& ai, int laneIndex, float speed, float distance) {
    usableAI.erase(std::find(usableAI.begin(), usableAI.end(), &ai));
    activeAI.push_back(&ai);
    ai.currentLaneIndex = laneIndex;
    float playerZ = carController ? carController->transform().position().z : 0;
    ai.transform().setPosition({lanePositions[laneIndex], 0, playerZ + distance});
    // On a two-lane road lanes 0 and 1 are oncoming; with any other lane type all four lanes run
    // the player's way. Oncoming cars plan no lane change and have their speed forced into 25 to
    // 33, so a drawn 60 becomes 33.
    if (laneIndex > 1 || RaceData::laneType() != LaneType::TWOLANES) {
        ai.speed = speed;
        ai.setSameDirection(true);
        // The draw is made only for a car that can switch lanes, so the number of values taken
        // from the stream depends on which car was picked.
        ai.willSwitchLane = ai.canSwitchLane && RaceRandom::traffic.range(0, switchLaneOneIn) == 0;
    } else {
        ai.willSwitchLane = false;
        ai.setSameDirection(false);
        ai.speed = clamp(speed, oncomingMinSpeed, oncomingMaxSpeed);
    }
    // Lane, position, speed and direction are set before the reset, and the event comes last, so
    // listeners see a car that is fully placed and active.
    resetAI(ai);
    ai.isActive = true;
    ai.setSensorsEnabled(true);
    carPlaced.raise(ai);
}

void TrafficController::resetAI(AIController& ai) { ai.resetForPlacement(); }

// ---- pool
// --------------------------------------------------------------------------------------------------

void TrafficController::makeReusable(AIController& ai) {
    ai.stopLaneChange();
    ai.transform().setPosition({0, 0, parkedZ});
    ai.setRenderersVisible(false);
    ai.setSensorsEnabled(false);
    ai.isActive = false;
    // A car found in neither list still joins the pool, while one already pooled is not added
    // twice; a duplicate could be placed on the road a second time while still active.
    auto it = std::find(activeAI.begin(), activeAI.end(), &ai);
    if (it != activeAI.end())
        activeAI.erase(it);
    else if (std::find(usableAI.begin(), usableAI.end(), &ai) != usableAI.end())
        return;  // already pooled
    usableAI.push_back(&ai);
}

// ---- queries
// -----------------------------------------------------------------------------------------------

bool TrafficController::isPositionSuitable(int laneIndex, float z, const AIController& ai) const {
    float lo = z - ai.halfLength - roomMargin, hi = z + ai.halfLength + roomMargin;
    for (const AIController* other : activeAI) {
        if (other->currentLaneIndex != laneIndex) continue;
        float oz = other->transform().position().z;
        // Touching the margin counts as too close: two cars of half length 2 need 19 + 1 units between
        // centres.
        if (oz + other->halfLength >= lo && oz - other->halfLength <= hi) return false;
    }
    return true;
}

// Finds the nearest active car ahead in the same lane, measured between centres. For an oncoming
// car ahead means a smaller z, so the sign is turned: from z 100, a car at 60 is 40 ahead. Cars at
// exactly the same z are not counted, and the result is null when none is nearer than 10000.
AIController* TrafficController::getNextCar(const AIController& thisCar) const {
    float z = thisCar.transform().position().z;
    AIController* best = nullptr;
    float bestDistance = nextCarHorizon;
    for (AIController* other : activeAI) {
        if (other == &thisCar || other->currentLaneIndex != thisCar.currentLaneIndex) continue;
        float d = other->transform().position().z - z;
        if (!thisCar.isSameDirection) d = -d;
        if (d > 0 && d < bestDistance) {
            bestDistance = d;
            best = other;
        }
    }
    return best;
}

// Returns the car with the rearmost tail among those in the lane that overlap the area, even by a
// touch. A `begin` of 0 or more counts from the first car's front, a negative one from its rear.
// For a car at 100 with both lengths 2, begin -5 and end 10 span 93 to 112; begin 0 would start at
// 102.
AIController* TrafficController::getAICarInArea(int laneIndex, float firstCarZ, float frontLength,
                                                float halfLength, float begin, float end) const {
    float start = begin >= 0 ? firstCarZ + frontLength + begin : firstCarZ - halfLength + begin;
    float stop = firstCarZ + frontLength + end;
    AIController* best = nullptr;
    float bestRear = 0;
    for (AIController* other : activeAI) {
        if (other->currentLaneIndex != laneIndex) continue;
        float oz = other->transform().position().z;
        float front = oz + other->halfLength, rear = oz - other->halfLength;
        if (front >= start && rear <= stop && (!best || rear < bestRear)) {
            best = other;
            bestRear = rear;
        }
    }
    if (best && bestRear < 0) return nullptr;
    return best;
}

}  // namespace ks
