// The player car's driving model in a headless race: gears and revs, brake floor and stall, road bounds,
// tilt and sideways motion, speed score, reset and realign, and the faults mended in the car.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/render/components.h"
#include "tests/game/race/race_fixture.h"

namespace ks::testing {
namespace {

// Puts the player car into a chosen state by writing its gear, speed, position or status and the
// static input flags, lets the driving model act, and compares the result. The model is run in
// three ways: an update with zero time for pure decisions, a direct call to one rule, or whole
// game frames where time matters. The race must be started first, since the car comes from it, and
// state is written after the start so that the start can't overwrite it. Later tests cover ghost
// cars, restarts and the building of each catalogue model.
TEST(CarController, GearTableShiftsAtItsThresholds) {
    struct Case {
        int gear;
        float speed;
        int expectGear;
        bool changing;
        bool flash;
    };
    // The thresholds are strict: at exactly 50 first gear stays, at 50.01 it gives way to second,
    // and at 49.99 second falls back to first. Up-shifts raise isChangingGear while the
    // down-shifts here don't. Whether the exhaust flashes depends on the gear and the direction,
    // so each row states it separately.
    const Case cases[] = {
        {1, 50.0f, 1, false, false},   {1, 50.01f, 2, true, false},  {2, 75.01f, 3, true, true},
        {3, 102.01f, 4, true, true},   {5, 150.01f, 6, true, false}, {6, 175.01f, 7, true, false},
        {7, 250.0f, 7, false, false},  {2, 49.99f, 1, false, false}, {3, 74.99f, 2, false, true},
        {4, 101.99f, 3, false, false}, {6, 149.99f, 5, false, true}, {7, 174.99f, 6, false, true},
        {4, 110.0f, 4, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "gear " << c.gear << " at " << c.speed);
        RaceFixture race;
        race.start(GameType::ENDLESS);
        CarController* car = race.car();
        car->currentGear = c.gear;
        car->currentSpeed = c.speed;
        // The count runs on through the race, so only its growth during this one update is
        // compared.
        const int flashes = car->muzzleCount;
        InputController::isGasPressed = false;
        car->playerUpdate(0);  // no time passes: only the shift rules act on the speed as it is
        EXPECT_EQ(car->currentGear, c.expectGear);
        EXPECT_EQ(car->isChangingGear, c.changing);
        EXPECT_EQ(car->muzzleCount - flashes, c.flash ? 1 : 0);
    }
}

TEST(CarController, UpShiftDropsTheRevsWhileTheSpeedHolds) {
    RaceFixture race;
    race.start(GameType::ENDLESS);
    CarController* car = race.car();
    car->currentGear = 1;
    car->currentSpeed = 50.01f;
    // Matching the revs to first gear at this speed gives the shift a high value to come down
    // from; a leftover idle value could leave nothing to fall.
    car->currentRPM = car->rpmForSpeed();
    InputController::isGasPressed = true;
    race.game().step();
    ASSERT_EQ(car->currentGear, 2);
    const float held = car->currentSpeed;
    float lastRPM = car->currentRPM;
    int frames = 0;
    // The frame limit keeps a shift that never finishes from hanging the test; the check after the
    // loop then reports it.
    while (car->isChangingGear && frames < 300) {
        race.game().step();
        EXPECT_FLOAT_EQ(car->currentSpeed, held) << "the shift takes the drive away, and the drag with it";
        EXPECT_LE(car->currentRPM, lastRPM);
        lastRPM = car->currentRPM;
        ++frames;
    }
    EXPECT_GT(frames, 1) << "the revs come down over a few frames";
    EXPECT_FALSE(car->isChangingGear);
    // The drive returns on the frame after the shift ends, so one more step is needed before the
    // speed can rise above the held value.
    race.game().step();
    EXPECT_GT(car->currentSpeed, held) << "throttle drives again after the shift";
}

TEST(CarController, RevsForSpeed) {
    RaceFixture race;
    race.start(GameType::ENDLESS);
    CarController* car = race.car();
    struct Case {
        int gear;
        float speed;
        float rpm;
    };
    // The revs depend on the gear as well as the speed: at 50, first gear gives 2125 and second
    // only 400, which is the drop an up-shift has to bring about. First gear starts from 0 at the
    // floor speed of 25, and gear 0 gives 0 even at 100.
    const Case cases[] = {{1, 25, 0},     {1, 50, 2125},  {2, 50, 400},   {3, 80, 1450},
                          {4, 102, 1600}, {5, 140, 2700}, {7, 175, 3150}, {0, 100, 0}};
    for (const Case& c : cases) {
        car->currentGear = c.gear;
        car->currentSpeed = c.speed;
        EXPECT_FLOAT_EQ(car->rpmForSpeed(), c.rpm) << "gear " << c.gear << " at " << c.speed;
    }
}

TEST(CarController, BrakingStopsAtTheFloorUnlessASmallHitIsInProgress) {
    struct Case {
        CarStatus status;
        float expectAtLeast;
        bool realigns;
    };
    // The same braking from 40 ends in two ways. A normal car is held at 25 and stays under
    // control; during a small hit the floor is gone, so the car can stall and be realigned, which
    // shows as BLINKING.
    const Case cases[] = {{CarStatus::NORMAL, 25, false}, {CarStatus::SMALL_HIT, 0, true}};
    for (const Case& c : cases) {
        RaceFixture race;
        race.start(GameType::ENDLESS);
        CarController* car = race.car();
        car->currentSpeed = 40;
        car->carStatus = c.status;
        // Moved off its starting place on purpose, so that a realign has a visible effect on x.
        car->transform().setPosition({3, 0, car->transform().position().z});
        InputController::isBrakePressed = true;
        bool stalled = false;
        for (int i = 0; i < 120 && !stalled; ++i) {
            race.game().step();
            stalled = car->carStatus == CarStatus::BLINKING;
            if (!stalled) {
                EXPECT_GE(car->currentSpeed, c.expectAtLeast);
            }
        }
        EXPECT_EQ(stalled, c.realigns);
        if (c.realigns) {
            EXPECT_FLOAT_EQ(car->transform().position().x, car->startX())
                << "a stalled car is put back at its start";
            EXPECT_FLOAT_EQ(car->currentSpeed, car->baseSpeed);
            EXPECT_EQ(car->currentGear, 1);
        }
        EXPECT_TRUE(car->brakeLightsOn || c.realigns);
    }
}

TEST(CarController, RoadSideCostsFifteenOnceUntilTheCarComesBackInside) {
    RaceFixture race;
    race.start(GameType::ENDLESS);
    CarController* car = race.car();
    // The bound applies to the car's centre. Taking half the car's width off 7 keeps its side, not
    // its middle, at the road edge: a half width of 1 would give a bound of 6.
    const float w = car->availableRoadWidth;
    ASSERT_FLOAT_EQ(w, 7 - car->halfWidth);
    struct Step {
        float x;
        float speedBefore;
        float speedAfter;
        float xAfter;
    };
    // The steps share one car and depend on each other, as each inherits the armed or disarmed
    // state of the one before. The penalty is 15, but the last step loses only 5, because 30 - 15
    // would fall under the floor of 25. The step to x = 0 is what arms that last hit.
    const Step steps[] = {
        {w + 0.3f, 120, 105, w},         // into the right bound
        {w + 0.1f, 105, 105, w},         // scraping along it
        {w - 0.2f, 105, 105, w - 0.2f},  // not far enough back to re-arm
        {w + 0.1f, 105, 105, w},
        {w - 0.3f, 105, 105, w - 0.3f},  // 0.25 inside: armed again
        {w + 0.1f, 105, 90, w},
        {-w - 0.5f, 90, 90, -w},  // the other side right away: still disarmed
        {0, 90, 90, 0},
        {-w - 0.5f, 30, 25, -w},  // never below the floor speed
    };
    int hits = car->roadSideHits;
    for (const Step& s : steps) {
        car->transform().setPosition({s.x, 0, 100});
        car->currentSpeed = s.speedBefore;
        car->checkRoadCollission();
        EXPECT_FLOAT_EQ(car->currentSpeed, s.speedAfter) << "at x = " << s.x;
        EXPECT_FLOAT_EQ(car->transform().position().x, s.xAfter);
        // A step counts as a hit when its speed drops, which gives three for this table; the
        // clamped scrapes that cost nothing must not add to the car's own count.
        if (s.speedAfter < s.speedBefore) ++hits;
    }
    EXPECT_EQ(car->roadSideHits, hits);
}

TEST(CarController, SteeringRollsTheBodyAndTheRollMovesTheCarSideways) {
    RaceFixture race;
    race.start(GameType::ENDLESS);
    CarController* car = race.car();
    car->currentSpeed = car->baseSpeed;
    InputController::isGasPressed = false;
    InputController::steeringAngle = 1;
    // With no time passing the body can't turn yet, but the target rotation is already worked out
    // from steering and speed, so the formula can be read without any smoothing.
    car->playerUpdate(0);
    Vec3 target = eulerAngles(car->targetRotation);
    EXPECT_NEAR(target.y, 3.875f, 1e-3f) << "yaw = 3 + 0.035 x 25";
    EXPECT_NEAR(target.z, 5.25f, 1e-3f) << "roll = 4 + 0.05 x 25";

    const float x0 = car->transform().position().x;
    race.game().stepSeconds(1.0);
    EXPECT_GT(car->transform().position().x, x0 + 0.1f)
        << "full right lock at the floor speed still moves right";
    InputController::steeringAngle = 0;
    // The body needs time to come upright after the wheel is centred. Measuring drift before these
    // two seconds are over would pick up the remaining roll.
    race.game().stepSeconds(2.0);
    const float x1 = car->transform().position().x;
    race.game().stepSeconds(1.0);
    EXPECT_NEAR(car->transform().position().x, x1, 0.01f) << "no roll, no sideways motion";
}

TEST(CarController, SpeedScoreIsPerFrameNotPerSecond) {
    struct Case {
        float speed;
        float timeScale;
        double frameSeconds;
        float perFrame;
    };
    // Above 60 a frame earns the cube of speed / 100: 200 gives 8, 100 gives 1 and 60.5 gives
    // 0.221445, while 60 itself earns nothing. The time scale multiplies this, so 0.25 turns 8
    // into 2. The row with 20 frames a second earns the same 8 a frame as the one with 60.
    const Case cases[] = {{200, 1, 1.0 / 60, 8}, {200, 1, 1.0 / 20, 8}, {200, 0.25f, 1.0 / 60, 2},
                          {100, 1, 1.0 / 60, 1}, {60, 1, 1.0 / 60, 0},  {60.5f, 1, 1.0 / 60, 0.221445f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "speed " << c.speed << " scale " << c.timeScale);
        RaceFixture race(c.frameSeconds);
        race.start(GameType::ENDLESS);
        CarController* car = race.car();
        // Held at this speed: floor speed raised so no drag applies, top gear so no shift.
        car->baseSpeed = car->currentSpeed = c.speed;
        car->currentGear = 7;
        InputController::isGasPressed = false;
        Time::setTimeScale(c.timeScale);
        // The start of the race may already have earned points, so the gain over the ten frames is
        // measured from here.
        const float before = GameController::selfScore;
        race.game().step(10);
        EXPECT_NEAR(GameController::selfScore - before, 10 * c.perFrame, 1e-3f);
    }
}

TEST(CarController, WrongWayAndHighSpeedTimes) {
    struct Case {
        GameType type;
        LaneType lanes;
        float x;
        float speed;
        bool wrongWay;
        bool highSpeed;
    };
    // High speed counts from 100 on, so 99 misses it. The wrong-way rows change one thing after
    // another: x = -3 counts on two lanes in an endless race, but x = -0.4 is too close to the
    // middle, four lanes have no oncoming side there, and a time attack doesn't count it.
    const Case cases[] = {
        {GameType::ENDLESS, LaneType::TWOLANES, -3, 120, true, true},
        {GameType::ENDLESS, LaneType::TWOLANES, -0.4f, 90, false, false},
        {GameType::ENDLESS, LaneType::FOURLANES, -3, 100, false, true},
        {GameType::TIME_ATTACK, LaneType::TWOLANES, -3, 99, false, false},
    };
    for (const Case& c : cases) {
        RaceFixture race;
        race.start(c.type, "golf_r4", c.lanes);
        CarController* car = race.car();
        car->transform().setPosition({c.x, 0, 50});
        car->baseSpeed = car->currentSpeed = c.speed;
        car->currentGear = 7;
        InputController::isGasPressed = false;
        race.game().stepSeconds(1.0);
        // The tolerance of 0.02 s allows for one frame of 1/60 s, about 0.017 s, at either end of
        // the second.
        EXPECT_NEAR(GameController::finalWrongLaneDuration, c.wrongWay ? 1.0f : 0.0f, 0.02f);
        EXPECT_NEAR(GameController::currentOppositeLaneDuration, c.wrongWay ? 1.0f : 0.0f, 0.02f);
        EXPECT_NEAR(GameController::finalHighspeedDuration, c.highSpeed ? 1.0f : 0.0f, 0.02f);
    }
}

TEST(CarController, CrashedCarRollsOutAndOnlyPositiveSpeedsDecay) {
    RaceFixture race;
    race.start(GameType::ENDLESS);
    CarController* car = race.car();
    race.car()->hasExtraLife = true;
    car->currentSpeed = 80;
    race.gc()->playerMadeCrash(CollisionType::FRONT, nullptr);
    race.game().stepSeconds(0.5);
    EXPECT_NEAR(car->currentSpeed, 30, 1.0f) << "a wreck loses 100 per second";
    // A decay that ignored the sign would take this further down, and one that clamped to zero
    // would stop the car; both would show after 0.3 s.
    car->currentSpeed = -20;
    race.game().stepSeconds(0.3);
    EXPECT_FLOAT_EQ(car->currentSpeed, -20) << "a car knocked backwards keeps sliding";
}

TEST(CarController, MultiplayerCarWaitsForTheRaceClockAndCoastsAfterItsFinish) {
    RaceFixture race;
    race.start(GameType::MULTIPLAYER);
    CarController* car = race.car();
    race.drive(1.0);
    // Before the race clock passes 0 the car keeps its place on the start line.
    GameController::gameStatus = GameStatus::STARTING;
    // A start time 10 s ahead makes the race clock negative, which is what must hold the car
    // although it was moving a moment ago.
    GameController::multiplayerGameStartTime = Time::time() + 10;
    const Vec3 held = car->getPosition();
    race.game().stepSeconds(0.5);
    EXPECT_FLOAT_EQ(car->getPosition().z, held.z);
    // Only the clock changes here, to about 1 s; the status is still STARTING. The car moving now
    // shows that the clock releases it, not the status.
    GameController::multiplayerGameStartTime = Time::time() - 1;
    race.game().stepSeconds(0.2);
    EXPECT_GT(car->getPosition().z, held.z);

    // After the player's finish it rolls out like a wreck, whatever the pedals say.
    GameController::gameStatus = GameStatus::INGAME;
    CarController::multiplayerSelfFinished = true;
    // At a loss of 100 a second, 60 becomes 10 after half a second. The second half would take it
    // to -40, so the check for 0 also shows that the roll-out stops at rest.
    car->currentSpeed = 60;
    race.drive(0.5);
    EXPECT_NEAR(car->currentSpeed, 10, 1.0f);
    race.drive(0.5);
    EXPECT_FLOAT_EQ(car->currentSpeed, 0);
}

TEST(CarController, GhostCarFollowsItsDriverAndNeverTheControls) {
    // A driver that counts its calls and places the car by that count. Each frame leaves a
    // distinct z, and x = 9 lies beyond the road bound, so a clamp or a sideways move by the
    // normal model would be noticed.
    struct Recorded : GhostDriver {
        int frames = 0;
        void follow(CarController& car, float) override {
            ++frames;
            car.transform().setPosition({9, 0, 40.0f + frames});  // off the road: a ghost is never clamped
        }
    };
    RaceFixture race;
    race.start(GameType::MULTIPLAYER);
    CarController* ghost = CarController::InstantiateOpponent("comet_vip", 0, 0, 0, "");
    ASSERT_NE(ghost, nullptr);
    // The test keeps its own pointer to the driver, so the calls can still be counted after it is
    // handed to the ghost.
    auto driver = std::make_shared<Recorded>();
    ghost->ghostDriver = driver;
    // Lock and throttle are both held so that a ghost reading the player's input would show it in
    // its steering angle.
    InputController::steeringAngle = 1;
    InputController::isGasPressed = true;
    race.game().step(10);
    EXPECT_EQ(driver->frames, 10);
    EXPECT_FLOAT_EQ(ghost->transform().position().x, 9);
    EXPECT_FLOAT_EQ(ghost->steeringAngle, 0) << "the ghost read the player's controls";
    EXPECT_EQ(ghost->roadSideHits, 0);

    ghost->carStatus = CarStatus::CRASHED;
    ghost->currentSpeed = 50;
    race.game().step(6);
    EXPECT_EQ(driver->frames, 10) << "a crashed ghost rolls out instead of following its run";
    EXPECT_LT(ghost->currentSpeed, 50);
}

// ---- mended faults ----------------------------------------------------------------------------------------

TEST(CarControllerFaults, RestartWhileBlinkingLeavesTheCarWholeAndVulnerable) {
    RaceFixture race;
    race.start(GameType::ENDLESS);
    CarController* car = race.car();
    car->realignCar();
    // The frame count has to land in a hidden phase of the blink. If the blink timing changes, the
    // check for a hidden renderer below fails first, and this number needs adjusting.
    race.game().step(14);  // part way through a blink, some renderers hidden
    ASSERT_EQ(car->carStatus, CarStatus::BLINKING);
    bool anyHidden = false;
    for (MeshRenderer* r : car->renderers) anyHidden = anyHidden || !r->visible;
    ASSERT_TRUE(anyHidden);
    race.gc()->restartButtonClicked();
    EXPECT_EQ(car->carStatus, CarStatus::NORMAL);
    EXPECT_FLOAT_EQ(car->totalBlinkDuration, 0);
    for (MeshRenderer* r : car->renderers) {
        // Brake lights and exhaust flames are switched on and off by their own rules, so being
        // hidden after a restart says nothing about the blink.
        bool ownLight = false;
        for (MeshRenderer* b : car->brakeLightRenderers) ownLight = ownLight || b == r;
        for (MeshRenderer* e : car->exhaustRenderers) ownLight = ownLight || e == r;
        if (!ownLight) {
            EXPECT_TRUE(r->visible) << r->gameObject().name << " stayed hidden after the restart";
        }
    }
}

TEST(CarControllerFaults, GhostCarDoesNotTakeOverThePlayersEngineSound) {
    RaceFixture race;
    race.start(GameType::MULTIPLAYER, "golf_r4");
    const int playerSound = race.car()->cachedCarData().engineSoundID;
    ASSERT_EQ(race.sound()->engineSoundID, playerSound);
    CarController* ghost = CarController::InstantiateOpponent("viper_gts", 0, 0, 0, "");
    ASSERT_NE(ghost, nullptr);
    // With equal engines the last check would hold even if the ghost had replaced the player's
    // sound.
    ASSERT_NE(ghost->cachedCarData().engineSoundID, playerSound) << "the test needs two different engines";
    EXPECT_EQ(ghost->carType, CarType::OPPONENT);
    EXPECT_EQ(race.sound()->engineSoundID, playerSound);
}

TEST(CarController, EveryCatalogueCarIsBuiltWithItsParts) {
    RaceFixture race;
    race.start(GameType::ENDLESS);
    for (const std::string& model : RaceData::carModels()) {
        SCOPED_TRACE(model);
        CarController* car = CarController::InstantiatePlayer(model);
        ASSERT_NE(car, nullptr);
        const RaceCarStats& d = car->cachedCarData();
        EXPECT_FLOAT_EQ(car->halfWidth, d.size.x / 2);
        EXPECT_FLOAT_EQ(car->halfLength, d.size.y / 2);
        for (const char* anchor : {"tire_fl", "tire_fr", "tire_bl", "tire_br"})
            EXPECT_NE(car->transform().find(anchor), nullptr) << anchor;
        EXPECT_EQ(car->brakeLightRenderers.size(), 2u);
        EXPECT_NE(car->plateRenderer, nullptr);
        EXPECT_NE(car->shadowGameTransform, nullptr);
        EXPECT_GE(car->renderers.size(), 8u);
        EXPECT_FLOAT_EQ(car->currentStrafeSpeed, d.upgradedHandling);
        // Each car is removed before the next is built, so the catalogue doesn't pile up in one
        // scene.
        GameObject::destroy(car->gameObject());
    }
    // An unknown model must come back as a null pointer, so callers have to check the result
    // before using it.
    EXPECT_EQ(CarController::InstantiatePlayer("no_such_car"), nullptr);
}

}  // namespace
}  // namespace ks::testing
