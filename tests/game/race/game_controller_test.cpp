// The race controller in whole headless races: status machine, crash outcomes, slow motion, nitro, the
// time-attack clock, near passes and the faults mended in the race flow.
#include <gtest/gtest.h>

#include <cmath>

#include "content/cars/traffic_vehicles.h"
#include "menus/settings_controller.h"
#include "platform/engine/engine.h"
#include "platform/engine/random.h"
#include "platform/render/components.h"
#include "race/race_random.h"
#include "tests/game/race/race_fixture.h"
#include "vehicles/traffic_controller.h"

namespace ks::testing {
namespace {

// Tallies the race events raised while it exists. The handlers capture this, so an instance must
// stay where it was built and not be copied or moved. The tests declare it after the fixture,
// which means it is destroyed before the fixture is.
struct EventCounts {
    int started = 0, paused = 0, resumed = 0, ended = 0, restarted = 0;
    SubscriptionBag subs;
    EventCounts() {
        subs.push_back(RaceEvents::gameStarted.subscribe([this] { ++started; }));
        subs.push_back(RaceEvents::gamePaused.subscribe([this] { ++paused; }));
        subs.push_back(RaceEvents::gameResumed.subscribe([this] { ++resumed; }));
        subs.push_back(RaceEvents::gameEnded.subscribe([this] { ++ended; }));
        subs.push_back(RaceEvents::gameRestarted.subscribe([this] { ++restarted; }));
    }
};

// Serves as the end condition for both countdowns. A start waits in STARTING and a resume in
// PAUSED, and both finish by setting INGAME.
bool countdownDone() { return GameController::gameStatus == GameStatus::INGAME; }

// One race is taken through start, pause, resume, crash, game over, restart from the results and
// restart from the pause screen. The stages depend on each other: the counters are never reset, so
// each expected number includes what the earlier stages raised, such as the second start counted
// only after the first restart.
TEST(GameController, RaceWalksThroughTheStatusMachine) {
    RaceFixture race;
    EventCounts ev;
    // Loads without waiting for the countdown, because the STARTING status would be gone once the
    // race is under way.
    race.load(GameType::ENDLESS);
    EXPECT_EQ(GameController::gameStatus, GameStatus::STARTING) << "the scene start must set STARTING";
    EXPECT_EQ(AppState::menuState, MenuState::INGAME);

    ASSERT_TRUE(race.game().stepUntil(countdownDone, 200));
    EXPECT_EQ(ev.started, 1);
    EXPECT_FLOAT_EQ(Time::timeScale(), 1);
    race.drive(1.0);

    race.input()->pauseClicked();
    EXPECT_EQ(GameController::gameStatus, GameStatus::PAUSED);
    EXPECT_EQ(ev.paused, 1);
    EXPECT_FLOAT_EQ(Time::timeScale(), 0);
    EXPECT_TRUE(PauseController::isOpen);

    // Resuming closes the pause screen at once but leaves status and time scale alone until the
    // countdown has run, which the half second below looks into.
    race.input()->resumeClicked();
    EXPECT_FALSE(PauseController::isOpen);
    race.game().stepSeconds(0.5);
    EXPECT_EQ(GameController::gameStatus, GameStatus::PAUSED)
        << "the status stays PAUSED through the countdown";
    EXPECT_FLOAT_EQ(Time::timeScale(), 0);
    ASSERT_TRUE(race.game().stepUntil(countdownDone, 200));
    EXPECT_EQ(ev.resumed, 1);
    EXPECT_EQ(ev.started, 1) << "a resume is not a new start";

    // A crash with no free continue and no ticket, declined: results one second later.
    RaceData::setTickets(0);
    // The offer opens even with no ticket to pay for it, so it has to be declined to get to the
    // game over.
    race.gc()->playerMadeCrash(CollisionType::FRONT, nullptr);
    ASSERT_TRUE(race.offer()->isOpen());
    race.offer()->buttonCancelClicked();
    // 0.9 s and then 0.2 s put one check on either side of the one-second delay: still racing at
    // 0.9, over at 1.1.
    race.game().stepSeconds(0.9);
    EXPECT_EQ(GameController::gameStatus, GameStatus::INGAME);
    race.game().stepSeconds(0.2);
    EXPECT_EQ(GameController::gameStatus, GameStatus::GAMEOVER);
    EXPECT_EQ(ev.ended, 1);
    EXPECT_TRUE(race.results()->isOpen);

    // The restart sets STARTING and raises its event inside the click, so the checks need no step.
    // The start event comes later, when the new countdown is through.
    race.results()->restartButtonClicked();
    EXPECT_EQ(GameController::gameStatus, GameStatus::STARTING);
    EXPECT_EQ(ev.restarted, 1);
    EXPECT_FALSE(race.results()->isOpen);
    ASSERT_TRUE(race.game().stepUntil(countdownDone, 200));
    EXPECT_EQ(ev.started, 2);

    // Restart from the pause screen asks first; "yes" starts over.
    race.drive(0.5);
    race.input()->pauseClicked();
    race.input()->restartClicked();
    race.game().step();  // the popup opens one frame later
    PopupController* popup = PopupController::instance();
    ASSERT_TRUE(popup->isOpen());
    EXPECT_EQ(popup->titleLabel, "pleaseconfirm");
    ASSERT_EQ(popup->activeButtons.size(), 2u);
    EXPECT_EQ(popup->activeButtons[0]->buttonLabel, "cancel");
    // The second button is the one that confirms. The test clicks it by position, so these checks
    // on the order also guard the click below.
    EXPECT_EQ(popup->activeButtons[1]->color, PopupButtonColor::YELLOW);
    popup->clickButton(*popup->activeButtons[1]);
    EXPECT_EQ(GameController::gameStatus, GameStatus::STARTING);
    EXPECT_FALSE(PauseController::isOpen);
    EXPECT_EQ(ev.restarted, 2);
}

// A resume is counted down while the time scale is 0, so a timer fed by game time would stand
// still. The marks check what the display reads at set moments of real time after the resume
// click.
TEST(GameController, CountdownRunsOnRealTimeWhileTheRaceIsFrozen) {
    RaceFixture race;
    race.start(GameType::ENDLESS);
    race.input()->pauseClicked();
    InGameController* hud = InGameController::instance();
    race.input()->resumeClicked();
    struct Mark {
        double at;
        const char* text;
    };
    // The samples come in pairs around each change of text: 3 becomes 2 between 0.35 and 0.45 s, 2
    // becomes 1 between 0.85 and 0.95 s, and 1 becomes GO between 1.35 and 1.45 s. Each number
    // after the first therefore stands for about half a second.
    const Mark marks[] = {{0.35, "3"}, {0.45, "2"}, {0.85, "2"}, {0.95, "1"}, {1.35, "1"}, {1.45, "GO"}};
    double t = 0;
    for (const Mark& m : marks) {
        // Marks count from the resume click, so only the gap to the previous one is stepped: 0.35
        // s first, then 0.10 s, then 0.40 s.
        race.game().stepSeconds(m.at - t);
        t = m.at;
        EXPECT_EQ(hud->timerText, m.text) << "at " << m.at << " s of real time";
    }
    EXPECT_EQ(GameController::gameStatus, GameStatus::INGAME);
}

// One row of the crash table: the first fields set up the crash, continueIt is the player's
// answer, and offer, realigned and gameOver are what must follow. continueIt has a meaning only in
// rows where offer is true.
struct CrashCase {
    const char* name;
    GameType type;
    bool extraLife;
    int tickets;
    bool offer;       // the continue offer opens
    bool continueIt;  // then the player presses continue
    bool realigned;   // the car is back on the road (blinking)
    bool gameOver;    // the race has ended
};

// Runs each row in a race of its own: crash, answer or ignore the offer, then wait until whichever
// delayed outcome applies has happened. Realigned and gameOver are opposites in these rows, so a
// race that does neither or both fails.
TEST(GameController, CrashOutcomesByGameTypeExtraLifeAndTickets) {
    const CrashCase cases[] = {
        {"endless with a free continue", GameType::ENDLESS, true, 0, false, false, true, false},
        {"endless, ticket spent", GameType::ENDLESS, false, 1, true, true, true, false},
        {"endless, no ticket to spend", GameType::ENDLESS, false, 0, true, true, false, true},
        {"endless, offer declined", GameType::ENDLESS, false, 3, true, false, false, true},
        {"time attack, offer declined", GameType::TIME_ATTACK, false, 2, true, false, false, true},
        {"time attack with a free continue", GameType::TIME_ATTACK, true, 0, false, false, true, false},
        {"free ride never ends", GameType::FREE_RIDE, false, 0, false, false, true, false},
        {"multiplayer never ends", GameType::MULTIPLAYER, false, 0, false, false, true, false},
    };
    for (const CrashCase& c : cases) {
        SCOPED_TRACE(c.name);
        RaceFixture race;
        race.start(c.type);
        race.drive(1.0);
        // Overrides whatever free continue the chosen car brought along, so the row alone decides.
        race.car()->hasExtraLife = c.extraLife;
        RaceData::setTickets(c.tickets);
        race.gc()->playerMadeCrash(CollisionType::FRONT, nullptr);
        EXPECT_EQ(race.car()->carStatus, CarStatus::CRASHED);
        EXPECT_EQ(race.offer()->isOpen(), c.offer);
        if (c.offer) {
            // In the row without a ticket this click changes nothing. The offer then runs out like
            // an ignored one, and the race ends.
            if (c.continueIt) race.offer()->buttonContinueClicked();
            // An unanswered offer closes by itself after four seconds.
            race.game().stepSeconds(4.2);
            EXPECT_FALSE(race.offer()->isOpen());
        }
        // Covers the slowest row: an ignored offer closes at 4 s and the race ends at 5 s, while
        // 4.2 + 1.1 gives 5.3 s. Without an offer the 1.1 s alone outlasts the one-second realign.
        race.game().stepSeconds(1.1);
        // Both statuses count as back on the road, because the rows reach this point at different
        // ages. A free continue realigned the car about 0.1 s ago, a paid one more than five
        // seconds ago.
        EXPECT_EQ(race.car()->carStatus == CarStatus::BLINKING || race.car()->carStatus == CarStatus::NORMAL,
                  c.realigned);
        EXPECT_EQ(GameController::gameStatus == GameStatus::GAMEOVER, c.gameOver);
        if (c.realigned) {
            EXPECT_FLOAT_EQ(race.car()->transform().position().x, race.car()->startX());
        }
        // Leaves out the row that pressed continue with no ticket, where nothing was spent and no
        // continue was counted.
        if (c.offer && c.continueIt && c.tickets > 0) {
            EXPECT_EQ(RaceData::tickets(), c.tickets - 1);
            EXPECT_EQ(GameController::ticketContinueCount, 1);
        }
        EXPECT_FALSE(race.car()->hasExtraLife) << "the free continue is used up by any survived crash";
    }
}

// Pins the realign delay between 0.95 s and 1.05 s after the crash, then crashes once more to show
// that the free continue works a single time.
TEST(GameController, FreeContinueRealignsAfterOneSecondAndTheNextCrashOffersATicket) {
    RaceFixture race;
    race.start(GameType::ENDLESS, "actros");
    ASSERT_TRUE(race.car()->hasExtraLife) << "this car comes with a free continue";
    race.drive(1.0);
    race.gc()->playerMadeCrash(CollisionType::LEFT, nullptr);
    EXPECT_FALSE(race.offer()->isOpen());
    race.game().stepSeconds(0.95);
    EXPECT_EQ(race.car()->carStatus, CarStatus::CRASHED) << "realigned before the second was up";
    race.game().stepSeconds(0.1);
    EXPECT_EQ(race.car()->carStatus, CarStatus::BLINKING);
    race.drive(1.5);
    race.gc()->playerMadeCrash(CollisionType::LEFT, nullptr);
    EXPECT_TRUE(race.offer()->isOpen()) << "the second crash must offer a ticket";
}

// Two tickets at the start leave one in hand at the second crash, so the missing offer comes from
// the continue already used and not from an empty count.
TEST(GameController, SecondCrashAfterAContinueEndsTheRaceWithoutAnOffer) {
    RaceFixture race;
    race.start(GameType::ENDLESS);
    RaceData::setTickets(2);
    race.gc()->playerMadeCrash(CollisionType::FRONT, nullptr);
    race.offer()->buttonContinueClicked();
    race.drive(2.0);
    race.gc()->playerMadeCrash(CollisionType::FRONT, nullptr);
    EXPECT_FALSE(race.offer()->isOpen());
    race.game().stepSeconds(1.05);
    EXPECT_EQ(GameController::gameStatus, GameStatus::GAMEOVER);
    EXPECT_EQ(RaceData::tickets(), 1);
}

// The first part brackets the end of slow motion for a short and a longer reserve. The second lets
// an empty reserve fill up and checks both the rate and the upper limit.
TEST(GameController, SlowMotionReserveDrainsInGameTimeAndRefillsSlowly) {
    struct Case {
        float reserve;
        double realSeconds;
        bool stillOn;
    };
    // 0.1 s of reserve lasts 0.1 s of game time, which is 0.4 s of real time at a quarter speed.
    const Case cases[] = {{0.1f, 0.35, true}, {0.1f, 0.45, false}, {1.5f, 5.9, true}, {1.5f, 6.1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "reserve " << c.reserve << " after " << c.realSeconds << " s");
        RaceFixture race;
        race.start(GameType::ENDLESS);
        // Read before slow motion begins, as the reference for the strafe speed during and after
        // it.
        const float handling = race.car()->cachedCarData().upgradedHandling;
        race.gc()->slowmotionPressed();
        // The frame already under way keeps its full length; from the next one on time runs at a quarter.
        race.game().step();
        // Set after the first step, so that the full-length frame does not eat into the reserve
        // being timed.
        GameController::slowmotionTimeLeft = c.reserve;
        EXPECT_FLOAT_EQ(Time::timeScale(), 0.25f);
        // At a quarter of the time scale, five times the strafe speed still moves the car sideways
        // 1.25 times as fast in real time as its normal handling would.
        EXPECT_FLOAT_EQ(race.car()->currentStrafeSpeed, handling * 5);
        EXPECT_TRUE(race.sound()->slowedDown);
        race.drive(c.realSeconds);
        EXPECT_EQ(GameController::isSlowMotionActive, c.stillOn);
        EXPECT_FLOAT_EQ(Time::timeScale(), c.stillOn ? 0.25f : 1.0f);
        if (!c.stillOn) {
            EXPECT_FLOAT_EQ(race.car()->currentStrafeSpeed, handling);
            EXPECT_FALSE(race.sound()->slowedDown);
        }
    }

    RaceFixture race;
    race.start(GameType::ENDLESS);
    // Starts from empty, so the amount after ten seconds is the refill alone: 10 x 0.05 = 0.5.
    GameController::slowmotionTimeLeft = 0;
    race.drive(10.0);
    EXPECT_NEAR(GameController::slowmotionTimeLeft, 0.5f, 0.01f)
        << "the reserve refills at 0.05 s per second";
    // 31 seconds in all would add up to 1.55 without a limit. Refilling stops once the total is
    // reached, and the frame that reaches it may overshoot by its own small share, hence a lower
    // bound at the total and an upper one just above it.
    race.drive(21.0);
    EXPECT_GE(GameController::slowmotionTimeLeft, GameController::slowmotionTotalTime);
    EXPECT_LT(GameController::slowmotionTimeLeft, GameController::slowmotionTotalTime + 0.01f);
}

// Tells two flags apart: isNitroDown follows the button, isNitroActive says whether nitro is
// burning. They differ when the button is held on an empty reserve. The steps share one race and
// each starts from the state the previous one left, so their order cannot be changed.
TEST(GameController, NitroEngagesReleasesAndRunsOut) {
    RaceFixture race;
    race.start(GameType::ENDLESS);
    struct Step {
        const char* what;
        float reserve;  // < 0: leave it
        int action;     // 0 press, 1 release, 2 drive 1 s, 3 near pass
        bool active, down;
    };
    const Step steps[] = {
        {"press with a reserve", 5, 0, true, true},
        {"release", -1, 1, false, false},
        {"release again changes nothing", -1, 1, false, false},
        {"press with an empty reserve", 0, 0, false, true},
        {"a near pass while held re-engages", -1, 3, true, true},
        {"the refilled half second runs out", -1, 2, false, true},
        {"release while empty", -1, 1, false, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // A negative reserve in the table means that the amount left by the earlier steps carries
        // on.
        if (s.reserve >= 0) GameController::nitroTimeLeft = s.reserve;
        switch (s.action) {
            case 0:
                InputController::nitroPressed.raise();
                break;
            case 1:
                InputController::nitroReleased.raise();
                break;
            case 2:
                race.drive(1.0);
                break;
            case 3:
                // A near pass adds nitro, and with the button still held that alone starts the
                // burn again, without a new press.
                GameController::playerMadeNearPass(1);
                break;
        }
        EXPECT_EQ(GameController::isNitroActive, s.active);
        EXPECT_EQ(GameController::isNitroDown, s.down);
        // Sound and exhaust go with the burn, not with the button: both are off while the button
        // is held on an empty reserve.
        EXPECT_EQ(race.sound()->nitroSoundPlaying, s.active);
        EXPECT_EQ(race.car()->exhaustOn, s.active);
    }
}

TEST(GameController, NitroLiftsTheTopSpeedByFiftyAndTheCarDriftsBackAfterwards) {
    RaceFixture race;
    race.start(GameType::ENDLESS);
    const float top = race.car()->cachedCarData().upgradedMaxSpeed;
    // Reserve and total are raised together, so that neither the amount nor its upper limit ends
    // the boost within the 20 seconds driven.
    GameController::nitroTimeLeft = GameController::nitroTotalTime = 100;
    // Begins just under the normal top speed, so the drive is spent on the extra fifty and not on
    // getting up to speed.
    race.car()->currentSpeed = top - 1;
    InputController::nitroPressed.raise();
    race.drive(20.0);
    EXPECT_NEAR(race.car()->currentSpeed, top + 50, 0.1f);
    InputController::nitroReleased.raise();
    race.drive(2.0);
    // Two seconds after the release at 1.5 per second make the 3 that is taken off. The car does
    // not drop back to its normal top speed at once.
    EXPECT_NEAR(race.car()->currentSpeed, top + 50 - 3, 0.1f)
        << "above the top speed the car loses 1.5 per second";
}

// Unlike a declined offer, a clock that runs out has no one-second delay: within two steps the
// status, the car, the results and the engine sound have all changed.
TEST(GameController, TimeAttackClockRunsOutIntoTheResultsAtOnce) {
    RaceFixture race;
    race.start(GameType::TIME_ATTACK);
    EXPECT_FLOAT_EQ(GameController::timeAttackLeftTime, 60);
    race.drive(2.0);
    EXPECT_NEAR(GameController::timeAttackLeftTime, 58, 0.05f);
    // Less than one frame's worth of time is left, so the clock is empty after the next steps
    // without driving the whole minute.
    GameController::timeAttackLeftTime = 0.01f;
    race.game().step(2);
    EXPECT_EQ(GameController::gameStatus, GameStatus::GAMEOVER);
    // The car is put into CRASHED although nothing was hit.
    EXPECT_EQ(race.car()->carStatus, CarStatus::CRASHED);
    EXPECT_TRUE(race.results()->isOpen);
    // The duration is time actually raced, about 2 s. It is not worked out from the clock, which
    // was overwritten and would suggest the full 60.
    EXPECT_NEAR(GameController::timeAttackTotalDuration, 2.0f, 0.1f);
    EXPECT_TRUE(race.sound()->engineFadedOut);
}

// Enters and leaves the extra-time road by calling the car's contact handlers, with no strip
// involved. One frame of known length then makes the gain exact enough for a tight tolerance.
TEST(GameController, ExtraTimeRoadAddsTimeInProportionToSpeed) {
    RaceFixture race;
    race.start(GameType::TIME_ATTACK);
    race.car()->ExtraTimeColliderEnter();
    EXPECT_TRUE(GameController::isInExtraTime);
    // The frame after a 0.1 s frame runs 0.1 s of game time.
    race.game().scriptFrameTimes({0.1});
    // This step only brings in the scripted frame time; the 0.1 s of game time is run by the step
    // after it, which is the one measured.
    race.game().step();
    race.car()->currentSpeed = 100;
    const float before = GameController::timeAttackLeftTime;
    race.game().step();
    // 0.1 s at 4 s per second is 0.4. The figure is net: the ordinary countdown is not taken off
    // as well while extra time is on.
    EXPECT_NEAR(GameController::timeAttackLeftTime - before, 0.4f, 1e-4f) << "speed 100 adds 4 s per second";
    race.car()->ExtraTimeColliderExit();
    EXPECT_FALSE(GameController::isInExtraTime);
}

TEST(GameController, TimeAttackWarningPulseBelowElevenSeconds) {
    RaceFixture race;
    race.start(GameType::TIME_ATTACK);
    // At 60 frames a second one step leaves about 11.003, still above the limit, and three more
    // leave about 10.95, just below it. The start value is chosen to put the limit between the two
    // checks.
    GameController::timeAttackLeftTime = 11.02f;
    race.game().step();
    EXPECT_FALSE(InGameController::isTimeAttackTimerAnimationRunning);
    race.game().step(3);
    EXPECT_TRUE(InGameController::isTimeAttackTimerAnimationRunning);
    race.car()->ExtraTimeColliderEnter();
    // Twice the speed of 100 adds about 8 s per second, so 0.2 s wins back some 1.6 s and lifts
    // the clock well clear of eleven.
    race.car()->currentSpeed = 200;
    race.game().stepSeconds(0.2);
    EXPECT_FALSE(InGameController::isTimeAttackTimerAnimationRunning)
        << "time won back above 11 s stops the pulse";
}

// Each near pass pays 100 times the multiplier standing before it and then raises the multiplier
// by one. Waiting too long lets it fall back to 1, so the next pass earns the plain 100 again.
TEST(GameController, NearPassChainsScoreAndTheMultiplierWindowCloses) {
    RaceFixture race;
    race.start(GameType::ENDLESS);
    race.car()->currentSpeed = race.car()->baseSpeed = 50;  // below the speed that scores by itself
    struct Pass {
        double waitBefore;
        float gained;
        int multiplierAfter;
    };
    // Waits of 3 s keep the chain alive: 100 x 1, 100 x 2, 100 x 3. The wait of 4.5 s breaks it,
    // so the last pass pays 100 and leaves the multiplier at 2.
    const Pass passes[] = {{0, 100, 2}, {3, 200, 3}, {3, 300, 4}, {4.5, 100, 2}};
    for (const Pass& p : passes) {
        race.drive(p.waitBefore, false);
        // Read after the wait, so the difference holds the points of this pass alone.
        const float before = GameController::selfScore;
        GameController::playerMadeNearPass(-1);
        EXPECT_FLOAT_EQ(GameController::selfScore - before, p.gained);
        EXPECT_EQ(GameController::selfScoreMultiplier, p.multiplierAfter);
    }
    // The highest multiplier and the number of passes belong to the whole race; the broken chain
    // does not lower them.
    EXPECT_EQ(GameController::maxScoreMultiplier, 4);
    EXPECT_EQ(GameController::finalNearPassCount, 4);
}

// Checks the coin sums from hand-set final values, without a race. Fractions are dropped, not
// rounded: a score of 54321.9 pays 543, and 33.35 s at high speed pays 333. Forty near passes pay
// 800, which is 20 each. The total adds the parts: 543 + 1234 + 800 + 333 + 40 = 2950.
TEST(GameController, FinalValuesAndCoins) {
    GameController::finalDistance = 12.34f;
    GameController::finalScore = 54321.9f;
    GameController::finalNearPassCount = 40;
    GameController::finalHighspeedDuration = 33.35f;
    GameController::finalWrongLaneDuration = 10.05f;
    EXPECT_EQ(GameController::getFinalScoreCoins(), 543);
    EXPECT_EQ(GameController::getFinalDistanceCoins(), 1234);
    EXPECT_EQ(GameController::getFinalNearPassCoins(), 800);
    EXPECT_EQ(GameController::getFinalHighSpeedCoins(), 333);
    EXPECT_EQ(GameController::getFinalWrongLaneCoins(), 40);
    EXPECT_EQ(GameController::getFinalTotalCoins(), 2950);
    // The displayed text is rounded to one decimal, unlike the coins. The float nearest to 10.05
    // lies slightly above it, so it comes out as 10.1.
    EXPECT_EQ(GameController::getFinalWrongLane(), "10.1");
    // The values are static and no fixture is used here, so they are cleared by hand to keep them
    // out of the tests that follow.
    resetRaceClassWideState();
}

// Checks how density turns into a number of cars, with both ends of the range included: none at 0
// and 14 at 1. In between the product is rounded, so 0.25 gives 3.5 and then 4.
TEST(GameController, FreeRideStartsFromTheChosenSettings) {
    struct Case {
        float density;
        int cars;
    };
    const Case cases[] = {{0.5f, 7}, {0.25f, 4}, {0, 0}, {1, 14}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "density " << c.density);
        RaceFixture race;
        TrafficVehicles::registerPrefabs();
        // The choices have to be in place before the start, because the ride takes them over on
        // its way into the race.
        FreeModeSettingsController::chosenSpeed = 0.3f;
        FreeModeSettingsController::chosenDensity = c.density;
        race.start(GameType::FREE_RIDE);
        ASSERT_NE(race.gc()->trafficController, nullptr);
        EXPECT_EQ(race.gc()->trafficController->maxAICount, c.cars);
        EXPECT_FLOAT_EQ(race.gc()->freeModeSpeed, 0.3f);
        EXPECT_FLOAT_EQ(Time::timeScale(), 1);
    }
}

// With tutorials pending, tilt control shows its panel at the start and arms neither later
// tutorial. Button control shows nothing at the start and arms the high-speed and nitro ones
// instead. With none pending, neither happens.
TEST(GameController, ControlsTutorialShowsOnlyForTiltControl) {
    struct Case {
        ControlMode mode;
        bool pending;
        int tutorialsAtStart;
        bool armed;
    };
    const Case cases[] = {
        {ControlMode::GYRO, true, 1, false},
        {ControlMode::GYRO, false, 0, false},
        {ControlMode::BUTTONS, true, 0, true},
    };
    for (const Case& c : cases) {
        RaceFixture race;
        RaceData::setControlMode(c.mode);
        RaceData::setTutorialsPending(c.pending);
        race.load(GameType::ENDLESS);
        TutorialController* tutorial = TutorialController::instance();
        EXPECT_EQ(tutorial->shownCount, c.tutorialsAtStart);
        // Only a row whose panel opened has something to close. Without these calls the race would
        // stay frozen and the wait for INGAME below would run out.
        if (tutorial->isOpen()) {
            EXPECT_FLOAT_EQ(Time::timeScale(), 0) << "the race waits behind the controls panel";
            tutorial->closeOpenTutorial();  // both pages
            tutorial->closeOpenTutorial();
        }
        ASSERT_TRUE(
            race.game().stepUntil([] { return GameController::gameStatus == GameStatus::INGAME; }, 400));
        EXPECT_EQ(GameController::willDisplayTutorialForHighSpeed, c.armed);
        EXPECT_EQ(GameController::willDisplayTutorialForNitro, c.armed);
        EXPECT_FLOAT_EQ(Time::timeScale(), 1) << "a tutorial must never leave the race frozen";
    }
}

// A tutorial in mid-race freezes time twice over: first behind its panel, then through a countdown
// once it is closed. The time-attack clock is set back to its full 60 s, although three seconds
// had already been driven.
TEST(GameController, HighSpeedTutorialRestartsTheTimeAttackClock) {
    RaceFixture race;
    RaceData::setControlMode(ControlMode::BUTTONS);
    RaceData::setTutorialsPending(true);
    race.start(GameType::TIME_ATTACK);
    race.drive(3.0);
    // Fast enough to set off the armed tutorial within a single step. The flag is cleared when it
    // shows, so it does not come up again.
    race.car()->currentSpeed = 101;
    race.game().step();
    EXPECT_FALSE(GameController::willDisplayTutorialForHighSpeed);
    EXPECT_FLOAT_EQ(Time::timeScale(), 0) << "frozen behind the tutorial";
    TutorialController::instance()->closeOpenTutorial();
    EXPECT_FLOAT_EQ(Time::timeScale(), 0) << "frozen until the countdown after the tutorial";
    // Waits on the time scale and stops at the first moment it moves, before the clock has had a
    // chance to run down from 60.
    ASSERT_TRUE(race.game().stepUntil([] { return Time::timeScale() > 0; }, 200));
    EXPECT_FLOAT_EQ(GameController::timeAttackLeftTime, 60);
}

// In a free ride the restart button leads back to the settings window and skips the confirmation
// that other modes ask for. Restart event, status and car position are all checked before any
// further step, so the race has been reset by the time the window is asked for.
TEST(GameController, FreeRideRestartFromThePauseGoesThroughItsSettings) {
    RaceFixture race;
    EventCounts ev;
    FreeModeSettingsController::chosenDensity = 0.5f;
    race.start(GameType::FREE_RIDE);
    FreeModeSettingsController* settings = FreeModeSettingsController::instance();
    // The first start has already shown the settings once, which is why the restart must bring the
    // count to 2.
    ASSERT_EQ(settings->timesShown, 1);
    race.drive(1.0);
    race.input()->pauseClicked();
    race.input()->restartClicked();
    EXPECT_EQ(settings->timesShown, 2) << "a free ride restarts through its settings screen, not a popup";
    EXPECT_FALSE(PopupController::instance()->isOpen());
    EXPECT_FALSE(PauseController::isOpen);
    EXPECT_EQ(GameController::gameStatus, GameStatus::STARTING);
    EXPECT_EQ(ev.restarted, 1);
    EXPECT_FLOAT_EQ(race.car()->transform().position().z, 0);
    ASSERT_TRUE(race.game().stepUntil(countdownDone, 200));
}

// The braces end the first race before the second begins, since the two need different sets of
// registered scenes: one without a main menu and one with it.
TEST(GameController, SettingsAndHomeButtons) {
    {
        RaceFixture race;
        race.start(GameType::ENDLESS);
        race.input()->pauseClicked();
        race.input()->settingsClicked();
        race.game().step();  // the window opens one frame after it is asked to
        EXPECT_TRUE(SettingsController::instance()->isOpen);
        SettingsController::instance()->buttonCloseClicked();
        EXPECT_FALSE(SettingsController::instance()->isOpen);

        // Without a main menu in this build, home leaves the game.
        race.input()->homeClicked();
        EXPECT_TRUE(LoadingController::isOpen);
        EXPECT_FLOAT_EQ(Time::timeScale(), 1);
        EXPECT_TRUE(race.game().engine().quitRequested());
    }
    RaceFixture withMenu;
    // An empty scene under this name is enough, because only the switch to it is checked.
    SceneManager::registerScene("mainmenu", [] {});
    withMenu.start(GameType::ENDLESS);
    withMenu.input()->homeClicked();
    EXPECT_TRUE(withMenu.game().stepUntil([] { return SceneManager::activeSceneName() == "mainmenu"; }, 5));
    EXPECT_FALSE(withMenu.game().engine().quitRequested());
}

// Compares generator states instead of drawn numbers, which shows that nothing was drawn between
// seeding and the check and leaves the generators untouched.
TEST(GameController, SeedIsSetWhenTheRaceSceneStarts) {
    RaceFixture race;
    Random::initState(42);
    // Records what a generator freshly seeded with 42 looks like; the race's own start has to
    // reproduce it.
    const Random::State seeded = Random::state();
    RaceScene::setSeed(42);
    // Moves the generator well away from the expected state, so that equality after the load can
    // come only from the race seeding it again.
    Random::initState(7);
    for (int i = 0; i < 5; ++i) Random::next();  // draws made in the menus before the race
    race.load(GameType::ENDLESS);
    EXPECT_EQ(Random::state(), seeded) << "the race's generator did not start from its seed";
    // The traffic draws nothing before "GO"; its stream stands where the race's seed put it.
    EXPECT_EQ(RaceRandom::seed(), 42);
    // The traffic has a stream of its own, seeded from the race's seed and the stream's name. A
    // new stream built the same way must be in the same state.
    EXPECT_EQ(RaceRandom::traffic.state(),
              RandomStream(RaceRandom::streamSeed(42, RaceRandom::Stream::TRAFFIC)).state());
}

// Drives 1200 frames, 20 s at 60 a second, from the default profile with the gas held. Each
// tutorial is closed as soon as it shows, and the longest unbroken run of frozen frames is what
// gets measured.
TEST(GameController, FreshProfileNeverLeavesTheRaceFrozen) {
    RaceFixture race;
    RaceData::resetForTests();  // the stored defaults: tutorials to show, control mode from the device
    race.start(GameType::TIME_ATTACK);
    int frozenFrames = 0, longestFrozen = 0;
    for (int i = 0; i < 60 * 20; ++i) {
        InputController::isGasPressed = true;
        // A near pass every 120 frames, the very first included, also sets off anything that waits
        // for a pass or for the nitro it gives.
        if (i % 120 == 0) GameController::playerMadeNearPass(1);
        race.game().step();
        // The player answers each tutorial as soon as it shows.
        if (TutorialController* t = TutorialController::instance(); t->isOpen()) t->closeOpenTutorial();
        // Counts consecutive frozen frames and falls to zero on any running frame, so several
        // short freezes are not added together.
        frozenFrames = Time::timeScale() == 0 ? frozenFrames + 1 : 0;
        longestFrozen = std::max(longestFrozen, frozenFrames);
    }
    // Guards the test itself: a car that stayed slow would not have met the tutorials tied to
    // speed, and the frozen-time check would mean little.
    EXPECT_GT(race.car()->currentSpeed, 120) << "the race should have reached every tutorial's speed";
    EXPECT_LE(longestFrozen, 90) << "the race stayed frozen longer than a countdown";
    EXPECT_FLOAT_EQ(Time::timeScale(), 1);
}

// Checks that the camera keeps its speed after the crash and that the car is realigned to where
// the camera has got to, rather than to where it was hit. The car chosen here brings a free
// continue, so no offer has to be answered.
TEST(GameController, CameraGlidesOnPastAWreckAndTheCarComesBackWhereItStopped) {
    RaceFixture race;
    race.start(GameType::ENDLESS, "actros");
    // Base and current speed are set together, so the car is at a steady 100 when the camera's
    // speed is read.
    race.car()->currentSpeed = race.car()->baseSpeed = 100;  // 52 units per second
    race.car()->currentGear = 7;
    race.drive(1.0, false);
    CameraController* cam = CameraController::instance();
    const float glideSpeed = cam->cameraSpeed;
    EXPECT_NEAR(glideSpeed, 52, 0.5f);
    race.gc()->playerMadeCrash(CollisionType::FRONT, nullptr);
    const float camZ = cam->transform().position().z;
    race.game().stepSeconds(0.5);
    // At 52 units per second half a second would carry it about 26 units, so 10 is a loose bound
    // that a stopped camera still fails.
    EXPECT_GT(cam->transform().position().z, camZ + 10) << "the camera stopped dead with the wreck";
    // Brings the time since the crash to 1.1 s, just past the one-second realign, while the car is
    // still blinking.
    race.game().stepSeconds(0.6);
    ASSERT_EQ(race.car()->carStatus, CarStatus::BLINKING);
    // Back on the road level with the camera, across the road where a race starts.
    EXPECT_NEAR(race.car()->transform().position().z,
                cam->transform().position().z - cam->currentCameraSettings.offsetZ, 1.5f);
    EXPECT_FLOAT_EQ(race.car()->transform().position().x, race.car()->startX());
}

TEST(GameController, CrashEffectPlaysWhereTheCarWasHitAndRidesWithIt) {
    RaceFixture race;
    race.start(GameType::ENDLESS);
    GameController* gc = race.gc();
    ASSERT_NE(gc->crashParticle, nullptr) << "the race has no crash effect";
    EXPECT_FALSE(gc->crashParticle->isPlaying());
    // A point at the car's side, half a width from its middle and level with it lengthwise.
    const Vec3 at = race.car()->getPosition() + Vec3{race.car()->halfWidth, 0, 0};
    gc->playCrashParticleAtPos(at, true);
    EXPECT_TRUE(gc->crashParticle->isPlaying());
    EXPECT_EQ(gc->crashParticleGO->transform().parent(), &race.car()->transform());
    // The effect is parented to the car, yet it is its world position that must match the given
    // point.
    EXPECT_NEAR(glm::length(gc->crashParticleGO->transform().position() - at), 0, 1e-3f);
    race.drive(0.5);
    const Vec3 offset = gc->crashParticleGO->transform().position() - race.car()->getPosition();
    // The point was offset sideways only, so a burst that rides along stays at zero lengthwise
    // distance while the car drives on.
    EXPECT_NEAR(offset.z, 0, 0.05f) << "the burst did not follow the car";
}

// Two of the offer's four seconds are run, so it is still open at the second check and the whole
// loss on the clock falls within its time.
TEST(GameController, TheContinueOfferDoesNotStopTheTimeAttackClock) {
    RaceFixture race;
    race.start(GameType::TIME_ATTACK);
    RaceData::setTickets(1);
    race.gc()->playerMadeCrash(CollisionType::FRONT, nullptr);
    ASSERT_TRUE(race.offer()->isOpen());
    const float before = GameController::timeAttackLeftTime;
    race.game().stepSeconds(2.0);
    EXPECT_TRUE(race.offer()->isOpen());
    EXPECT_NEAR(before - GameController::timeAttackLeftTime, 2.0f, 0.05f);
    EXPECT_FLOAT_EQ(Time::timeScale(), 1);
}

// ---- mended faults ----------------------------------------------------------------------------------------

TEST(GameControllerFaults, NitroAndExtraTimeDoNotSurviveIntoTheNextRace) {
    // Left over from an earlier race in the same run.
    GameController::isInExtraTime = true;
    // The flags are static and outlive any single race, so they are set before the fixture exists
    // and have to be cleared on the way into the new race.
    GameController::isNitroActive = true;
    GameController::isNitroDown = true;
    RaceFixture race;
    race.start(GameType::TIME_ATTACK);
    EXPECT_FALSE(GameController::isInExtraTime);
    EXPECT_FALSE(GameController::isNitroActive);
    EXPECT_FALSE(GameController::isNitroDown);

    GameController::nitroTimeLeft = 5;
    InputController::nitroPressed.raise();
    race.car()->ExtraTimeColliderEnter();
    race.car()->currentSpeed = 150;
    race.drive(1.0);
    // Makes sure there is a duration to clear; otherwise the final check for zero would pass
    // without proving anything.
    ASSERT_GT(GameController::currentHighSpeedDuration, 0);
    race.input()->pauseClicked();
    // Everything is checked straight after the call with no step between, so the reset has to
    // happen in the restart itself and cover the sound and the exhaust as well as the flags.
    GameController::playAgain();
    EXPECT_FALSE(GameController::isInExtraTime);
    EXPECT_FALSE(GameController::isNitroActive);
    EXPECT_FALSE(GameController::isNitroDown);
    EXPECT_FALSE(race.sound()->nitroSoundPlaying);
    EXPECT_FALSE(race.car()->exhaustOn);
    EXPECT_FLOAT_EQ(GameController::currentHighSpeedDuration, 0);
}

// A crash leaves something due in one second: a realign with a free continue, a game over once the
// offer is declined. The restart comes halfway through that second, and neither may reach the new
// run.
TEST(GameControllerFaults, RestartCancelsTheLastRunsPendingOutcomes) {
    struct Case {
        const char* name;
        bool extraLife;
    };
    for (const Case c : {Case{"pending realign", true}, Case{"pending game over", false}}) {
        SCOPED_TRACE(c.name);
        RaceFixture race;
        race.start(GameType::ENDLESS);
        race.car()->hasExtraLife = c.extraLife;
        race.gc()->playerMadeCrash(CollisionType::FRONT, nullptr);
        // Without a free continue the crash only opens the offer; declining it is what starts the
        // game-over delay.
        if (!c.extraLife) race.offer()->buttonCancelClicked();
        race.game().stepSeconds(0.5);
        race.gc()->restartButtonClicked();
        ASSERT_TRUE(race.game().stepUntil(countdownDone, 200));
        // Drives long enough for the half second still outstanding at the restart to run out, had
        // it been kept.
        race.drive(1.0);
        EXPECT_EQ(GameController::gameStatus, GameStatus::INGAME) << "the old game over ended the new run";
        EXPECT_EQ(race.car()->carStatus, CarStatus::NORMAL) << "the old realign fired in the new run";
    }
}

// Sends the app to the background in different moments of a race. Only plain racing may turn into
// a pause; in the other rows the status must not become PAUSED and no pause event may be raised.
TEST(GameControllerFaults, BackgroundPausesOnlyWhereThePauseButtonWould) {
    struct Case {
        const char* when;
        int setup;
        bool pauses;
    };
    // setup: 0 racing, 1 countdown, 2 crashed, 3 continue offer open, 4 paused already
    const Case cases[] = {{"racing", 0, true},
                          {"during the countdown", 1, false},
                          {"with the car crashed", 2, false},
                          {"with the continue offer open", 3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        RaceFixture race;
        EventCounts ev;
        // This row stops inside the countdown, so it loads the race and steps half a second
        // instead of waiting for INGAME.
        if (c.setup == 1) {
            race.load(GameType::ENDLESS);
            race.game().stepSeconds(0.5);
        } else {
            race.start(GameType::ENDLESS);
            race.drive(0.5);
        }
        if (c.setup == 2) {
            // The free continue decides what the crash leaves behind: with it a wreck waiting to
            // be realigned, without it an open offer.
            race.car()->hasExtraLife = true;
            race.gc()->playerMadeCrash(CollisionType::FRONT, nullptr);
        }
        if (c.setup == 3) {
            race.car()->hasExtraLife = false;
            race.gc()->playerMadeCrash(CollisionType::FRONT, nullptr);
        }
        race.game().engine().notifyApplicationPause(true);
        race.game().step();
        EXPECT_EQ(ev.paused, c.pauses ? 1 : 0);
        EXPECT_EQ(GameController::gameStatus == GameStatus::PAUSED, c.pauses);
    }
}

// Two endings are due in the same race: the declined offer's after one second and the clock's
// after 0.2 s. The clock comes first, and the later one must find the race already over.
TEST(GameControllerFaults, TimeOutDuringTheDelayedGameOverEndsTheRaceOnce) {
    RaceFixture race;
    EventCounts ev;
    race.start(GameType::TIME_ATTACK);
    race.gc()->playerMadeCrash(CollisionType::FRONT, nullptr);
    race.offer()->buttonCancelClicked();  // game over in one second
    GameController::timeAttackLeftTime = 0.2f;
    race.game().stepSeconds(2.0);
    EXPECT_EQ(GameController::gameStatus, GameStatus::GAMEOVER);
    // Event, controller count and results screen are checked separately, since each could be
    // repeated without the others.
    EXPECT_EQ(ev.ended, 1);
    EXPECT_EQ(race.gc()->gameOversShown(), 1);
    EXPECT_EQ(race.results()->timesShown, 1);
}

// Here the clock runs out by itself during a few frames while a ticket is in hand. The five
// further seconds outlast the offer's own time, so a forgotten offer could not add a second game
// over.
TEST(GameControllerFaults, TimeOutWithTheContinueOfferOpenClosesTheOffer) {
    RaceFixture race;
    race.start(GameType::TIME_ATTACK);
    RaceData::setTickets(1);
    race.gc()->playerMadeCrash(CollisionType::FRONT, nullptr);
    ASSERT_TRUE(race.offer()->isOpen());
    GameController::timeAttackLeftTime = 0.05f;
    race.game().stepSeconds(0.2);
    EXPECT_EQ(GameController::gameStatus, GameStatus::GAMEOVER);
    EXPECT_FALSE(race.offer()->isOpen()) << "an ended race cannot be continued";
    race.game().stepSeconds(5);
    EXPECT_EQ(RaceData::tickets(), 1);
    EXPECT_EQ(race.gc()->gameOversShown(), 1);
}

TEST(GameControllerFaults, HeadOnCrashNearTheStartKeepsTheDistanceAtZeroOrMore) {
    RaceFixture race;
    race.start(GameType::ENDLESS);
    race.drive(0.3);
    race.gc()->playerMadeCrash(CollisionType::FRONT, nullptr);
    // Set after the crash, so the wreck itself rolls backwards. It had driven only 0.3 s and is
    // past the start line again within the next three seconds.
    race.car()->currentSpeed = -30;  // carried backwards by an oncoming car
    race.game().stepSeconds(3.0);
    EXPECT_LT(race.car()->transform().position().z, 0) << "the wreck slides back past the start line";
    // The position may go below zero but the distance may not, and the final value prepared from
    // it must be exactly 0.
    EXPECT_GE(race.car()->getDistance(), 0);
    GameController::prepareFinalValues();
    EXPECT_FLOAT_EQ(GameController::finalDistance, 0);
}

}  // namespace
}  // namespace ks::testing
