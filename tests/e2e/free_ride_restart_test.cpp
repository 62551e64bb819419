// A free ride restarted from the pause screen with other settings: the new ride's traffic follows the new
// speed choice, not the old one.
#include <gtest/gtest.h>

#include "content/levels/level_scenes.h"
#include "platform/engine/log.h"
#include "tests/game/race/race_fixture.h"
#include "vehicles/ai_controller.h"
#include "vehicles/traffic_controller.h"

namespace ks::testing {
namespace {

TEST(FreeRide, RestartWithAnotherTrafficSpeedTakesTheNewSpeed) {
    Log::setEcho(false);
    RaceFixture race;
    LevelScenes::registerContent();
    FreeModeSettingsController::chosenSpeed = 0;
    FreeModeSettingsController::chosenDensity = 1;
    race.start(GameType::FREE_RIDE);
    TrafficController* traffic = TrafficController::instance();
    ASSERT_NE(traffic, nullptr);
    const float top = race.car()->carData().upgradedMaxSpeed;
    float lo = 0, hi = 0;
    TrafficController::speedRange(top, true, 0, lo, hi);
    EXPECT_FLOAT_EQ(traffic->minSpeed, lo);
    EXPECT_FLOAT_EQ(traffic->maxSpeed, hi);

    // Pause, restart, and answer the settings window with the fastest traffic.
    race.input()->pauseClicked();
    ASSERT_EQ(GameController::gameStatus, GameStatus::PAUSED);
    FreeModeSettingsController::chosenSpeed = 1;
    race.gc()->restartButtonClicked();
    ASSERT_TRUE(race.game().stepUntil([] { return GameController::gameStatus == GameStatus::INGAME; }, 400));
    TrafficController::speedRange(top, true, 1, lo, hi);
    EXPECT_FLOAT_EQ(traffic->minSpeed, lo);
    EXPECT_FLOAT_EQ(traffic->maxSpeed, hi);
    // And the cars placed after the restart drive at that speed.
    int placed = 0;
    Subscription watch = TrafficController::carPlaced.subscribe([&](AIController& ai) {
        if (!ai.isSameDirection) return;
        ++placed;
        EXPECT_GE(ai.speed, lo);
        EXPECT_LE(ai.speed, hi);
    });
    race.drive(4.0);
    EXPECT_GT(placed, 0);
}

}  // namespace
}  // namespace ks::testing
