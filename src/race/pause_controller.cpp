#include "race/pause_controller.h"

#include "platform/engine/format.h"
#include "platform/engine/scene.h"
#include "race/game_controller.h"
#include "race/race_data.h"

namespace ks {

PauseController* PauseController::instance() { return cachedInstance<PauseController>(instance_); }

void PauseController::display() {
    isOpen = true;
    wrongLaneRowVisible = RaceData::laneType() == LaneType::TWOLANES;
    scorePointsLabel = formatN0(GameController::finalScore);
    distancePointsLabel = format0_0(GameController::finalDistance) + " KM";
    nearpassPointsLabel = format0(GameController::finalNearPassCount);
    highspeedPointsLabel = GameController::getFinalHighSpeed() + " seconds";
    wronglanePointsLabel = GameController::getFinalWrongLane() + " seconds";
    gameObject().setActive(true);
}

}  // namespace ks
