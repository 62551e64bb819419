// The free-ride settings window: it opens a frame after the ride is ready with the stored settings, its
// sliders set the traffic, and closing it stores them and starts the ride.
#include <gtest/gtest.h>

#include "content/cars/traffic_vehicles.h"
#include "race/race_launch.h"
#include "tests/game/race/race_screens_fixture.h"
#include "vehicles/traffic_controller.h"

namespace ks::testing {
namespace {

// Takes two stored values through the window and back out. They differ from each other and from
// the new density, so a mix-up of the two sliders, or a value that was not written back, shows in
// the checks.
TEST(FreeModeSettings, OpensWithTheStoredSettingsAndClosingStartsTheRide) {
    ScreensFixture f;
    TrafficVehicles::registerPrefabs();
    // The window has to stay open here until the close button is pressed, because the test looks
    // at it and moves a slider first.
    FreeModeSettingsController::answerAtOnce = false;
    DataController::instance().setFreeModeDensity(0.25f);
    DataController::instance().setFreeModeSpeed(0.75f);
    f.race().load(GameType::FREE_RIDE);
    FreeModeSettingsController* settings = FreeModeSettingsController::instance();
    EXPECT_FLOAT_EQ(Time::timeScale(), 0) << "the ride waits frozen behind its settings";
    f.game().step();
    ASSERT_TRUE(f.showing("closeButton"));
    EXPECT_FLOAT_EQ(f.canvas().findAs<Slider>("densitySlider")->value(), 0.25f);
    EXPECT_FLOAT_EQ(f.canvas().findAs<Slider>("speedSlider")->value(), 0.75f);
    EXPECT_EQ(f.text("densitySliderValue")->text, "25 %");

    f.canvas().findAs<Slider>("densitySlider")->setValue(0.5f);
    // Moving the slider reaches the controller's own value at once; the stored setting and the
    // race's copy are checked after the close.
    EXPECT_FLOAT_EQ(settings->density, 0.5f);
    f.game().stepSeconds(1.0);
    EXPECT_NE(GameController::gameStatus, GameStatus::INGAME) << "nothing starts before the window closes";
    f.press("closeButton");
    EXPECT_FALSE(f.showing("freeModeSettings"));
    EXPECT_FLOAT_EQ(DataController::instance().freeModeDensity(), 0.5f);
    // The speed slider was not touched, so closing must write back the 0.75 it was opened with.
    EXPECT_FLOAT_EQ(DataController::instance().freeModeSpeed(), 0.75f);
    EXPECT_FLOAT_EQ(f.race().gc()->freeModeDensity, 0.5f);
    EXPECT_FLOAT_EQ(f.race().gc()->freeModeSpeed, 0.75f);
    ASSERT_NE(f.race().gc()->trafficController, nullptr);
    // Half density gives 7 cars, which fits a full density of 14: 14 x 0.5 = 7.
    EXPECT_EQ(f.race().gc()->trafficController->maxAICount, 7);
    ASSERT_TRUE(f.game().stepUntil([] { return GameController::gameStatus == GameStatus::INGAME; }, 200));
}

// Starts through RaceLaunch instead of the fixture's load. Nobody presses the close button here,
// so reaching INGAME within the bound already shows that the ride did not wait for its settings.
TEST(FreeModeSettings, SettingsFromTheCommandLineSkipTheWindow) {
    ScreensFixture f;
    TrafficVehicles::registerPrefabs();
    RaceLaunchRequest request;
    request.level = "desert";
    request.mode = "FREE_RIDE";
    // Density is the one free-ride setting given; the speed stays at the request's default.
    request.freeDensity = 0.25f;
    ASSERT_EQ(RaceLaunch::validate(request), "");
    RaceLaunch::start(request);
    ASSERT_TRUE(f.game().stepUntil([] { return GameController::gameStatus == GameStatus::INGAME; }, 200));
    EXPECT_FALSE(f.showing("freeModeSettings"));
    ASSERT_NE(f.race().gc()->trafficController, nullptr);
    EXPECT_EQ(f.race().gc()->trafficController->maxAICount, 4) << "density 0.25 gives 3.5 cars, which is 4";
}

}  // namespace
}  // namespace ks::testing
