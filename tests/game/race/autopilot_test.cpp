// The autopilot's choice of where to drive, on hand-made traffic: it keeps clear of cars, brushes past them
// inside the near-pass band when it can, keeps off the oncoming half while its own half is open, and says
// so when every way is blocked.
#include "race/autopilot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace ks::testing {
namespace {

using Obstacle = Autopilot::Obstacle;

Obstacle car(float x, float aheadZ, float speedZ, float halfWidth = 0.9f) {
    Obstacle o;
    o.x = o.minX = o.maxX = x;
    o.z = aheadZ;
    o.speedZ = speedZ;
    o.halfWidth = halfWidth;
    return o;
}

Autopilot::View player(float x, float speedZ = 80) {
    Autopilot::View v;
    v.x = x;
    v.previousTarget = x;
    v.speedZ = speedZ;
    v.lateralSpeed = 9;
    v.halfWidth = 0.975f;
    return v;
}

float sideGap(float targetX, const Obstacle& o) { return std::fabs(targetX - o.x); }

TEST(Autopilot, SteersOutOfTheWayOfACarAhead) {
    const std::vector<Obstacle> traffic{car(1.7f, 60, 30)};
    const Autopilot::Plan p = Autopilot::plan(player(1.7f), traffic);
    EXPECT_TRUE(p.clear);
    EXPECT_GT(sideGap(p.targetX, traffic[0]), 0.9f + 0.975f) << "target " << p.targetX;
}

TEST(Autopilot, BrushesPastInsideTheNearPassBand) {
    struct Case {
        const char* what;
        float playerX, carX;
    };
    const Case cases[] = {
        {"from the car's own lane", 1.7f, 1.7f},
        {"from the next lane", 5.03f, 1.7f},
        {"from far across", -5.03f, 1.7f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Obstacle> traffic{car(c.carX, 120, 30)};
        const Autopilot::Plan p = Autopilot::plan(player(c.playerX), traffic);
        EXPECT_TRUE(p.clear);
        const float gap = sideGap(p.targetX, traffic[0]);
        // Footprints touch at 1.875; a pass scores closer than 2.675.
        EXPECT_GT(gap, 1.875f + Autopilot::clearance - 1e-3f);
        EXPECT_LT(gap, 2.675f);
    }
    // Too slow for near passes to score: no reason to brush past, it just keeps clear.
    Autopilot::View slow = player(1.7f);
    slow.nearPassesCount = false;
    const std::vector<Obstacle> one{car(1.7f, 120, 30)};
    const Autopilot::Plan p = Autopilot::plan(slow, one);
    EXPECT_GT(sideGap(p.targetX, one[0]), 1.875f);
}

TEST(Autopilot, KeepsOffTheOncomingHalfWhileItsOwnIsOpen) {
    Autopilot::View v = player(1.7f);
    v.twoWay = true;
    v.nearPassesCount = false;
    const Autopilot::Plan p = Autopilot::plan(v, {car(1.7f, 50, 30)});
    EXPECT_TRUE(p.clear);
    EXPECT_GT(p.targetX, 3.5f) << "it should pass on its own half";
}

TEST(Autopilot, ReportsWhenEveryWayIsBlocked) {
    // A wall of slow cars across the road, 40 units ahead, closing at 60 a second.
    std::vector<Obstacle> wall;
    for (float x : {-5.03f, -1.7f, 1.7f, 5.03f}) wall.push_back(car(x, 40, 20, 1.25f));
    const Autopilot::Plan p = Autopilot::plan(player(0, 80), wall);
    EXPECT_FALSE(p.clear);
    // Level with the wall when the gap of 40 less both half lengths and the margin has closed.
    EXPECT_NEAR(p.firstThreatSeconds, (40 - 2.2f - 2.1f - 0.6f) / 60, 0.01f);
    EXPECT_FLOAT_EQ(p.threatSpeedZ, 20);
    EXPECT_EQ(p.carsInReach, 4);
}

TEST(Autopilot, DoesNotCutIntoACarAlongside) {
    // A car level with the player on its right, and a slow car ahead in the player's lane.
    const std::vector<Obstacle> traffic{car(5.03f, 0, 70), car(1.7f, 35, 30)};
    const Autopilot::Plan p = Autopilot::plan(player(1.7f), traffic);
    EXPECT_TRUE(p.clear);
    EXPECT_LT(p.targetX, 1.7f - 1.875f) << "the way out is to the left";
}

TEST(Autopilot, AllowsForACarThatMayChangeLane) {
    // Straight ahead a gap of 2.5 units either side of the car would be a near pass; a car that may move
    // over takes the whole stretch to the next lane.
    Obstacle changing = car(1.7f, 60, 30);
    changing.minX = 1.7f;
    changing.maxX = 5.03f;
    const Autopilot::Plan p = Autopilot::plan(player(4.2f), {changing});
    EXPECT_TRUE(p.clear);
    EXPECT_TRUE(p.targetX < changing.minX - 1.875f || p.targetX > changing.maxX + 1.875f) << p.targetX;
}

}  // namespace
}  // namespace ks::testing
