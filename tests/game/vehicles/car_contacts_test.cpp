// Contacts between the player car and traffic: which side, crash or small hit, the contact that lasts, its
// end and the invulnerable blinking.
#include "road_test_support.h"

namespace ks::testing {
namespace {

// Checks what a contact between the player car and a traffic car does to speeds, statuses, sounds
// and the recorded hits. Most tests call the enter, stay and exit steps of CarContacts with a side
// of their choice; a few step the game so that the traffic car's own test finds or ends the
// contact. SetUp puts the player car at z = 100 with four pooled traffic cars and pushes spawning
// out of reach. The table tests reuse this one world, so each case has to put back the state the
// previous one changed.
class CarContactsTest : public RoadTest {
  protected:
    void SetUp() override {
        RoadTest::SetUp();
        car = &makePlayerCar(150, {0, 0, 100});
        traffic = &makeTraffic(4);
        traffic->nextAISpawnTime = 1e9f;
        traffic->AISpawnInterval = 1e9f;
    }
    /// A traffic car in lane 2 at `dz` ahead of the player car, driving at `speed`.
    AIController& trafficAt(float dz, float speed, bool sameDirection = true, float dx = 0) {
        AIController& ai = *traffic->usableAI[0];
        traffic->placeCar(ai, 2, speed, dz);
        // Replaces the position placeCar chose, so dx and dz are exact offsets from the player car
        // whatever the lane: with the player at z = 100, a dz of 3 means z = 103.
        ai.transform().setPosition(car->transform().position() + Vec3{dx, 0, dz});
        ai.setSameDirection(sameDirection);
        return ai;
    }
    CarController* car = nullptr;
    TrafficController* traffic = nullptr;
};

TEST_F(CarContactsTest, ContactSideFollowsTheSmallerOverlap) {
    struct Case {
        Rect ai, player;
        CollisionType side;
    };
    // A Rect here is lowest x, lowest z, width and length. In the first case the z spans 3 to 7
    // and 0 to 4 share 1 while the x spans share 2, so the contact is along z. Sides are named
    // from the player car: traffic at the larger z is FRONT, at the larger x RIGHT.
    const Case cases[] = {
        {{-1, 3, 2, 4}, {-1, 0, 2, 4}, CollisionType::FRONT},  // z overlap 1 < x overlap 2, ai ahead
        {{-1, -3, 2, 4}, {-1, 0, 2, 4}, CollisionType::BACK},
        {{0.5f, 0, 2, 4}, {-1, 0, 2, 4}, CollisionType::RIGHT},  // x overlap 0.5 < z overlap 4
        {{-2.5f, 0, 2, 4}, {-1, 0, 2, 4}, CollisionType::LEFT},
        {{0, 2, 2, 4}, {-1, 0, 2, 4}, CollisionType::RIGHT},  // x overlap 1 < z overlap 2
        {{0, 3, 2, 4}, {-1, 0, 2, 4}, CollisionType::RIGHT},  // x 1, z 1: equal counts as a side contact
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CarContacts::classify(c.ai, c.player), c.side)
            << "traffic at (" << c.ai.x << ", " << c.ai.y << "), player at (" << c.player.x << ", "
            << c.player.y << ")";
    }
}

TEST_F(CarContactsTest, NewContactOutcomes) {
    struct Case {
        const char* what;
        float playerSpeed, aiSpeed;
        bool sameDirection, aiAlreadyCrashed;
        CollisionType side;
        float dx;
        // expectations
        bool crash;
        CarStatus status;
        float playerSpeedAfter, aiSpeedAfter, yRotation;
        bool aiCrashed;
        int records;
    };
    // Driving into the back is a crash from a difference of 35 on: 151 - 116 = 35 crashes, 150 -
    // 116 = 34 is a small hit. After such a small hit the player's speed is the traffic car's less
    // half the difference: 116 - 17 = 99 and 110 - 5 = 105. Touching a car that is already a wreck
    // adds no record, even at 140 faster.
    const Case cases[] = {
        {"oncoming at equal speed", 40, 40, false, false, CollisionType::FRONT, 0, true, CarStatus::NORMAL,
         -40, 40, 0, true, 1},
        {"35 faster into the back", 151, 116, true, false, CollisionType::FRONT, 0, true, CarStatus::NORMAL,
         116, 116, 0, true, 1},
        {"34 faster into the back", 150, 116, true, false, CollisionType::FRONT, 0, false,
         CarStatus::SMALL_HIT, 99, 116, 0, true, 1},
        {"into the back, off to the right", 120, 110, true, false, CollisionType::FRONT, 5.5f, false,
         CarStatus::SMALL_HIT, 105, 110, 1, true, 1},
        {"hit from behind", 130, 140, true, false, CollisionType::BACK, -1.5f, false, CarStatus::SMALL_HIT,
         130, 128, -1, true, 1},
        {"scraping the left", 120, 100, true, false, CollisionType::LEFT, 1.5f, false, CarStatus::NORMAL, 120,
         100, -1, true, 1},
        {"scraping the right", 120, 100, true, false, CollisionType::RIGHT, -1.5f, false, CarStatus::NORMAL,
         120, 100, 1, true, 1},
        {"wreck touched much faster", 160, 20, true, true, CollisionType::FRONT, 0, false, CarStatus::NORMAL,
         160, 20, 0, true, 0},
        {"wreck touched slowly from behind", 50, 20, true, true, CollisionType::FRONT, 0, false,
         CarStatus::SMALL_HIT, 50, 20, 0, true, 0},
        {"wreck on the side", 50, 20, true, true, CollisionType::LEFT, 0, false, CarStatus::NORMAL, 50, 20, 0,
         true, 0},
    };
    for (const Case& c : cases) {
        recorded.clear();
        sounds.clear();
        // Returns the previous case's car to the pool. Without it each case would use up another
        // of the four cars, and the table has more cases than that.
        traffic->resetTraffic();
        car->carStatus = CarStatus::NORMAL;
        car->currentSpeed = c.playerSpeed;
        car->transform().setPosition({0, 0, 100});
        // The table's dx is the player car's offset from the traffic car, while trafficAt takes
        // the opposite, hence the sign: 5.5 puts the traffic car at x = -5.5, with the player car
        // to its right.
        AIController& ai = trafficAt(3, c.aiSpeed, c.sameDirection, -c.dx);
        if (c.aiAlreadyCrashed) ai.setCrashed(true);
        CarContacts::AIColliderEnter(*car, c.side, ai);
        EXPECT_EQ(count(AudioType::CRASH), c.crash ? 1 : 0) << c.what;
        EXPECT_EQ(car->carStatus, c.status) << c.what;
        EXPECT_FLOAT_EQ(car->currentSpeed, c.playerSpeedAfter) << c.what;
        EXPECT_FLOAT_EQ(ai.speed, c.aiSpeedAfter) << c.what;
        EXPECT_EQ(ai.yRotation, c.yRotation) << c.what;
        EXPECT_EQ(ai.isCrashed(), c.aiCrashed) << c.what;
        // Fatal on a mismatch, because recorded[0] is read next.
        ASSERT_EQ(static_cast<int>(recorded.size()), c.records) << c.what;
        if (c.records) {
            EXPECT_EQ(recorded[0].type, c.side) << c.what;
            EXPECT_EQ(recorded[0].crashed, c.crash) << c.what;
        }
    }
}

TEST_F(CarContactsTest, AFrontSmallHitKeepsThePlayerCarBehindTheTrafficCar) {
    car->currentSpeed = 120;
    AIController& ai = trafficAt(3, 100);
    CarContacts::AIColliderEnter(*car, CollisionType::FRONT, ai);
    // The player car is put back from 100 to 98.9. A difference of 20 is below the crash limit, so
    // this is the small hit with its own sound.
    EXPECT_FLOAT_EQ(car->transform().position().z, 100 + 3 - 2.0f - 2.1f);
    EXPECT_EQ(count(AudioType::HIT), 1);
    EXPECT_EQ(count(ai.hornType), 1) << "the hit car sounds its horn";
}

TEST_F(CarContactsTest, NewContactsStartNothingWhileBlinkingPausedOrOver) {
    struct Case {
        CarStatus status;
        GameStatus race;
    };
    const Case cases[] = {{CarStatus::BLINKING, GameStatus::INGAME},
                          {CarStatus::SMALL_HIT, GameStatus::INGAME},
                          {CarStatus::NORMAL, GameStatus::PAUSED},
                          {CarStatus::NORMAL, GameStatus::GAMEOVER}};
    for (const Case& c : cases) {
        recorded.clear();
        traffic->resetTraffic();
        car->carStatus = c.status;
        GameController::gameStatus = c.race;
        car->currentSpeed = 200;
        // Oncoming traffic met at 200 would be a crash in a running race with a normal car, so an
        // empty record shows that the status alone stopped it.
        AIController& ai = trafficAt(3, 50, false);
        CarContacts::AIColliderEnter(*car, CollisionType::FRONT, ai);
        EXPECT_TRUE(recorded.empty())
            << "status " << static_cast<int>(c.status) << " race " << static_cast<int>(c.race);
        EXPECT_FALSE(ai.isCrashed());
        EXPECT_EQ(car->currentSpeed, 200);
    }
}

TEST_F(CarContactsTest, OngoingSideContactFreesTheCarQuicklyOnlyWhenSteeringAway) {
    struct Case {
        CollisionType side;
        float steering;
        float strafe;
    };
    // With traffic on the left, steering right (positive) leads away and gives the quick 120; on
    // the right it is the reverse. Not steering counts as staying against the car, which leaves 5.
    const Case cases[] = {{CollisionType::LEFT, 0.5f, 120},
                          {CollisionType::LEFT, -0.5f, 5},
                          {CollisionType::LEFT, 0, 5},
                          {CollisionType::RIGHT, -0.5f, 120},
                          {CollisionType::RIGHT, 0.5f, 5}};
    AIController& ai = trafficAt(0, 100);
    game.step();  // a real frame time for the slow-down
    for (const Case& c : cases) {
        // Each call takes off 1.3 * deltaTime, so the speed is set anew for every case. At 1/60 s
        // that is about 0.022, far more than the tolerance, so a missing slow-down would show.
        car->currentSpeed = 100;
        InputController::steeringAngle = c.steering;
        CarContacts::AIColliderStay(*car, c.side, ai);
        EXPECT_EQ(car->currentStrafeSpeed, c.strafe)
            << "side " << static_cast<int>(c.side) << " steering " << c.steering;
        EXPECT_NEAR(car->currentSpeed, 100 - 1.3f * Time::deltaTime(), 1e-4f);
    }
}

TEST_F(CarContactsTest, OngoingFrontContactHoldsTheCarBehindAndNoFasterThanTheTrafficCar) {
    AIController& ai = trafficAt(3, 80);
    car->currentSpeed = 120;
    car->carStatus = CarStatus::SMALL_HIT;
    // Cuts 120 to one below the traffic car's 80 and moves the player car back from 100 to 98.9,
    // the same distance a new front hit leaves.
    CarContacts::AIColliderStay(*car, CollisionType::FRONT, ai);
    EXPECT_FLOAT_EQ(car->currentSpeed, 79);
    EXPECT_FLOAT_EQ(car->transform().position().z, 103 - 2.0f - 2.1f);
    car->carStatus = CarStatus::BLINKING;
    car->currentSpeed = 120;
    CarContacts::AIColliderStay(*car, CollisionType::FRONT, ai);
    EXPECT_FLOAT_EQ(car->currentSpeed, 120) << "a blinking car is not held";
}

TEST_F(CarContactsTest, EndOfContactRestoresHandlingAndEndsTheSmallHit) {
    car->carStatus = CarStatus::SMALL_HIT;
    car->currentStrafeSpeed = 5;
    // Takes no traffic car: ending a contact concerns the player car alone. Sideways speed returns
    // from the slow 5 to the car's handling plus 250 * 0.03 = 7.5 for each upgrade level.
    CarContacts::AIColliderExit(*car);
    const RaceCarStats& d = car->carData();
    EXPECT_FLOAT_EQ(car->currentStrafeSpeed, d.handling + d.handlingUpgradeLevel * 250 * 0.03f);
    EXPECT_EQ(car->carStatus, CarStatus::NORMAL);
}

TEST_F(CarContactsTest, TheTrafficCarsTestFindsEntersStaysAndExitsAfterTheFrame) {
    car->currentSpeed = 120;
    AIController& ai = trafficAt(30, 100);
    InputController::steeringAngle = 0;
    // Put the traffic car alongside on the right, touching.
    ai.transform().setPosition(car->transform().position() + Vec3{1.6f, 0, 0});
    game.step();
    EXPECT_EQ(ai.lastCollision, CollisionType::RIGHT);
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_FALSE(recorded[0].crashed);
    game.step();
    EXPECT_EQ(car->currentStrafeSpeed, 5) << "the second frame is an ongoing contact";
    // Measured from where the player car is now, since the frames in between may have moved it. At
    // 5 apart the cars no longer touch, and the next test runs the exit step.
    ai.transform().setPosition(car->transform().position() + Vec3{5, 0, 0});
    game.step();
    EXPECT_EQ(ai.lastCollision, CollisionType::NONE);
    EXPECT_GT(car->currentStrafeSpeed, 5) << "the contact ended and the handling is back";
}

TEST_F(CarContactsTest, AContactLeftOverFromAPooledCarEndsAtItsNextPlacement) {
    AIController& ai = trafficAt(0, 100);
    // Set by hand to stand for a contact that was still on when the car went back to the pool. The
    // next contact test finds no overlap but still sees LEFT, and so runs the exit. Without that
    // the player car would stay in SMALL_HIT, where new contacts start nothing.
    ai.lastCollision = CollisionType::LEFT;
    car->carStatus = CarStatus::SMALL_HIT;
    traffic->makeReusable(ai);
    traffic->placeCar(ai, 3, 100, 150);
    game.step();
    EXPECT_EQ(ai.lastCollision, CollisionType::NONE);
    EXPECT_EQ(car->carStatus, CarStatus::NORMAL) << "the old contact's exit ends the small hit";
}

TEST_F(CarContactsTest, BlinkingTogglesTheBodyForOneSecondAndLeavesTheLightsAlone) {
    GameObject& body = GameObject::create("body");
    auto& bodyR = body.addComponent<MeshRenderer>();
    GameObject& glow = GameObject::create("light_ground");
    auto& glowR = glow.addComponent<MeshRenderer>();
    // Both renderers are handed over in the same way; the ground light's object name is what sets
    // it apart from the body.
    car->renderers = {&bodyR, &glowR};
    CarContacts::makeInvulnerable(*car);
    ASSERT_EQ(car->carStatus, CarStatus::BLINKING);
    int toggles = 0;
    bool last = bodyR.visible;
    float t = 0;
    // The limit of 2 s makes blinking that never ends fail the time check below instead of hanging
    // the test.
    while (car->carStatus == CarStatus::BLINKING && t < 2) {
        CarContacts::updateBlinking(*car, 0.02f);
        t += 0.02f;
        if (bodyR.visible != last) ++toggles;
        last = bodyR.visible;
        EXPECT_TRUE(glowR.visible) << "the ground light never blinks";
    }
    // One second is 50 calls of 0.02 s. The tolerance leaves room for one call more or less, as
    // the summed floats need not hit 1 exactly.
    EXPECT_NEAR(t, 1.0f, 0.03f);
    // Six changes are three full off and on cycles, enough to tell blinking from hiding the body
    // once and showing it again.
    EXPECT_GE(toggles, 6);
    EXPECT_EQ(car->carStatus, CarStatus::NORMAL);
    EXPECT_TRUE(bodyR.visible) << "the car must be whole again when the blinking ends";
}

}  // namespace
}  // namespace ks::testing
