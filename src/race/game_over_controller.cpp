#include "race/game_over_controller.h"

#include "platform/engine/format.h"
#include "platform/engine/scene.h"
#include "race/game_controller.h"
#include "race/input_controller.h"
#include "race/race_data.h"

namespace ks {

GameOverController* GameOverController::instance() { return cachedInstance<GameOverController>(instance_); }

void GameOverController::displayGameOverScreen() {
    ++timesShown;
    wrongLaneRowVisible = RaceData::laneType() != LaneType::FOURLANES;
    scorePointsLabel = formatN0(GameController::finalScore);
    distancePointsLabel = format0_0(GameController::finalDistance) + " KM";
    nearpassPointsLabel = format0(GameController::finalNearPassCount);
    highspeedPointsLabel = GameController::getFinalHighSpeed() + " seconds";
    wronglanePointsLabel = GameController::getFinalWrongLane() + " seconds";
    scoreCoins = GameController::getFinalScoreCoins();
    distanceCoins = GameController::getFinalDistanceCoins();
    nearpassCoins = GameController::getFinalNearPassCoins();
    highspeedCoins = GameController::getFinalHighSpeedCoins();
    wronglaneCoins = GameController::getFinalWrongLaneCoins();
    totalCoins = GameController::getFinalTotalCoins();
    isOpen = true;
}

void GameOverController::restartButtonClicked() { InputController::restartPressed.raise(); }
void GameOverController::homeButtonClicked() { InputController::homePressed.raise(); }

}  // namespace ks
