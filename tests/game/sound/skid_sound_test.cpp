// The tyres' sounds in a race: a hard brake at speed squeals until it is let go (then fades in 0.3 s), a
// gentle one does not, and a full-lock turn at high speed skids once.
#include <gtest/gtest.h>

#include <algorithm>

#include "sound/skid_sound_controller.h"
#include "tests/game/race/race_fixture.h"

namespace ks::testing {
namespace {

TEST(SkidSound, HardBrakingSquealsUntilReleasedAndAFullLockTurnSkidsOnce) {
    RaceFixture race;
    race.start(GameType::ENDLESS);
    SoundController* sound = race.sound();
    ASSERT_NE(sound, nullptr);
    auto squealing = [&] { return sound->audioCarBrake.source()->isPlaying(); };
    auto skids = [&] { return std::count(sound->played.begin(), sound->played.end(), AudioType::SKID); };
    struct Step {
        const char* what;
        float speed;
        bool brake;
        float steering;
        double seconds;
        bool squeal;
        long skidSounds;
    };
    const Step steps[] = {
        {"cruising", 90, false, 0, 0.2, false, 0},
        {"braking hard at 90", 90, true, 0, 0.2, true, 0},
        {"still braking down at 35", 35, true, 0, 0.3, true, 0},
        {"brake let go at 35: the squeal fades", 35, false, 0, 0.5, false, 0},
        {"braking first at 70", 70, true, 0, 0.3, false, 0},
        {"full lock right at 120", 120, false, 1, 0.5, false, 1},
        {"straight again", 120, false, 0, 0.2, false, 1},
        {"full lock left at 120", 120, false, -1, 0.2, false, 2},
    };
    for (const Step& s : steps) {
        const int frames = static_cast<int>(s.seconds * 60);
        for (int i = 0; i < frames; ++i) {
            race.car()->currentSpeed = s.speed;
            InputController::isBrakePressed = s.brake;
            InputController::isGasPressed = !s.brake;
            InputController::steeringAngle = s.steering;
            race.game().step();
        }
        EXPECT_EQ(squealing(), s.squeal) << s.what;
        EXPECT_EQ(skids(), s.skidSounds) << s.what;
    }
}

}  // namespace
}  // namespace ks::testing
