// The replayed traffic's layout from the seed and its placement as a function of race clock and player
// position: the same for two players of one game whatever they drive.
#include "multiplayer/multi_player_traffic_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/engine/random.h"

namespace ks {
namespace {

const std::vector<float> halfLengths{2.2f, 2.4f, 2.2f, 4.0f, 2.2f, 2.5f, 2.2f, 2.2f, 3.1f, 2.2f};

TEST(MultiPlayerTrafficLayout, LaysOutFromTheSeedOnItsOwnStream) {
    Random::initState(99);
    Random::next();
    const Random::State before = Random::state();
    const auto a = MultiPlayerTrafficLayout::make(1234, halfLengths);
    EXPECT_EQ(Random::state(), before) << "laying out the traffic moved the shared generator";
    const auto b = MultiPlayerTrafficLayout::make(1234, halfLengths);
    const auto other = MultiPlayerTrafficLayout::make(1235, halfLengths);
    ASSERT_EQ(a.cars.size(), halfLengths.size());
    EXPECT_EQ(a.digest(60), b.digest(60));
    EXPECT_NE(a.digest(60), other.digest(60));

    // Draws: slot length, then phase, car after car, from a stream seeded with the seed alone.
    RandomStream draws(1234);
    std::vector<float> laneLength(4, 0);
    for (size_t i = 0; i < halfLengths.size(); ++i) {
        const auto& car = a.cars[i];
        const float m = 2 * halfLengths[i] + 70;
        const float slot = draws.range(m, m + 150);
        const float phase = draws.range(0.0f, 40.0f);
        int shortest = 0;
        for (int l = 1; l < 4; ++l)
            if (laneLength[l] < laneLength[shortest]) shortest = l;
        EXPECT_EQ(car.lane, shortest) << "car " << i;
        EXPECT_FLOAT_EQ(car.sinOffset, phase);
        EXPECT_FLOAT_EQ(car.positionMin, laneLength[shortest] + halfLengths[i]);
        EXPECT_FLOAT_EQ(car.positionMax, laneLength[shortest] + slot - halfLengths[i]);
        laneLength[shortest] += slot;
    }
    EXPECT_FLOAT_EQ(a.totalLength, *std::max_element(laneLength.begin(), laneLength.end()));
    // The first four cars go one to each lane, lowest lane first.
    EXPECT_EQ(a.cars[0].lane, 0);
    EXPECT_EQ(a.cars[1].lane, 1);
    EXPECT_EQ(a.cars[2].lane, 2);
    EXPECT_EQ(a.cars[3].lane, 3);
}

TEST(MultiPlayerTrafficLayout, PlacesEachCarInTheFirstRepetitionNotFarBehindThePlayer) {
    MultiPlayerTrafficLayout layout;
    layout.cars = {{2, 100, 100, 0}};  // no swing range: the base is 100 + 30 t
    layout.totalLength = 1000;
    struct Case {
        float clock, playerZ;
        int offset, lane;
        float z;
    };
    const Case cases[] = {
        {0, 0, 0, 2, 100},      // ahead of the player in the first repetition
        {0, 114, 0, 2, 100},    // 14 behind the player: still shown there
        {0, 116, 1, 3, 1100},   // 16 behind: the next repetition, one lane to the right
        {0, 2116, 3, 1, 3100},  // lane 2 + 3 wraps to 1
        {10, 414, 0, 2, 400},   // the pattern has moved on 300 units
        {10, 416, 1, 3, 1400},
        {0, -2000, -2, 0, -1900},  // far behind the start: negative repetitions still give lanes 0-3
        {0, -1000, -1, 1, -900},   // one lane further left per repetition the player falls behind
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "clock " << c.clock << ", player at " << c.playerZ);
        const auto p = layout.place(0, c.clock, c.playerZ);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->offset, c.offset);
        EXPECT_EQ(p->displayedLane, c.lane);
        EXPECT_FLOAT_EQ(p->x, MultiPlayerTrafficLayout::lanePositions[c.lane]);
        EXPECT_FLOAT_EQ(p->z, c.z);
    }
}

TEST(MultiPlayerTrafficLayout, SwingsWithinItsSlot) {
    MultiPlayerTrafficLayout layout;
    layout.cars = {{0, 50, 150, 5}};
    layout.totalLength = 500;
    // sin((t + 5) * 0.1): at t = -5 the middle, at 5pi*... check the ends and the middle.
    const float pi = std::acos(-1.0f);
    EXPECT_NEAR(layout.basePosition(0, -5), -150 + 100, 1e-3);
    EXPECT_NEAR(layout.basePosition(0, 5 * pi - 5), (5 * pi - 5) * 30 + 150, 1e-2);
    EXPECT_NEAR(layout.basePosition(0, 15 * pi - 5), (15 * pi - 5) * 30 + 50, 1e-2);
}

TEST(MultiPlayerTrafficLayout, SpeedComesFromTheBaseNotTheJumpToTheNextRepetition) {
    MultiPlayerTrafficLayout layout;
    layout.cars = {{1, 100, 100, 0}};
    layout.totalLength = 1000;
    // The player passes the car between two frames, so it jumps 1000 units ahead; its speed is still the
    // pattern's 30 units per second.
    const auto before = layout.place(0, 1, 100);
    const auto after = layout.place(0, 1.1f, 160);
    ASSERT_TRUE(before && after);
    EXPECT_NE(before->offset, after->offset);
    EXPECT_NEAR(layout.speedBetween(0, 1, 1.1f, -1), 30 / 0.52f, 0.05f);
    EXPECT_EQ(layout.speedBetween(0, 1, 1, 42), 42) << "a stopped clock keeps the previous speed";
}

TEST(MultiPlayerTrafficLayout, NothingIsPlacedWithoutAPattern) {
    const auto empty = MultiPlayerTrafficLayout::make(5, {});
    EXPECT_TRUE(empty.cars.empty());
    EXPECT_EQ(empty.totalLength, 0);
    EXPECT_FALSE(empty.place(0, 1, 0));
    EXPECT_EQ(empty.digest(10), MultiPlayerTrafficLayout::make(6, {}).digest(10));

    MultiPlayerTrafficLayout zero;
    zero.cars = {{0, 0, 0, 0}};
    zero.totalLength = 0;
    EXPECT_FALSE(zero.place(0, 1, 50)) << "a pattern of length 0 divided by zero";

    const auto layout = MultiPlayerTrafficLayout::make(5, halfLengths);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(layout.place(0, 1, nan));
    EXPECT_FALSE(layout.place(0, nan, 0));
    // A player absurdly far down the road still gives a lane 0-3, not an overflowed int.
    const auto far = layout.place(0, 1, 1e30f);
    ASSERT_TRUE(far);
    EXPECT_GE(far->displayedLane, 0);
    EXPECT_LE(far->displayedLane, 3);
}

}  // namespace
}  // namespace ks
