// The results screen: the coins of a race are paid exactly once whatever ended it, high scores and
// leaderboards by game type, achievements by their thresholds, and the count-up of the coin lines.
#include <gtest/gtest.h>

#include "data/constants.h"
#include "platform/engine/format.h"
#include "platform/l10n/localization.h"
#include "tests/game/race/race_screens_fixture.h"

namespace ks::testing {
namespace {

// Writes the results straight into the static fields of GameController, so a test can pick exact
// numbers instead of driving for them. The values outlive the test body. Call it after the race
// has started and right before displayGameOver(), with no frame in between that could replace
// them.
void setFinalValues(float score, float km, int nearPasses, float highSpeed, float wrongLane) {
    GameController::finalScore = GameController::selfScore = score;
    GameController::finalDistance = km;
    GameController::finalNearPassCount = nearPasses;
    GameController::finalHighspeedDuration = highSpeed;
    GameController::finalWrongLaneDuration = wrongLane;
}

// The rows imply one coin per 100 points, 100 per km, 20 per near pass, 10 per high-speed second
// and 4 per wrong-lane second. The second row tells truncated terms from a truncated sum: 0.9999 +
// 1.99 + 0 + 0.9 + 0.96 is 4.85, which would pay 4, while term by term it pays 1.
TEST(GameOverCoins, EachTermIsTruncatedBeforeTheSum) {
    struct Case {
        float score, km;
        int nearPasses;
        float highSpeed, wrongLane;
        int scoreCoins, distanceCoins, nearPassCoins, highSpeedCoins, wrongLaneCoins, total;
    };
    const Case cases[] = {
        {54321.9f, 12.34f, 40, 33.35f, 10.05f, 543, 1234, 800, 333, 40, 2950},
        {99.99f, 0.0199f, 0, 0.09f, 0.24f, 0, 1, 0, 0, 0, 1},  // every term just under its next coin
        {100, 0.01f, 1, 0.1f, 0.25f, 1, 1, 20, 1, 1, 24},      // every term exactly on a coin
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {1999.5f, 1.999f, 3, 2.95f, 3.99f, 19, 199, 60, 29, 15, 322},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "score " << c.score << ", " << c.km << " km");
        setFinalValues(c.score, c.km, c.nearPasses, c.highSpeed, c.wrongLane);
        EXPECT_EQ(GameController::getFinalScoreCoins(), c.scoreCoins);
        EXPECT_EQ(GameController::getFinalDistanceCoins(), c.distanceCoins);
        EXPECT_EQ(GameController::getFinalNearPassCoins(), c.nearPassCoins);
        EXPECT_EQ(GameController::getFinalHighSpeedCoins(), c.highSpeedCoins);
        EXPECT_EQ(GameController::getFinalWrongLaneCoins(), c.wrongLaneCoins);
        EXPECT_EQ(GameController::getFinalTotalCoins(), c.total);
    }
    // No fixture is built here, so the last row's values would otherwise stay in the static fields
    // for whichever test runs next.
    resetRaceClassWideState();
}

// Every way a race can end; each must pay the coins of the race once and only once.
enum class Ending {
    CrashDeclined,
    OfferTimedOut,
    ClockRanOut,
    EndedFromOutside,
    EndedTwice,
    // Two endings compete here: the continue offer is still open when the time-attack clock
    // reaches zero.
    ClockRanOutDuringOffer
};

// Each case gets its own fixture, ends the race by one route, then compares the change in the
// profile's balance with the total worked out from the final values. Comparing a difference keeps
// the test independent of the coins the profile starts with.
TEST(GameOverPayment, TheRaceIsPaidOnceWhateverEndedIt) {
    struct Case {
        const char* name;
        GameType type;
        Ending ending;
    };
    const Case cases[] = {
        {"crash, offer declined", GameType::ENDLESS, Ending::CrashDeclined},
        {"crash, offer left to run out", GameType::ENDLESS, Ending::OfferTimedOut},
        {"time-attack clock ran out", GameType::TIME_ATTACK, Ending::ClockRanOut},
        {"ended by a time limit from outside", GameType::ENDLESS, Ending::EndedFromOutside},
        {"game over asked for twice", GameType::TIME_ATTACK, Ending::EndedTwice},
        {"clock ran out behind the continue offer", GameType::TIME_ATTACK, Ending::ClockRanOutDuringOffer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScreensFixture f;
        RaceFixture& race = f.race();
        race.start(c.type);
        // With a ticket in hand a continue could be paid for, which gives the later check that the
        // count is still 1 something to catch.
        RaceData::setTickets(1);
        const int coinsBefore = DataController::instance().coins();
        race.drive(3.0);
        // At 20 coins a near pass, the sum owed is above zero without relying on the distance
        // covered, so a payment of nothing cannot pass as correct.
        GameController::playerMadeNearPass(1);
        GameController::playerMadeNearPass(-1);
        switch (c.ending) {
            case Ending::CrashDeclined:
                race.gc()->playerMadeCrash(CollisionType::FRONT, nullptr);
                f.press("cancelButton");
                break;
            case Ending::OfferTimedOut:
                race.gc()->playerMadeCrash(CollisionType::FRONT, nullptr);
                // No button is pressed: the wait has to outlast the offer so that it closes by
                // itself.
                f.game().stepSeconds(4.2);
                break;
            case Ending::ClockRanOut:
                // This just empties the clock. The game has to notice it in the frames stepped
                // after the switch.
                GameController::timeAttackLeftTime = 0;
                break;
            case Ending::EndedFromOutside:
                // displayGameOver() shows the final values as it finds them, which is what lets
                // other tests supply their own. An ending forced from outside therefore has to
                // prepare them first.
                GameController::prepareFinalValues();
                race.gc()->displayGameOver();
                break;
            case Ending::EndedTwice:
                GameController::prepareFinalValues();
                race.gc()->displayGameOver();
                // The second request goes directly to the results screen, past the game
                // controller, and the emptied clock then offers a third reason to end. None of
                // them may pay again.
                race.results()->displayGameOverScreen();
                GameController::timeAttackLeftTime = 0;
                break;
            case Ending::ClockRanOutDuringOffer:
                race.gc()->playerMadeCrash(CollisionType::FRONT, nullptr);
                GameController::timeAttackLeftTime = 0;
                break;
        }
        // The endings that merely changed the state need frames to take effect, and a second
        // payment made some frames after the first would also land within this time.
        f.game().stepSeconds(1.5);
        ASSERT_EQ(GameController::gameStatus, GameStatus::GAMEOVER);
        ASSERT_TRUE(race.results()->isOpen);
        const int owed = GameController::getFinalTotalCoins();
        EXPECT_GT(owed, 0) << "a race with near passes must earn something";
        EXPECT_EQ(race.results()->coinsPaid, owed);
        // The balance is checked beside the screen's own coinsPaid because a repeated payment of
        // the same amount could leave that record looking right while the profile holds twice the
        // sum.
        EXPECT_EQ(DataController::instance().coins(), coinsBefore + owed)
            << "the profile was paid " << DataController::instance().coins() - coinsBefore
            << " coins for a race worth " << owed;
        EXPECT_EQ(RaceData::tickets(), 1) << "no ticket is spent on a race nobody continued";
        EXPECT_FALSE(race.offer()->isOpen());
    }
}

// Paying once must hold per race, not per session: a paid mark left over from the first run would
// leave the second one unpaid.
TEST(GameOverPayment, EveryRestartedRaceIsPaidOnItsOwn) {
    ScreensFixture f;
    RaceFixture& race = f.race();
    race.start(GameType::ENDLESS);
    const int coinsBefore = DataController::instance().coins();
    int owed = 0;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        race.drive(2.0);
        GameController::playerMadeNearPass(1);
        race.gc()->playerMadeCrash(CollisionType::FRONT, nullptr);
        f.press("cancelButton");
        f.game().stepSeconds(1.2);
        ASSERT_TRUE(race.results()->isOpen);
        // Read while the results are still open, before the restart begins another race with
        // values of its own.
        owed += GameController::getFinalTotalCoins();
        f.press("restartButton");
        EXPECT_FALSE(race.results()->isOpen);
        // The next pass may drive only once the restarted race is running. The second pass
        // restarts too, so the final balance also shows that restarting pays nothing by itself.
        ASSERT_TRUE(f.game().stepUntil([] { return GameController::gameStatus == GameStatus::INGAME; }, 200));
    }
    EXPECT_EQ(DataController::instance().coins(), coinsBefore + owed);
}

TEST(GameOverScreen, ShowsTheFinalValuesAndCountsTheCoinsUpLineAfterLine) {
    ScreensFixture f;
    RaceFixture& race = f.race();
    // The two-way road is needed here because the wrong-lane row is hidden on the one-way road.
    race.start(GameType::ENDLESS, "golf_r4", LaneType::TWOLANES);
    race.drive(0.5);
    setFinalValues(54321.9f, 12.34f, 40, 33.5f, 10.25f);
    race.gc()->displayGameOver();
    EXPECT_EQ(f.text("scorePointsLabel")->text, "54,321")
        << "the HUD and the pause show the score rounded down";
    EXPECT_EQ(f.text("distancePointsLabel")->text, "12.34 KM");
    EXPECT_EQ(f.text("nearpassPointsLabel")->text, "40");
    EXPECT_EQ(f.text("highspeedPointsLabel")->text, "33.5 " + tr("seconds"));
    // 10.25 is exact in binary, so this pins the rounding of a half: up to 10.3, where rounding to
    // even would give 10.2.
    EXPECT_EQ(f.text("wronglanePointsLabel")->text, "10.3 " + tr("seconds"));
    EXPECT_TRUE(f.showing("wronglaneRow"));
    EXPECT_EQ(f.text("totalCoinsLabel")->text, "") << "the coins count up from an empty label";

    // Each line counts up in half a second, 0.2 s after the one above; the total over 1.3 s.
    double t = 0;
    for (double at : {0.25, 0.6, 1.0, 1.2, 1.4}) {
        // The listed times count from the opening of the screen, while stepSeconds() takes a
        // duration, so just the difference is stepped: 0.25, then 0.35, then 0.4 and so on.
        f.game().stepSeconds(at - t);
        t = at;
        SCOPED_TRACE(::testing::Message() << "at " << at << " s");
        // The labels show what the last frame's update counted; the clock has moved one frame on since.
        const float since = Time::time() - static_cast<float>(f.game().frameSeconds()) -
                            race.results()->coinAnimationStartTime;
        // Works out the amount a line should show. With 0.45 s elapsed, the distance line is at
        // (0.45 - 0.2) / 0.5 = 0.5 of 1234 and reads +617. The clamp keeps a line at +0 until its
        // delay has passed, and from 1.3 s on the fraction is set to 1, so float error cannot
        // leave a line one coin short.
        auto expectLine = [&](const char* label, int amount, float delay, float seconds) {
            const float fraction = since >= 1.3f ? 1 : clamp01((since - delay) / seconds);
            EXPECT_EQ(f.text(label)->text, "+" + format0(amount * fraction)) << label;
        };
        expectLine("scoreCoinsLabel", 543, 0, 0.5f);
        expectLine("distanceCoinsLabel", 1234, 0.2f, 0.5f);
        expectLine("nearpassCoinsLabel", 800, 0.4f, 0.5f);
        expectLine("wronglaneCoinsLabel", 41, 0.8f, 0.5f);
        expectLine("totalCoinsLabel", 2953, 0, 1.3f);
    }
    EXPECT_EQ(f.text("totalCoinsLabel")->text, "+2953") << "after 1.3 s every line shows its full amount";
    EXPECT_EQ(f.text("distanceCoinsLabel")->text, "+1234");
}

TEST(GameOverScreen, LiesOverTheRaceControlsAndTakesTheirPresses) {
    ScreensFixture f;
    f.race().start(GameType::ENDLESS);
    Widget* pause = f.canvas().find("pauseButton");
    if (!pause) GTEST_SKIP() << "this build has no on-screen pause button";
    f.race().gc()->displayGameOver();
    f.canvas().layout();
    // The pause button's bounds are in canvas units and the hit test expects a window position,
    // hence the conversion. Layout runs first so that both work on the rectangles as they are with
    // the results open.
    Widget* hit = f.canvas().hitTest(f.canvas().canvasToWindow(pause->canvasBounds().center()));
    ASSERT_NE(hit, nullptr);
    // Whichever widget inside the results takes the press is fine, so the test asks for an
    // ancestor and not for one particular widget.
    EXPECT_TRUE(f.canvas().find("gameOver")->isAncestorOf(hit))
        << "a press on the results reached " << hit->name;
}

TEST(GameOverScreen, TheOneWayRoadHasNoOppositeLaneRowAndNoGapForIt) {
    for (LaneType lanes : {LaneType::FOURLANES, LaneType::TWOLANES}) {
        ScreensFixture f;
        f.race().start(GameType::ENDLESS, "golf_r4", lanes);
        f.race().gc()->displayGameOver();
        f.canvas().layout();
        EXPECT_TRUE(f.showing("scoreRow"));
        EXPECT_EQ(f.showing("wronglaneRow"), lanes == LaneType::TWOLANES);
        // The total sits the same distance below the last row shown, whichever road it was.
        const char* last = lanes == LaneType::TWOLANES ? "wronglaneRow" : "highspeedRow";
        // Canvas y grows upward, so the higher row minus the total row is positive. Both roads
        // must give 66 units; a hidden row that kept its place would widen the gap on the one-way
        // road.
        const float gap =
            f.canvas().find(last)->canvasBounds().y - f.canvas().find("totalRow")->canvasBounds().y;
        EXPECT_NEAR(gap, 54 + 12, 0.5f)
            << "an empty row above the total on the road " << static_cast<int>(lanes);
    }
}

TEST(GameOverHighScores, KeptPerGameTypeAndRoadAndReportedWhenSignedIn) {
    struct Case {
        const char* name;
        GameType type;
        LaneType lanes;
        int stored;   // the high score before the race
        float score;  // the race's score
        bool signedIn;
        bool newHighScore;
        std::string_view leaderboard;  // the board of the race's own kind, empty for none
    };
    const Case cases[] = {
        {"one-way record", GameType::ENDLESS, LaneType::FOURLANES, 500, 900.7f, true, true,
         Constants::leaderboardOneWay},
        {"two-way record, signed out", GameType::ENDLESS, LaneType::TWOLANES, 500, 900, false, true, {}},
        {"time-attack short of the record", GameType::TIME_ATTACK, LaneType::FOURLANES, 5000, 900, true,
         false, Constants::leaderboardTimeAttack},
        {"a tie is no record", GameType::ENDLESS, LaneType::TWOLANES, 900, 900.9f, true, false,
         Constants::leaderboardTwoWay},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the fixture, so the sign-in state is in place when the game is built and
        // outlasts it at the end of the pass.
        ServiceScope services(c.signedIn);
        ScreensFixture f;
        DataController& p = DataController::instance();
        // The records that don't belong to the case are set to 0. A score filed under the wrong
        // type or road then leaves the record read below at its stored value.
        p.setHighscoreForOneWay(c.lanes == LaneType::FOURLANES && c.type == GameType::ENDLESS ? c.stored : 0);
        p.setHighscoreForTwoWay(c.lanes == LaneType::TWOLANES ? c.stored : 0);
        p.setHighscoreForTimeAttack(c.type == GameType::TIME_ATTACK ? c.stored : 0);
        f.race().start(c.type, "golf_r4", c.lanes);
        setFinalValues(c.score, 2.5f, 0, 0, 0);
        f.race().gc()->displayGameOver();
        // Records hold whole points, so 900.9 counts as 900 and ties with a stored 900 instead of
        // beating it.
        const int s = static_cast<int>(c.score);
        const int kept = c.type == GameType::TIME_ATTACK  ? p.highscoreForTimeAttack()
                         : c.lanes == LaneType::FOURLANES ? p.highscoreForOneWay()
                                                          : p.highscoreForTwoWay();
        EXPECT_EQ(kept, std::max(c.stored, s));
        EXPECT_EQ(f.race().results()->newHighScoreMarked, c.newHighScore);
        EXPECT_FLOAT_EQ(p.highscoreForMaxDistance(), 2.5f);
        // The record is marked as soon as the results open, but the flash is looked for only after
        // they have run for a while.
        f.game().stepSeconds(0.8);
        EXPECT_EQ(f.showing("newHighScore"), c.newHighScore) << "the new-high-score flash";
        std::vector<std::pair<std::string, int64_t>> want;
        if (c.signedIn) {
            // The race's own score is sent even when it is no record: the time-attack case reports
            // 900 although 5000 stands. The vectors are compared whole, so the order of the two
            // reports counts as well.
            want.push_back({std::string(c.leaderboard), s});
            want.push_back(
                {std::string(Constants::leaderboardMaxDistance), s});  // the score, in every game type
        }
        EXPECT_EQ(services.service->scores, want);
        if (c.newHighScore) {
            auto& played = f.race().sound()->played;
            EXPECT_NE(std::find(played.begin(), played.end(), AudioType::UI_HIGHSCORE), played.end());
        }
    }
}

TEST(GameOverHighScores, EachLevelKeepsItsOwnBestBesideTheAllLevelsOne) {
    ServiceScope services(false);
    struct Race {
        const char* level;
        float score;
    };
    // The third race returns to the city with 700 after 900, so a best that is simply overwritten
    // would show.
    const Race races[] = {{"city", 900}, {"winter", 500}, {"city", 700}};
    ScreensFixture f;  // one profile for the three races
    for (const Race& r : races) {
        // load() is used to choose the level, and the test then has to wait for the race to run by
        // itself.
        f.race().load(GameType::ENDLESS, "golf_r4", LaneType::FOURLANES, r.level);
        ASSERT_TRUE(f.game().stepUntil([] { return GameController::gameStatus == GameStatus::INGAME; }, 400));
        setFinalValues(r.score, 1, 0, 0, 0);
        f.race().gc()->displayGameOver();
    }
    DataController& p = DataController::instance();
    EXPECT_EQ(p.levelHighscore("city", "oneway"), 900) << "a lower score later kept the city's best";
    EXPECT_EQ(p.levelHighscore("winter", "oneway"), 500) << "winter's best is its own, not the city's";
    EXPECT_EQ(p.levelHighscore("city", "twoway"), 0);
    EXPECT_EQ(p.highscoreForOneWay(), 900);
}

// The first two cases sit on either side of the bronze limits, such as 4.999 and 5 km or 9999 and
// 10000 points. A gas time of exactly 20 earns nothing and 20.01 does. The 200 seconds in the
// first case earn nothing because that race is endless.
TEST(GameOverAchievements, EarnedAtTheirThresholdsAndQueuedWhileSignedOut) {
    struct Case {
        const char* name;
        GameType type;
        float maxGas, km, score, timeAttackSeconds;
        int multiplier, nearPasses;
        std::vector<std::string_view> earned;
    };
    using C = Constants;
    const Case cases[] = {
        {"nothing reached", GameType::ENDLESS, 20, 4.999f, 9999, 200, 9, 29, {}},
        {"every bronze threshold exactly",
         GameType::TIME_ATTACK,
         20.01f,
         5,
         10000,
         80,
         10,
         30,
         {C::achievementNoBrakeBronze, C::achievementAroundTheWorldBronze, C::achievementTheChampionBronze,
          C::achievementOnFireBronze, C::achievementCoffeeBreakBronze, C::achievementUndeathBronze}},
        {"gold everything in an endless race (no coffee break)",
         GameType::ENDLESS,
         91,
         20,
         100000,
         150,
         50,
         80,
         {C::achievementNoBrakeBronze, C::achievementNoBrakeSilver, C::achievementNoBrakeGold,
          C::achievementAroundTheWorldBronze, C::achievementAroundTheWorldSilver,
          C::achievementAroundTheWorldGold, C::achievementTheChampionBronze, C::achievementTheChampionSilver,
          C::achievementTheChampionGold, C::achievementOnFireBronze, C::achievementOnFireSilver,
          C::achievementOnFireGold, C::achievementUndeathBronze, C::achievementUndeathSilver,
          C::achievementUndeathGold}},
        {"no-brake needs more than its threshold",
         GameType::ENDLESS,
         50,
         0,
         0,
         0,
         1,
         0,
         {C::achievementNoBrakeBronze}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServiceScope services(false);
        ScreensFixture f;
        f.race().start(c.type);
        // The longest gas time lives on the car and the other inputs in static fields. All are set
        // after the start, with no frame before the results open, so the running race cannot
        // change them.
        f.race().car()->maxGasDuration = c.maxGas;
        setFinalValues(c.score, c.km, c.nearPasses, 0, 0);
        GameController::maxScoreMultiplier = c.multiplier;
        GameController::timeAttackTotalDuration = c.timeAttackSeconds;
        f.race().gc()->displayGameOver();
        std::vector<std::string> want(c.earned.begin(), c.earned.end());
        // Vector equality also fixes the order: by achievement, and bronze before silver before
        // gold within each.
        EXPECT_EQ(Achievements::pendingAchievements, want);
        EXPECT_TRUE(services.service->achievements.empty()) << "nothing is reported while signed out";
        // Signed in later: the next report sends the whole queue.
        services.service->signedIn = true;
        // The final values still meet the same thresholds, so equality here also rules out sending
        // an achievement twice, once from the queue and once as newly earned.
        GameOverController::unlockAchievements();
        EXPECT_EQ(services.service->achievements, want);
    }
}

TEST(GameOverScreen, ButtonsRestartTheRaceAndGoHome) {
    ScreensFixture f;
    RaceFixture& race = f.race();
    race.start(GameType::TIME_ATTACK);
    race.drive(1.0);
    GameController::timeAttackLeftTime = 0;
    f.game().step();
    ASSERT_TRUE(race.results()->isOpen);
    EXPECT_FALSE(InGameController::instance()->isUIVisible()) << "the HUD hides behind the results";
    f.press("restartButton");
    EXPECT_FALSE(f.showing("gameOver"));
    EXPECT_TRUE(InGameController::instance()->isUIVisible());
    ASSERT_TRUE(f.game().stepUntil([] { return GameController::gameStatus == GameStatus::INGAME; }, 200));
    // The tolerance leaves room for the little time the clock has already lost since the race
    // began running.
    EXPECT_NEAR(GameController::timeAttackLeftTime, 60, 0.1f);
    // The home button sits on the results screen, so the restarted race has to end as well before
    // it can be pressed.
    GameController::timeAttackLeftTime = 0;
    f.game().step();
    f.press("homeButton");
    EXPECT_TRUE(LoadingController::isOpen) << "home shows the loading overlay on its way out";
}

}  // namespace
}  // namespace ks::testing
