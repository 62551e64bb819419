// The race's class-wide state: one struct per class with its starting values, and one reset that puts every
// piece back, whatever an earlier race left in it.
#include "race/race_state.h"

#include <gtest/gtest.h>

#include "race/camera_controller.h"
#include "race/game_controller.h"
#include "race/in_game_controller.h"
#include "race/input_controller.h"
#include "race/pause_controller.h"
#include "race/race_random.h"

namespace ks {
namespace {

// Checks that the race's static state can be put back to its starting values in one call, and that
// the static names and the state structs share the same storage. The first test dirties fields of
// several controllers and a random stream, resets, and compares them with a fresh struct or known
// values. The statics outlive a test, so the second test resets them again when it is done.
TEST(RaceState, OneResetPutsBackWhatAnEarlierRaceLeft) {
    // What a time-attack race that ended in a crash leaves behind.
    GameController::gameStatus = GameStatus::GAMEOVER;
    GameController::selfScore = 1234;
    GameController::timeAttackLeftTime = 3;
    GameController::nitroTimeLeft = 0;
    GameController::selfScoreMultiplier = 6;
    GameController::isTimeWarningOn = true;
    GameController::multiplayerDataCar = {1, 2, 3};
    InputController::isGasPressed = true;
    InputController::steeringAngle = -0.7f;
    CameraController::cameraFarLimit = 4200;
    InGameController::isTimeAttackTimerAnimationRunning = true;
    PauseController::isOpen = true;
    RaceRandom::seedAll(0);
    // The state is saved right after seeding and the stream is then moved on by one draw, so the
    // comparison at the end holds only if the reset rewinds the stream to where seed 0 starts it.
    const RandomStream::State freshTraffic = RaceRandom::traffic.state();
    RaceRandom::traffic.next();

    resetRaceClassWideState();

    const GameControllerState fresh;
    EXPECT_EQ(GameController::gameStatus, fresh.gameStatus);
    EXPECT_EQ(GameController::selfScore, 0);
    EXPECT_EQ(GameController::timeAttackLeftTime, 60);
    EXPECT_EQ(GameController::nitroTimeLeft, fresh.nitroTimeLeft);
    EXPECT_EQ(GameController::selfScoreMultiplier, 1);
    EXPECT_FALSE(GameController::isTimeWarningOn);
    EXPECT_TRUE(GameController::multiplayerDataCar.empty());
    EXPECT_FALSE(InputController::isGasPressed);
    EXPECT_EQ(InputController::steeringAngle, 0);
    EXPECT_EQ(CameraController::cameraFarLimit, CameraController::farLimitOffset);
    EXPECT_FALSE(InGameController::isTimeAttackTimerAnimationRunning);
    EXPECT_FALSE(PauseController::isOpen);
    EXPECT_EQ(RaceRandom::traffic.state(), freshTraffic);
}

TEST(RaceState, EachNameIsTheFieldOfTheClassState) {
    GameController::selfScore = 42;
    EXPECT_EQ(GameController::state.selfScore, 42);
    // Goes the opposite way to the score check above: written through the struct, read back
    // through the class.
    GameController::state.finalNearPassCount = 7;
    EXPECT_EQ(GameController::getFinalNearPass(), 7);
    InputController::state.isBrakePressed = true;
    EXPECT_TRUE(InputController::isBrakePressed);
    resetRaceClassWideState();
}

}  // namespace
}  // namespace ks
