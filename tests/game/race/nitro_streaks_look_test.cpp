// Nitro as a player sees it from the chase camera at speed, rendered off-screen: pale streaks rush out of
// the road ahead round the edges of the view while it burns, and are gone again once it stops.
#include <gtest/gtest.h>

#include <string>

#include "data/data_controller.h"
#include "race/race_feedback_effects.h"
#include "tests/game/race/screen_shots.h"

namespace ks::testing {
namespace {

TEST(NitroStreaksLook, StreaksShowRoundTheViewWhileNitroBurnsAtEveryWindowShape) {
    struct Shape {
        int w, h;
        const char* name;
    };
    for (const Shape& s : {Shape{1280, 720, "16x9"}, Shape{1000, 800, "5x4"}, Shape{1680, 720, "21x9"}}) {
        SCOPED_TRACE(s.name);
        ScreensFixture f;
        ScreenShots shots(f, s.w, s.h);
        if (!shots.ok()) GTEST_SKIP() << "no GL context on this machine";
        RaceData::setQualityLevel(2);
        DataController::instance().setCameraMode(CameraMode::BACK);
        f.race().start(GameType::ENDLESS, "golf_r4", LaneType::FOURLANES);
        CarController* car = f.race().car();
        ASSERT_NE(car, nullptr);
        car->currentSpeed = car->baseSpeed = 160;
        f.race().drive(0.5);
        // Pale blue-white over the road and verges in the bands left and right of the car: the lane marks
        // are pure white and the verges green or sand, so only a streak gives that tint there.
        auto pale = [](const Frame& fr) {
            auto band = [&](float x0, float x1) {
                return fr.average(x0, 0.55f, x1, 0.95f, [](const uint8_t* p) {
                    return p[0] > 110 && p[2] < 240 && p[2] - p[0] > 18 ? 1.0 : 0.0;
                });
            };
            return band(0.02f, 0.3f) + band(0.7f, 0.98f);
        };
        const float before = pale(shots.take(std::string("nitro_off_") + s.name));
        GameController::nitroTimeLeft = 5;
        f.race().gc()->nitroPressed();
        f.race().drive(0.5);
        RaceFeedbackEffects* fx = RaceFeedbackEffects::instance();
        ASSERT_NE(fx, nullptr);
        EXPECT_FLOAT_EQ(fx->streakStrength(), 1);
        const float during = pale(shots.take(std::string("nitro_on_") + s.name));
        f.race().gc()->nitroReleased();
        f.race().drive(0.5);
        const float after = pale(shots.take(std::string("nitro_after_") + s.name));
        EXPECT_GT(during, before + 0.004f) << "no speed streaks beside the car while nitro burns";
        EXPECT_LT(after, before + 0.002f) << "streaks stayed after the nitro stopped";
    }
}

}  // namespace
}  // namespace ks::testing
