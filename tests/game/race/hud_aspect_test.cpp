// The race HUD at the window shapes players use: 4:3, 5:4, 16:10, 16:9 and 21:9. The panels keep clear of
// each other and of the screen's edges, and the countdown stands above the car. With
// KESTRUNE_SCREENSHOT_DIR set the frames are written there to look at.
#include <gtest/gtest.h>

#include "tests/game/race/screen_shots.h"

namespace ks::testing {
namespace {

bool overlap(const Rect& a, const Rect& b) {
    return a.xMin() < b.xMax() && b.xMin() < a.xMax() && a.yMin() < b.yMax() && b.yMin() < a.yMax();
}

TEST(HudAspect, PanelsKeepClearOfEachOtherAtEveryWindowShape) {
    struct Shape {
        const char* name;
        int w, h;
    };
    const Shape shapes[] = {{"4x3", 1024, 768},
                            {"5x4", 1280, 1024},
                            {"16x10", 1440, 900},
                            {"16x9", 1280, 720},
                            {"21x9", 2560, 1080}};
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.name);
        ScreensFixture f;
        ScreenShots shots(f, s.w, s.h);
        f.canvas().setScreenSize(s.w, s.h);
        f.race().load(GameType::ENDLESS, "golf_r4", LaneType::TWOLANES);
        f.game().stepSeconds(0.2);
        f.canvas().layout();
        const Rect countdown = f.canvas().find("timerLabel")->canvasBounds();
        EXPECT_GT(countdown.yMin(), f.canvas().size().y * 0.5f) << "the countdown stands on the car";
        if (shots.ok()) shots.take("hud_countdown_" + std::string(s.name));

        ASSERT_TRUE(f.game().stepUntil([] { return GameController::gameStatus == GameStatus::INGAME; }, 300));
        f.race().drive(2.0);
        for (int i = 0; i < 3; ++i) GameController::playerMadeNearPass(1);  // the multiplier ring shows
        f.race().car()->currentSpeed = f.race().car()->baseSpeed = 130;     // and the high-speed notice
        f.race().car()->currentGear = 7;
        f.race().drive(0.5);
        f.canvas().layout();
        // Every control scheme has its own layout of the gauges; the one in use counts.
        const ControlModeMapping* controls = InputController::instance()->currentMapping;
        ASSERT_NE(controls, nullptr);
        const std::pair<const char*, Widget*> panels[] = {
            {"score", f.canvas().find("scoreLeftBG")},
            {"multiplier ring", f.canvas().find("scoreLeftMultiplierBG")},
            {"distance", f.canvas().find("distanceBGSprite")},
            {"high-speed notice", InGameController::instance()->notificationForHighSpeedGO},
            {"pause button", f.canvas().find("pauseButton")},
            {"speed", f.canvas().find("speedPanel")},
            {"slow-motion gauge", controls->slowMotionBGGO},
            {"nitro gauge", controls->nitroBGGO}};
        const Rect screen{0, 0, f.canvas().size().x, f.canvas().size().y};
        std::vector<std::pair<std::string, Rect>> shown;
        for (auto [name, w] : panels) {
            if (!w || !w->activeInHierarchy()) continue;
            const Rect r = w->canvasBounds();
            EXPECT_TRUE(r.xMin() >= screen.xMin() && r.xMax() <= screen.xMax() && r.yMin() >= screen.yMin() &&
                        r.yMax() <= screen.yMax())
                << name << " reaches off the screen";
            for (auto& [other, o] : shown) EXPECT_FALSE(overlap(r, o)) << name << " overlaps the " << other;
            shown.push_back({name, r});
        }
        std::string names;
        for (auto& [name, r] : shown) names += name + ", ";
        EXPECT_EQ(shown.size(), std::size(panels)) << "the HUD is missing panels; shown: " << names;
        if (shots.ok()) shots.take("hud_racing_" + std::string(s.name));
    }
}

}  // namespace
}  // namespace ks::testing
