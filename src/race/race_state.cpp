/*
 * Puts the static race state of several classes back to its starting values in one call, so
 * nothing left by one race reaches the next.
 */
#include "race/race_state.h"

#include "race/camera_controller.h"
#include "race/game_controller.h"
#include "race/in_game_controller.h"
#include "race/input_controller.h"
#include "race/pause_controller.h"
#include "race/race_random.h"
#include "vehicles/car_controller.h"

namespace ks {

void resetRaceClassWideState() {
    GameController::resetClassWideState();
    InputController::resetClassWideState();
    CameraController::resetClassWideState();
    InGameController::nextUIUpdate = 0;
    InGameController::isTimeAttackTimerAnimationRunning = false;
    InGameController::currentNearPassIndex = 0;
    PauseController::isOpen = false;
    CarController::recorder = nullptr;
    CarController::multiplayerSelfFinished = false;
    // Draws made before a race scene seeds the streams itself are then the same in every run.
    RaceRandom::seedAll(0);
}

}  // namespace ks
