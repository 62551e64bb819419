// The ghost car's reading of a recorded run: which samples it stands between at a chosen race clock, the
// interpolation, the brake look, and what a run with holes in it does to the car.
#include "multiplayer/opponent_replay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace ks {
namespace {

std::vector<uint8_t> run(std::initializer_list<CarPositionData> samples) {
    std::vector<uint8_t> out;
    for (const auto& s : samples) {
        const auto b = s.Serialize();
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

TEST(OpponentReplay, StandsBetweenTheSamplesAroundTheClock) {
    MultiplayerData data(
        run({{0.0f, 0, 0, 0, 0}, {0.1f, 1, 10, 0, 5}, {0.2f, 3, 20, 10, 9}, {0.3f, 3, 40, 0, 9}}),
        std::nullopt);
    OpponentReplay replay;
    struct Case {
        float clock;
        float prevTime, nextTime, x, z;
    };
    // Clocks only rise in a race; a sample exactly at the clock stays the next one.
    const Case cases[] = {
        {0.05f, 0.0f, 0.1f, 0.5f, 5}, {0.1f, 0.0f, 0.1f, 1, 10}, {0.15f, 0.1f, 0.2f, 2, 15},
        {0.3f, 0.2f, 0.3f, 3, 40},    {5.0f, 0.2f, 0.3f, 3, 40},  // the run has ended: the car stays on its
                                                                  // last sample
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clock);
        replay.advance(data, c.clock);
        ASSERT_TRUE(replay.previousCarPositionData && replay.nextCarPositionData);
        EXPECT_FLOAT_EQ(replay.previousCarPositionData->Time, c.prevTime);
        EXPECT_FLOAT_EQ(replay.nextCarPositionData->Time, c.nextTime);
        const auto pose = replay.pose(c.clock);
        ASSERT_TRUE(pose);
        EXPECT_NEAR(pose->x, c.x, 1e-5);
        EXPECT_NEAR(pose->z, c.z, 1e-4);
    }
}

TEST(OpponentReplay, OnASampleTheCarIsExactlyWhereItWasRecorded) {
    // 0.1 + (0.3 - 0.1) * 1 is not 0.3 in floats; the ghost must still stand on the recorded value.
    const CarPositionData a{1.0f, 0.1f, 1000.1f, 0, 0}, b{1.1f, 0.3f, 1003.7f, 0, 0};
    MultiplayerData data(run({a, b}), std::nullopt);
    OpponentReplay replay;
    replay.advance(data, b.Time);
    const auto pose = replay.pose(b.Time);
    ASSERT_TRUE(pose);
    EXPECT_EQ(pose->x, b.PosX);
    EXPECT_EQ(pose->z, b.PosZ);
}

TEST(OpponentReplay, NothingMovesBeforeTheFirstUsableSample) {
    OpponentReplay replay;
    MultiplayerData empty;
    replay.advance(empty, 3);
    EXPECT_FALSE(replay.pose(3)) << "an empty run must leave the ghost where the race placed it";

    MultiplayerData early(run({{-0.5f, 9, 9, 0, 0}, {0.1f, 1, 1, 0, 0}, {0.2f, 1, 2, 0, 0}}), std::nullopt);
    OpponentReplay r2;
    r2.advance(early, 0.05f);
    EXPECT_FALSE(r2.pose(0.05f)) << "a sample before the start places nothing";
    r2.advance(early, 0.15f);
    EXPECT_TRUE(r2.pose(0.15f));
}

TEST(OpponentReplay, BrakeLookIsAForwardPitch) {
    struct Case {
        float rotation;
        bool braking;
    };
    const Case cases[] = {{0, false}, {0.5f, true}, {179.9f, true}, {180, false}, {355, false}};
    for (const auto& c : cases)
        EXPECT_EQ((CarPositionData{0, 0, 0, c.rotation, 0}).showsBraking(), c.braking) << c.rotation;
}

TEST(OpponentReplay, MotionNeedsTimeToPass) {
    const OpponentPose pose{2, 52, 1, 0, false, 0};
    const auto m = OpponentReplay::motion(1, 0, pose, 0.5f, 0.52f);
    ASSERT_TRUE(m);
    EXPECT_FLOAT_EQ(m->speed, 200);
    EXPECT_FLOAT_EQ(m->yaw, 2 / 1.5f);
    EXPECT_FLOAT_EQ(m->roll, 1);
    // A frame of no time (after a lost connection) must not put a speed that is not a number into the car.
    EXPECT_FALSE(OpponentReplay::motion(1, 0, pose, 0, 0.52f));
    EXPECT_FALSE(OpponentReplay::motion(1, 0, pose, -0.1f, 0.52f));
}

TEST(OpponentReplay, CrashNamesOnlyCarsTheLocalTrafficHas) {
    struct Case {
        int32_t index;
        size_t count;
        bool found;
    };
    const Case cases[] = {{0, 12, true},
                          {11, 12, true},
                          {12, 12, false},
                          {-1, 12, false},
                          {std::numeric_limits<int32_t>::min(), 12, false},
                          {0, 0, false}};
    for (const auto& c : cases) {
        const auto hit =
            OpponentReplay::struckCar(IngameDataCrash(1, c.index, CollisionType::BACK, true), c.count);
        EXPECT_EQ(hit.has_value(), c.found) << c.index << " of " << c.count;
        if (hit) {
            EXPECT_EQ(*hit, static_cast<size_t>(c.index));
        }
    }
}

}  // namespace
}  // namespace ks
