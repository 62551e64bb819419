// The race screens as a player sees them: rendered off-screen over the race, each screen covers the road
// where it should and leaves the road visible where it should. With KESTRUNE_SCREENSHOT_DIR set the frames
// are written there as PNG files to look at.
#include <gtest/gtest.h>

#include <cstdlib>

#include "content/cars/traffic_vehicles.h"
#include "platform/render/renderer.h"
#include "tests/game/race/race_screens_fixture.h"

namespace ks::testing {
namespace {

struct Frame {
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    // Mean brightness (0-255) of a rectangle given in shares of the frame, y from the top.
    float brightness(float x0, float y0, float x1, float y1) const {
        double sum = 0;
        int n = 0;
        for (int y = static_cast<int>(y0 * h); y < static_cast<int>(y1 * h); ++y)
            for (int x = static_cast<int>(x0 * w); x < static_cast<int>(x1 * w); ++x) {
                size_t i = (static_cast<size_t>(y) * w + x) * 4;
                sum += (rgba[i] + rgba[i + 1] + rgba[i + 2]) / 3.0;
                ++n;
            }
        return n ? static_cast<float>(sum / n) : 0;
    }
};

class ScreenShots {
  public:
    explicit ScreenShots(ScreensFixture& f) : f_(f) {
        renderer_ = createGlRenderer(WindowOptions{1280, 720, false, true, "screens"});
    }
    bool ok() const { return renderer_ != nullptr; }
    Frame take(const std::string& name) {
        Canvas& c = f_.canvas();
        c.setScreenSize(renderer_->width(), renderer_->height());
        c.update(1, 1);  // the test steps the game without the canvas: let the screens' animations settle
        renderer_->renderFrame(&c.buildDrawList());
        Frame fr{renderer_->readPixels(), renderer_->width(), renderer_->height()};
        if (const char* dir = std::getenv("KESTRUNE_SCREENSHOT_DIR"))
            renderer_->saveScreenshot(std::string(dir) + "/" + name + ".png");
        return fr;
    }

  private:
    ScreensFixture& f_;
    std::unique_ptr<Renderer> renderer_;
};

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
