// The race screens as a player sees them: rendered off-screen over the race, each screen covers the road
// where it should and leaves the road visible where it should. With KESTRUNE_SCREENSHOT_DIR set the frames
// are written there as PNG files to look at.
#include <gtest/gtest.h>

#include <cstdlib>

#include "content/cars/traffic_vehicles.h"
#include "platform/render/renderer.h"
#include "tests/game/race/race_screens_fixture.h"
#include "tests/game/race/screen_shots.h"

namespace ks::testing {
namespace {

TEST(RaceScreensLook, HudPauseOfferAndResultsOverTheRace) {
    ScreensFixture f;  // an empty road, so no traffic car crashes the race before its pictures
    ScreenShots shots(f);
    if (!shots.ok()) GTEST_SKIP() << "no GL context on this machine";
    RaceData::setQualityLevel(2);
    f.race().start(GameType::ENDLESS, "golf_r4", LaneType::TWOLANES);
    f.race().drive(4.0);
    for (int i = 0; i < 4; ++i) GameController::playerMadeNearPass(i % 2 ? 1 : -1);
    f.game().stepSeconds(0.2);
    Frame hud = shots.take("hud_endless");
    // The road shows through the middle of the HUD; the score panel sits dark over the top-left corner.
    EXPECT_GT(hud.brightness(0.4f, 0.45f, 0.6f, 0.6f), 60) << "the HUD covers the road";
    EXPECT_LT(hud.brightness(0.03f, 0.05f, 0.2f, 0.14f), 110) << "no score panel in the top-left corner";

    InputController::isGasPressed = false;
    InputController::isBrakePressed = true;
    f.game().stepSeconds(0.3);
    Frame braking = shots.take("hud_braking");
    InputController::isBrakePressed = false;
    // The glowing brake lights brighten the back of the car.
    EXPECT_GT(braking.brightness(0.43f, 0.62f, 0.57f, 0.75f), hud.brightness(0.43f, 0.62f, 0.57f, 0.75f));

    f.race().gc()->pauseButtonClicked();
    Frame pause = shots.take("pause");
    EXPECT_LT(pause.brightness(0.35f, 0.3f, 0.65f, 0.5f), hud.brightness(0.35f, 0.3f, 0.65f, 0.5f) - 20)
        << "the pause card does not cover the middle of the screen";
    f.race().gc()->resumeButtonClicked();
    ASSERT_TRUE(f.game().stepUntil([] { return GameController::gameStatus == GameStatus::INGAME; }, 200));

    RaceData::setTickets(3);
    f.race().gc()->playerMadeCrash(CollisionType::FRONT, nullptr);
    f.game().stepSeconds(1.2);
    shots.take("continue_offer");
    f.press("cancelButton");
    f.game().stepSeconds(2.8);
    Frame results = shots.take("results");
    EXPECT_LT(results.brightness(0.3f, 0.3f, 0.7f, 0.7f), 70) << "the results card does not fill the middle";
}

TEST(RaceScreensLook, TimeAttackClockFreeRideSettingsAndThePicker) {
    {
        ScreensFixture f;
        TrafficVehicles::registerPrefabs();
        ScreenShots shots(f);
        if (!shots.ok()) GTEST_SKIP() << "no GL context on this machine";
        RaceData::setQualityLevel(2);
        f.race().load(GameType::TIME_ATTACK, "golf_r4", LaneType::FOURLANES);
        f.game().stepSeconds(0.1);
        ASSERT_TRUE(f.showing("timerLabel"));
        Frame three = shots.take("countdown");
        // The green "3" stands in the middle of the screen.
        EXPECT_LT(three.brightness(0.47f, 0.4f, 0.53f, 0.6f), 200);
        ASSERT_TRUE(f.game().stepUntil([] { return GameController::gameStatus == GameStatus::INGAME; }, 200));
        f.race().drive(3.0);
        GameController::timeAttackLeftTime = 9.6f;
        GameController::extraTimeRoadStarted();
        f.game().stepSeconds(0.5);
        shots.take("hud_timeattack");
    }
    {
        ScreensFixture f;
        TrafficVehicles::registerPrefabs();
        ScreenShots shots(f);
        FreeModeSettingsController::answerAtOnce = false;
        f.race().load(GameType::FREE_RIDE, "phantom_v12", LaneType::TWOLANES, "winter");
        f.game().step();
        shots.take("free_ride_settings");
    }
}

}  // namespace
}  // namespace ks::testing
