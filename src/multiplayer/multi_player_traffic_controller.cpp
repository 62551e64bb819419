/*
 * Creates the cars, lays them out from a seed and moves them by setting positions from the race
 * clock. create makes the cars and calls layOut once; after the component is enabled, update
 * passes the clock and the player's z to placeCars. There the layout gives each car a position and
 * an offset, the number of its current repetition. A change of that offset is what brings a
 * crashed car back into the pattern.
 */
#include "multiplayer/multi_player_traffic_controller.h"

#include <algorithm>

#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "race/game_controller.h"
#include "vehicles/ai_controller.h"
#include "vehicles/car_controller.h"

namespace ks {

const std::vector<std::string>& MultiPlayerTrafficController::templateModels() {
    // Sixteen cars: enough for a car every few lengths in each lane around the player. Changing this list
    // changes every game's traffic, so runs recorded before would no longer match theirs.
    static const std::vector<std::string> models{
        "sedan", "hatchback", "van", "sedan", "truck",     "hatchback", "sedan", "bus",
        "sedan", "hatchback", "van", "sedan", "hatchback", "truck",     "sedan", "hatchback"};
    return models;
}

// A model that cannot be made is logged and left out, so aiControllers holds no null pointer for
// layOut to follow.
MultiPlayerTrafficController* MultiPlayerTrafficController::create(int32_t seed) {
    GameObject& root = GameObject::create("MultiPlayerTraffic");
    auto& traffic = root.addComponent<MultiPlayerTrafficController>();
    traffic.setEnabled(false);
    for (const std::string& model : templateModels()) {
        GameObject* car = Resources::instantiate("Traffic/" + model);
        AIController* ai = car ? car->getComponent<AIController>() : nullptr;
        if (!ai) {
            Log::error("Multiplayer traffic has no car \"" + model + "\"");
            if (car) GameObject::destroy(*car);
            continue;
        }
        car->transform().setParent(&root.transform(), false);
        traffic.aiControllers.push_back(ai);
    }
    traffic.layOut(seed);
    return &traffic;
}

// Index i joins the car in aiControllers, its entry in layout.cars and its multiplayerIndex, so
// the half lengths are gathered in that same order.
void MultiPlayerTrafficController::layOut(int32_t seed) {
    std::vector<float> halfLengths;
    halfLengths.reserve(aiControllers.size());
    for (AIController* ai : aiControllers) halfLengths.push_back(ai->halfLength);
    layout = MultiPlayerTrafficLayout::make(seed, halfLengths);
    carController = GameController::carController.get();
    activeAI.clear();
    usableAI.clear();
    for (size_t i = 0; i < aiControllers.size(); ++i) {
        AIController& ai = *aiControllers[i];
        ai.gameObject().setActive(true);
        ai.currentLaneIndex = layout.cars[i].lane;
        ai.trafficController = this;
        ai.multiplayerIndex = static_cast<int>(i);
        ai.Setup();
        ai.setSameDirection(true);
        ai.resetForPlacement();
        ai.isActive = true;
        ai.multiplayerSinOffset = layout.cars[i].sinOffset;
        ai.multiplayerPositionMin = layout.cars[i].positionMin;
        ai.multiplayerPositionMax = layout.cars[i].positionMax;
        ai.multiplayerCrashedOffsets.clear();
        ai.speed = 0;
        // Parked behind the start until the first placement.
        ai.transform().setPosition({0, 0, -200});
        activeAI.push_back(&ai);
    }
}

void MultiPlayerTrafficController::onEnable() {
    // The pattern was laid out at creation; the single-player spawner's set-up must not run.
    carController = GameController::carController.get();
}

void MultiPlayerTrafficController::update() {
    CarController* car = GameController::carController.get();
    // Without a player car the traffic is placed for a player at z = 0.
    placeCars(GameController::multiplayerGameTime(), car ? car->transform().position().z : 0);
}

void MultiPlayerTrafficController::placeCars(float t, float playerZ) {
    for (size_t i = 0; i < aiControllers.size(); ++i) {
        AIController& ai = *aiControllers[i];
        const auto p = layout.place(i, t, playerZ);
        if (!p) continue;
        const int previous = ai.multiplayerOffset;
        // Stored before the crash test, so the next frame compares with the current repetition
        // even when the car is not placed.
        ai.multiplayerOffset = p->offset;
        const auto& crashed = ai.multiplayerCrashedOffsets;
        // With 3 in the list the car is left to itself while its offset is 3. At offset 4 it is
        // made reusable if crashed, and placed again.
        if (std::find(crashed.begin(), crashed.end(), p->offset) != crashed.end()) continue;
        if (p->offset != previous) {
            if (ai.isCrashed())
                makeReusable(ai);
            else
                ai.canGiveScore = true;
        }
        ai.transform().setPosition({p->x, 0, p->z});
        // Speed has to be derived because the cars are set down, not driven. The first call has no
        // earlier clock to measure from, so it leaves the 0 from layOut.
        if (placedOnce_) ai.speed = layout.speedBetween(i, lastClock_, t, ai.speed);
    }
    // Set after the loop, since the speed of each car placed needs the previous clock.
    lastClock_ = t;
    placedOnce_ = true;
}

// Undoes what a crash can leave on a car: its tilt, blinking, collider state and lights. Offsets
// left in the list would keep placeCars from placing the car whenever they came up again.
void MultiPlayerTrafficController::makeReusable(AIController& ai) {
    ai.setCrashed(false);
    ai.multiplayerCrashedOffsets.clear();
    ai.isColliderEnabled = true;
    ai.yRotation = 0;
    ai.currentBlinkDuration = ai.totalBlinkDuration = 0;
    ai.canGiveScore = true;
    ai.transform().setRotation(quatIdentity());
    ai.setRenderersVisible(true);
    ai.switchStops(false);
    ai.switchSignals(false);
}

}  // namespace ks
