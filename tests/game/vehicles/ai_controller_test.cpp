// A traffic car: distance keeping, near passes, recycling, lane changes and what a hit does to it.
#include <cmath>

#include "race/race_random.h"
#include "road_test_support.h"

namespace ks::testing {
namespace {

// Puts traffic cars at chosen lanes, distances and speeds around a player car, then steps the game
// or calls one AIController method and checks speed, position, lights, sounds and whether the car
// is still in use. The helper `placed` builds a new world for each case and keeps timed spawning
// out of the way, so the cars on the road are those the test put there. References and pointers
// from one call of `placed` are dead after the next, which destroys the objects behind them.
class AIControllerTest : public RoadTest {
  protected:
    /// A player car at the origin and a traffic object whose first car is placed at (lane, distance).
    /// Each call replaces the previous world, so cases of a table do not meet each other's cars.
    AIController& placed(int lane, float distance, float speed, TrafficController** out = nullptr,
                         float playerSpeed = 150) {
        if (car) GameObject::destroy(car->gameObject());
        if (traffic) GameObject::destroy(traffic->gameObject());
        car = &makePlayerCar(playerSpeed);
        TrafficController& tc = makeTraffic(6);
        traffic = &tc;
        tc.AISpawnInterval = 1e9f;  // the test places every car itself
        tc.nextAISpawnTime = 1e9f;
        // The reference is taken before placeCar, which takes the car out of usableAI. Afterwards
        // usableAI[0] is another car, and that is how tests get a second one.
        AIController& ai = *tc.usableAI[0];
        tc.placeCar(ai, lane, speed, distance);
        if (out) *out = &tc;
        return ai;
    }
    CarController* car = nullptr;
    TrafficController* traffic = nullptr;
};

TEST_F(AIControllerTest, DistanceKeepingRemovesMoreOfTheSpeedGapTheCloserTheCar) {
    struct Case {
        float gap, share;
    };
    // Below a gap of 25 the share is 1 / (gap + 1): 24 gives 1/25, 9 gives 1/10 and 1 gives 1/2.
    // Touching or overlapping cars, with a gap of 0 or less, get the full share, and from 25 on
    // there is none.
    const Case cases[] = {{24, 1.0f / 25}, {9, 0.1f}, {1, 0.5f}, {0, 1}, {-3, 1}, {25, 0}, {40, 0}};
    for (const Case& c : cases)
        EXPECT_NEAR(AIController::distanceKeepingShare(c.gap), c.share, 1e-6f) << "gap " << c.gap;
}

TEST_F(AIControllerTest, ACarCloseBehindASlowerOneSettlesThreeBelowIt) {
    TrafficController* tc = nullptr;
    AIController& back = placed(2, 100, 80, &tc);
    AIController& front = *tc->usableAI[0];
    tc->placeCar(front, 2, 50, 104);  // gap (104 - 2) - (100 + 2) = 0
    // Called directly, so no car moves and the gap stays 0. The target is 50 - 3 = 47, and the
    // full share of the 33 above it goes: 80 - 33 = 47.
    back.checkFrontCar();
    EXPECT_FLOAT_EQ(back.speed, 47) << "at a gap of 0 the whole difference goes at once";
    EXPECT_TRUE(back.stopsLeft->visible) << "braking shows the brake lights";
}

TEST_F(AIControllerTest, ALiveCarBehindACrashedCarStopsInsteadOfReversing) {
    TrafficController* tc = nullptr;
    AIController& back = placed(2, 100, 60, &tc);
    AIController& front = *tc->usableAI[0];
    tc->placeCar(front, 2, 0, 104);
    front.setCrashed(true);
    // Three below a standing car would be -3, and at gap 0 the full share would take the car there
    // at once. The speed has to stop at 0.
    back.checkFrontCar();
    EXPECT_EQ(back.speed, 0) << "following a stopped wreck drove the car backwards";
    game.step(120);
    EXPECT_GE(back.speed, 0);
}

TEST_F(AIControllerTest, ASlowLiveCarIsStillSolidOnlyAWreckThatHasStoppedIsLetThrough) {
    struct Case {
        float speed;
        bool crashed;
        bool contact;
    };
    // Speed matters for wrecks alone: at 3 a wreck is let through, at 10 it still makes contact. A
    // live car is solid even at 0.
    const Case cases[] = {{3, false, true}, {0, false, true}, {3, true, false}, {10, true, true}};
    for (const Case& c : cases) {
        recorded.clear();
        AIController& ai = placed(1, 0, c.speed, nullptr, 20);  // right on top of the player car
        ai.transform().setPosition({car->transform().position().x + 0.5f, 0, 0});
        if (c.crashed) ai.setCrashed(true);
        // Called without a game step, so the contact is judged at exactly the position and speed
        // set above.
        ai.lateUpdate();
        EXPECT_EQ(ai.lastCollision != CollisionType::NONE, c.contact)
            << "speed " << c.speed << " crashed " << c.crashed;
    }
}

TEST_F(AIControllerTest, NearPassNeedsSpeedAboveHundredAndASmallSidewaysGap) {
    struct Case {
        float playerSpeed;
        float gapX;
        GameType type;
        CarStatus status;
        int passes;
    };
    const float limit = 0.9f + 0.9f + 0.8f;  // the two half widths and the margin
    // The first row meets every condition, and the others change the speed, the gap, its sign, the
    // game type or the status. The speed must be above 100, not equal to it, and the negative gap
    // shows that both sides count.
    const Case cases[] = {
        {101, limit - 0.01f, GameType::ENDLESS, CarStatus::NORMAL, 1},
        {100, limit - 0.01f, GameType::ENDLESS, CarStatus::NORMAL, 0},
        {101, limit + 0.01f, GameType::ENDLESS, CarStatus::NORMAL, 0},
        {101, -(limit - 0.01f), GameType::TIME_ATTACK, CarStatus::NORMAL, 1},
        {150, 2.0f, GameType::FREE_RIDE, CarStatus::NORMAL, 0},
        {150, 2.0f, GameType::ENDLESS, CarStatus::BLINKING, 0},
    };
    for (const Case& c : cases) {
        sounds.clear();
        RaceData::setGameType(c.type);
        AIController& ai = placed(1, 0, 0, nullptr, c.playerSpeed);
        // Set after placed, which has just made a new player car.
        car->carStatus = c.status;
        ai.transform().setPosition({c.gapX, 0, 10});
        car->transform().setPosition({0, 0, 10 + 2.0f + 0.6f});  // the car's front is 0.6 behind the player
        game.step();
        game.step();
        EXPECT_EQ(count(AudioType::NEAR_PASS), c.passes)
            << "speed " << c.playerSpeed << " gap " << c.gapX << " type " << static_cast<int>(c.type);
    }
}

TEST_F(AIControllerTest, APassTooSlowIsTestedAgainWhenThePlayerSpeedsUpButAWidePassNever) {
    AIController& ai = placed(1, 0, 0, nullptr, 100);
    ai.transform().setPosition({2.0f, 0, 10});
    car->transform().setPosition({0, 0, 13});
    game.step(3);
    EXPECT_EQ(count(AudioType::NEAR_PASS), 0);
    // The car has not been placed again: failing the speed test left canGiveScore set, so the same
    // pass can still count. Scoring clears it, which is why the later frames add nothing.
    car->currentSpeed = 120;
    game.step();
    EXPECT_EQ(count(AudioType::NEAR_PASS), 1) << "the pass counts once the player is fast enough";
    EXPECT_FALSE(ai.canGiveScore);
    game.step(3);
    EXPECT_EQ(count(AudioType::NEAR_PASS), 1) << "one pass per placement";
}

TEST_F(AIControllerTest, CarsAreHandedBackOnceTooFarBehindOrAhead) {
    struct Case {
        float dz;
        bool kept;
    };
    // Both limits belong to the kept range: exactly 15 behind or 225 ahead stays, a tenth further
    // goes.
    const Case cases[] = {{-15, true}, {-15.1f, false}, {225, true}, {225.1f, false}, {0, true}};
    for (const Case& c : cases) {
        AIController& ai = placed(2, c.dz, 0);
        game.step();
        EXPECT_EQ(ai.isActive, c.kept) << "at " << c.dz << " from the player car";
        if (!c.kept) {
            // A car handed back is parked at z = -200, well behind the road in use here.
            EXPECT_EQ(ai.transform().position().z, -200);
        }
    }
}

TEST_F(AIControllerTest, ALaneChangeStartsWithin77UnitsAndFlashesTheIndicatorOnItsSide) {
    AIController& ai = placed(1, 120, 0);
    ai.willSwitchLane = true;
    ai.didSwitchLane = false;
    // From lane 1 the change can go to either neighbour. The seed makes the choice repeatable, and
    // the checks below work for both sides.
    RaceRandom::seedAll(3);
    game.step();
    EXPECT_FALSE(ai.didSwitchLane) << "too far ahead of the player car to start";
    ai.transform().setPosition({ai.transform().position().x, 0, 74});  // front at 76: within 77
    game.step();
    ASSERT_TRUE(ai.didSwitchLane);
    int target = ai.currentLaneIndex;
    ASSERT_NE(target, 1);
    MeshRenderer* side = target == 0 ? ai.blinkerLeft : ai.blinkerRight;
    MeshRenderer* other = target == 0 ? ai.blinkerRight : ai.blinkerLeft;
    EXPECT_TRUE(side->visible) << "the indicator on the side of the move is on at the start";
    EXPECT_FALSE(other->visible);
    float targetX = ai.trafficController->lanePositions[target];
    // A change takes 3 s, so 1.5 s is the midpoint between lane 1 at x = -1.7 and the target. The
    // later 1.6 s brings the total to 3.1 s, just past the end.
    game.stepSeconds(1.5);
    float x = ai.transform().position().x;
    EXPECT_NEAR(x, (-1.7f + targetX) / 2, 0.1f) << "halfway across after half the time";
    game.stepSeconds(1.6);
    EXPECT_FLOAT_EQ(ai.transform().position().x, targetX);
    EXPECT_FALSE(side->visible) << "indicators off after the change";
}

TEST_F(AIControllerTest, ABusyTargetLaneCancelsTheChangeForGood) {
    TrafficController* tc = nullptr;
    AIController& ai = placed(0, 70, 0, &tc);  // from lane 0 the target is always lane 1
    ai.willSwitchLane = true;
    tc->placeCar(*tc->usableAI[0], 1, 0, 100);
    game.step();
    // Here didSwitchLane means that the one chance has been used, not that the car moved: the lane
    // index stays 0, and with the flag set the car does not try again.
    EXPECT_TRUE(ai.didSwitchLane);
    EXPECT_EQ(ai.currentLaneIndex, 0);
    EXPECT_FALSE(ai.isChangingLane());
}

TEST_F(AIControllerTest, AHitOrARecycleStopsTheLaneChangeAndItsIndicator) {
    enum class Interrupt { HIT, RECYCLE, RESET };
    for (Interrupt how : {Interrupt::HIT, Interrupt::RECYCLE, Interrupt::RESET}) {
        TrafficController* tc = nullptr;
        AIController& ai = placed(1, 60, 0, &tc);
        // Started directly, without the distance rule. After 1 s of the 3 s the change is well
        // under way, so there is something to interrupt.
        ai.changeLane(0);
        game.stepSeconds(1.0);
        ASSERT_TRUE(ai.isChangingLane());
        if (how == Interrupt::HIT) ai.setCrashed(true);
        if (how == Interrupt::RECYCLE) tc->makeReusable(ai);
        if (how == Interrupt::RESET) tc->resetTraffic();
        EXPECT_FALSE(ai.isChangingLane()) << static_cast<int>(how);
        EXPECT_FALSE(ai.blinkerLeft->visible) << static_cast<int>(how);
        if (how != Interrupt::HIT) {
            // Uses the same car again in lane 3. A change that survived the recycling would pull x
            // away from that lane within the next second.
            tc->placeCar(ai, 3, 0, 100);
            game.stepSeconds(1.0);
            EXPECT_FLOAT_EQ(ai.transform().position().x, tc->lanePositions[3])
                << "a re-placed car kept sliding toward the lane it had been heading for";
        } else {
            // A hit car stays on the road, so it is compared with its own position at the hit: ten
            // frames later it may not have drifted sideways.
            float x = ai.transform().position().x;
            game.step(10);
            EXPECT_NEAR(ai.transform().position().x, x, 0.05f)
                << "a hit car is still steered by its old lane change";
        }
    }
}

TEST_F(AIControllerTest, AHitCarFlashesHazardsThenBlinksAwayOnceSlowOrOffTheRoad) {
    TrafficController* tc = nullptr;
    AIController& ai = placed(2, 60, 40, &tc, 40);
    car->transform().setPosition({-20, 0, 0});  // out of the way of contacts
    ai.setCrashed(true);
    game.stepSeconds(0.2);
    EXPECT_TRUE(ai.blinkerLeft->visible && ai.blinkerRight->visible) << "hazard lights on while it rolls";
    // Now 0.5 s after the hit. With a 0.6 s period the lights are on for the first 0.3 s, so 0.2 s
    // fell in the lit half and 0.5 s falls in the dark one.
    game.stepSeconds(0.3);
    EXPECT_FALSE(ai.blinkerLeft->visible) << "hazard lights flash with a 0.6 s period";
    // Slowing by 20 a second, it drops below 5 after 1.75 s, then blinks for a second and is gone.
    game.stepSeconds(1.5);
    EXPECT_TRUE(ai.isActive);
    game.stepSeconds(1.4);
    EXPECT_FALSE(ai.isActive) << "a wreck must leave the road after blinking for a second";
}

}  // namespace
}  // namespace ks::testing
