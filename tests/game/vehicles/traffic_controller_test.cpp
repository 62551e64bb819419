// The traffic spawner: speed ranges, the density cap and its waves, placement with room, oncoming lanes and
// the queries the traffic cars make.
#include "road_test_support.h"

namespace ks::testing {
namespace {

// The inherited fixture sets up an endless race on four lanes, status INGAME and both random
// generators seeded with 7. A test needing a free ride, a two-lane road or another status sets it
// itself before it makes the traffic.
class TrafficControllerTest : public RoadTest {};

// The range is 40 wide in every row. Outside a free ride it moves with the top speed alone: 200
// gives 50 to 90 and 250 gives 60 to 100. In a free ride the choice slides it: for a top speed of
// 200 the low end is 70 at choice 0, 110 at 0.5 and 150 at 1.
TEST_F(TrafficControllerTest, SpeedRangeFollowsTheCarsTopSpeedAndTheFreeRideChoice) {
    struct Case {
        float top;
        bool freeRide;
        float choice;
        float lo, hi;
    };
    const Case cases[] = {
        {200, false, 0, 50, 90},  {200, true, 1, 150, 190},    {200, true, 0, 70, 110},
        {250, false, 0, 60, 100}, {200, true, 0.5f, 110, 150},
    };
    for (const Case& c : cases) {
        float lo = 0, hi = 0;
        TrafficController::speedRange(c.top, c.freeRide, c.choice, lo, hi);
        EXPECT_FLOAT_EQ(lo, c.lo) << "top " << c.top << " free ride " << c.freeRide << " choice " << c.choice;
        EXPECT_FLOAT_EQ(hi, c.hi) << "top " << c.top << " free ride " << c.freeRide << " choice " << c.choice;
    }
}

TEST_F(TrafficControllerTest, FreeRideDensityRoundsHalvesToEven) {
    struct Case {
        float density;
        int cap;
    };
    const Case cases[] = {{0.5f, 7}, {0.25f, 4}, {0, 0}, {1, 14}, {0.75f, 10}, {0.1f, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(TrafficController::freeRideCap(c.density), c.cap) << "density " << c.density;
}

TEST_F(TrafficControllerTest, RoomCheckKeepsFifteenUnitsBumperToBumper) {
    makePlayerCar();
    TrafficController& tc = makeTraffic(3);
    // placeCar takes the car out of usableAI, so the same index 0 names a different car two lines
    // below.
    AIController& placed = *tc.usableAI[0];
    tc.placeCar(placed, 1, 60, 0);  // half length 2 at z = 0 in lane 1
    AIController& candidate = *tc.usableAI[0];
    // Both cars have a half length of 2, so centres 19 apart leave a gap of 19 - 2 - 2 = 15, which
    // is still refused; 20 apart leaves 16 and passes. The rule is the same ahead and behind, and
    // a car in lane 1 does not block lane 0.
    struct Case {
        int lane;
        float z;
        bool suitable;
    };
    const Case cases[] = {{1, 19, false}, {1, 20, true}, {1, -19, false},
                          {1, -20, true}, {0, 0, true},  {1, 0, false}};
    for (const Case& c : cases)
        EXPECT_EQ(tc.isPositionSuitable(c.lane, c.z, candidate), c.suitable)
            << "lane " << c.lane << " z " << c.z;
    tc.makeReusable(placed);
    EXPECT_TRUE(tc.isPositionSuitable(1, 0, candidate)) << "a pooled car must not block its old spot";
}

// The drawn speed of an oncoming car is held between 25 and 33: 80 comes down to 33, 10 goes up to
// 25 and 30 stays. Lanes 0 and 1 are oncoming on the two-lane road only; on four lanes, lane 0
// keeps its 80.
TEST_F(TrafficControllerTest, OncomingLanesOfATwoLaneRoadDriveSlowlyTowardsThePlayer) {
    struct Case {
        LaneType road;
        int lane;
        float drawn;
        bool same;
        float speed;
    };
    const Case cases[] = {
        {LaneType::TWOLANES, 0, 80, false, 33}, {LaneType::TWOLANES, 1, 10, false, 25},
        {LaneType::TWOLANES, 1, 30, false, 30}, {LaneType::TWOLANES, 2, 80, true, 80},
        {LaneType::FOURLANES, 0, 80, true, 80},
    };
    for (const Case& c : cases) {
        RaceData::setLaneType(c.road);
        // The player stands at z = 1000 to show that placeCar takes a distance from the player:
        // 175 must end up at 1175.
        makePlayerCar(150, {0, 0, 1000});
        TrafficController& tc = makeTraffic(1);
        AIController& ai = *tc.usableAI[0];
        tc.placeCar(ai, c.lane, c.drawn, 175);
        EXPECT_EQ(ai.isSameDirection, c.same) << "lane " << c.lane;
        EXPECT_FLOAT_EQ(ai.speed, c.speed) << "lane " << c.lane << " drawn " << c.drawn;
        EXPECT_FLOAT_EQ(ai.transform().position().z, 1175);
        EXPECT_FLOAT_EQ(ai.transform().position().x, tc.lanePositions[c.lane]);
        if (!c.same) {
            EXPECT_FALSE(ai.willSwitchLane) << "oncoming cars never change lane";
        }
        EXPECT_NEAR(ai.transform().eulerAngles().y, c.same ? 0 : 180, 1e-3);
    }
}

// The cap starts at 5 and gains one per 25 s beat: four beats by 124.5 s make 9, nine by 225.5 s
// make 14. The tenth, at 250 s, goes to 6, neither on to 15 nor back to the starting 5.
TEST_F(TrafficControllerTest, DensityCapGrowsEvery25SecondsWrapsTo6AndARestartKeepsTheRhythm) {
    makePlayerCar();
    TrafficController& tc = makeTraffic(2);
    tc.AISpawnInterval = 1e9f;  // nobody spawns: only the cap is watched
    struct Check {
        float at;
        int cap;
    };
    // The times must ascend, since the game clock runs on from row to row. They sit half a second
    // off a beat, so the 0.05 s frames cannot blur which side of it a check falls on.
    const Check checks[] = {{24.5f, 5}, {25.5f, 6}, {124.5f, 9}, {225.5f, 14}, {250.5f, 6}, {275.5f, 7}};
    game.setFrameSeconds(0.05);
    for (const Check& c : checks) {
        game.stepUntil([&] { return game.time() >= c.at; }, 100000);
        EXPECT_EQ(tc.maxAICount, c.cap) << "at " << c.at << " s of game time";
    }
    tc.resetTraffic();
    EXPECT_EQ(tc.maxAICount, 5) << "a restart starts again at 5";
    game.stepUntil([&] { return game.time() >= 300.5f; }, 100000);
    EXPECT_EQ(tc.maxAICount, 6) << "the wave after a restart comes on the old 25 s beat (at 300 s)";
}

TEST_F(TrafficControllerTest, FreeRideKeepsTheChosenCapThroughRestarts) {
    RaceData::setGameType(GameType::FREE_RIDE);
    makePlayerCar();
    TrafficController& tc = makeTraffic(3);
    tc.maxAICount = TrafficController::freeRideCap(0.5f);
    // Sixty seconds cover the beats at 25 and 50 s, which would have raised the cap twice in an
    // endless race.
    game.stepSeconds(60, 0.1);
    EXPECT_EQ(tc.maxAICount, 7) << "no density waves in free ride";
    tc.resetTraffic();
    EXPECT_EQ(tc.maxAICount, 7);
}

TEST_F(TrafficControllerTest, SpawningPlacesCarsAheadWithinTheCapAtMostOneEveryPointFourSeconds) {
    CarController& car = makePlayerCar(0);
    // Twenty cars exceed the highest cap of 14, so the pool never runs dry and the cap is what
    // limits the traffic.
    TrafficController& tc = makeTraffic(20);
    std::vector<float> placedAt;
    std::vector<float> placedZ;
    Subscription s = TrafficController::carPlaced.subscribe([&](AIController& ai) {
        placedAt.push_back(game.time());
        placedZ.push_back(ai.transform().position().z - car.transform().position().z);
        EXPECT_GE(ai.speed, tc.minSpeed);
        EXPECT_LE(ai.speed, tc.maxSpeed);
    });
    for (int i = 0; i < 600; ++i) {
        game.step();
        ASSERT_LE(static_cast<int>(tc.activeAI.size()), tc.maxAICount) << "more traffic than the cap allows";
    }
    // Without this minimum the two loops below would pass on empty lists.
    ASSERT_GE(placedAt.size(), 5u);
    for (size_t i = 1; i < placedAt.size(); ++i) EXPECT_GE(placedAt[i] - placedAt[i - 1], 0.4f - 1e-4f);
    for (float d : placedZ) {
        EXPECT_GE(d, 170);
        EXPECT_LE(d, 185);
    }
}

TEST_F(TrafficControllerTest, ABlockedPlacementHasDrawnItsNumbersAndDrawsAgainOnALaterFrame) {
    makePlayerCar(0);
    TrafficController& tc = makeTraffic(6);
    // Four blockers under a cap of 6 leave slots free and two cars in the pool, so only the lack
    // of room can stop a placement.
    tc.maxAICount = 6;
    // Every lane is taken across the whole placement band, 170 to 185 units ahead.
    std::vector<AIController*> blockers;
    for (int lane = 0; lane < 4; ++lane) {
        AIController& b = *tc.usableAI[0];
        // At speed 0, with the player standing too, a blocker stays at 177.5. A spot in the band
        // is at most 7.5 from it, well inside the 19 between centres that the room check refuses.
        tc.placeCar(b, lane, 0, 177.5f);
        blockers.push_back(&b);
    }
    int placed = 0;
    Subscription s = TrafficController::carPlaced.subscribe([&](AIController&) { ++placed; });
    game.step();  // the clock starts
    // This is a copy, so drawing from it leaves the race's own stream alone. The draws below must
    // keep the spawner's order and ranges for the two states to match.
    RandomStream expected = RaceRandom::traffic;
    expected.range(0, 4);                                      // lane
    expected.range(0, static_cast<int>(tc.usableAI.size()));   // car
    expected.range(tc.minSpawnDistance, tc.maxSpawnDistance);  // distance
    game.step();
    EXPECT_EQ(placed, 0);
    EXPECT_EQ(RaceRandom::traffic.state(), expected.state())
        << "a blocked try draws its lane, car and distance";
    for (AIController* b : blockers) tc.makeReusable(*b);
    game.step();
    EXPECT_EQ(placed, 1) << "the next frame draws again and places the car";
}

TEST_F(TrafficControllerTest, NothingIsPlacedUnlessTheRaceIsOn) {
    for (GameStatus status : {GameStatus::STARTING, GameStatus::PAUSED, GameStatus::GAMEOVER}) {
        GameController::gameStatus = status;
        makePlayerCar(0);
        // Each status gets a traffic object of its own, whose active list starts empty.
        TrafficController& tc = makeTraffic(4);
        game.step(60);
        EXPECT_TRUE(tc.activeAI.empty()) << "status " << static_cast<int>(status);
    }
}

// The pool order matters because the spawner draws a car by its index in it. With a and b placed,
// c is left; the reset then returns b before a, giving c, b, a.
TEST_F(TrafficControllerTest, ResetHandsEveryCarBackToThePoolFromTheLastPlaced) {
    makePlayerCar();
    TrafficController& tc = makeTraffic(3);
    AIController* a = tc.usableAI[0];
    AIController* b = tc.usableAI[1];
    tc.placeCar(*a, 0, 60, 170);
    tc.placeCar(*b, 2, 60, 180);
    AIController* c = tc.usableAI[0];
    tc.resetTraffic();
    EXPECT_TRUE(tc.activeAI.empty());
    EXPECT_EQ(tc.usableAI, (std::vector<AIController*>{c, b, a}));
    for (AIController* ai : tc.usableAI) {
        EXPECT_FALSE(ai->isActive);
        EXPECT_EQ(ai->transform().position().z, -200);
    }
}

TEST_F(TrafficControllerTest, CarAheadIsTheNearestInTheLaneAlongTheDrivingDirection) {
    makePlayerCar();
    TrafficController& tc = makeTraffic(5);
    // The pool shrinks with each placement, so a copy keeps the indices steady.
    std::vector<AIController*> cars(tc.usableAI.begin(), tc.usableAI.end());
    tc.placeCar(*cars[0], 2, 60, 100);
    tc.placeCar(*cars[1], 2, 60, 130);
    tc.placeCar(*cars[2], 2, 60, 160);
    tc.placeCar(*cars[3], 3, 60, 110);
    // The car at 110 is nearer than the one at 130 but drives in lane 3, so it does not count.
    EXPECT_EQ(tc.getNextCar(*cars[0]), cars[1]);
    EXPECT_EQ(tc.getNextCar(*cars[1]), cars[2]);
    EXPECT_EQ(tc.getNextCar(*cars[2]), nullptr);
    cars[1]->isSameDirection = false;  // driving towards -z, the car "ahead" is the one at 100
    EXPECT_EQ(tc.getNextCar(*cars[1]), cars[0]);
}

TEST_F(TrafficControllerTest, WindowQueryFindsTheNearestCarByItsRear) {
    makePlayerCar();
    TrafficController& tc = makeTraffic(4);
    std::vector<AIController*> cars(tc.usableAI.begin(), tc.usableAI.end());
    tc.placeCar(*cars[0], 1, 60, 100);  // spans 98..102
    tc.placeCar(*cars[1], 1, 60, 150);  // spans 148..152
    struct Case {
        float z, begin, end;
        AIController* found;
    };
    // Window of a car of half length 2 at z: from z - 2 + begin (begin < 0) or z + 2 + begin, to z + 2 + end.
    const Case cases[] = {
        {160, -55, 110, cars[1]},  // 103..272: the first car's front (102) is before the window
        {40, -55, 110, cars[0]},   // -17..152: both, the nearer rear wins
        {40, 0, 50, nullptr},      // 42..92: nothing
        {40, 0, 56, cars[0]},      // 42..98: rear exactly at the end counts
        {140, -55, 110, cars[0]},  // 83..252: both
    };
    // Nearest means the lowest rear z in the window, not the shortest distance to the asking car.
    // From z = 140 the car at 150 is closer, yet the one at 100 is returned because its rear is at
    // 98 against 148.
    for (const Case& c : cases) {
        AIController* got = tc.getAICarInArea(1, c.z, 2, 2, c.begin, c.end);
        EXPECT_EQ(got, c.found) << "z " << c.z << " begin " << c.begin << " end " << c.end;
    }
    EXPECT_EQ(tc.getAICarInArea(0, 40, 2, 2, -55, 110), nullptr) << "another lane";
    tc.placeCar(*cars[2], 3, 60, 0);  // rear at -2
    // The window runs from -47 to 122 and covers this car, so its rear at -2 is the only reason
    // for the null.
    EXPECT_EQ(tc.getAICarInArea(3, 10, 2, 2, -55, 110), nullptr)
        << "a nearest car with its rear below 0 counts as none";
}

}  // namespace
}  // namespace ks::testing
