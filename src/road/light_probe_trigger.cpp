/*
 * Switches cars between dark and light as their trigger boxes cross a zone, telling the boxes
 * apart by the layers looked up in start. An AI car goes dark when its front box enters and light
 * again only when its back box leaves, so it counts as dark until its tail is out. The player car
 * uses one box for both, and its crossing moves the anchor from which LevelController works out
 * the car's light level.
 */
#include "road/light_probe_trigger.h"

#include "platform/engine/log.h"
#include "race/game_controller.h"
#include "road/level_controller.h"
#include "road/race_layers.h"
#include "vehicles/ai_controller.h"
#include "vehicles/car_controller.h"

namespace ks {

namespace {

// The box must be a direct child of the car: with no parent, or a parent without an AIController,
// the crossing is logged but changes no car.
AIController* ownerCar(TriggerBox& box) {
    Transform* parent = box.transform().parent();
    return parent ? parent->gameObject().getComponent<AIController>() : nullptr;
}

void movePlayerAnchor(bool dark) {
    CarController* car = GameController::carController.get();
    LevelController* level = LevelController::instance();
    if (car && level && car->lightProbeAnchor) level->moveAnchor(*car->lightProbeAnchor, dark);
}

// The log line is built in one kept buffer: cars cross zones all race long.
void logZoneChange(const char* what, const std::string& name) {
    static std::string line;
    line.assign(what);
    line += name;
    Log::info(line);
}

}  // namespace

void LightProbeTrigger::start() {
    aiFrontLayer = RaceLayers::nameToLayer("AI_FRONT");
    aiBackLayer = RaceLayers::nameToLayer("AI_BACK");
    playerLayer = RaceLayers::nameToLayer("PLAYER");
}

void LightProbeTrigger::onTriggerEnter(TriggerBox& other) {
    const GameObject& go = other.gameObject();
    logZoneChange("Dark zone entered by ", go.name);
    if (go.layer == aiFrontLayer) {
        if (AIController* ai = ownerCar(other)) ai->enterDarkZone();
    } else if (go.layer == playerLayer) {
        movePlayerAnchor(true);
    }
}

void LightProbeTrigger::onTriggerExit(TriggerBox& other) {
    const GameObject& go = other.gameObject();
    logZoneChange("Dark zone left by ", go.name);
    if (go.layer == aiBackLayer) {
        if (AIController* ai = ownerCar(other)) ai->enterLightZone();
    } else if (go.layer == playerLayer) {
        movePlayerAnchor(false);
    }
}

}  // namespace ks
