// Whole races the way a bot plays them: the race scene of a real level, the autopilot at the wheel from the
// countdown to the results, and the race report checked against the game's rules.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "content/levels/level_scenes.h"
#include "data/data_controller.h"
#include "platform/engine/log.h"
#include "race/autopilot.h"
#include "race/race_report.h"
#include "race/tutorial_controller.h"
#include "tests/game/race/race_fixture.h"
#include "vehicles/ai_controller.h"
#include "vehicles/traffic_controller.h"

namespace ks::testing {
namespace {

struct RacePlan {
    GameType type = GameType::ENDLESS;
    LaneType lanes = LaneType::FOURLANES;
    std::string car = "viper_gts";
    std::string level = "desert";
    int32_t seed = 7;
    double seconds = 120;
    double frameSeconds = 1.0 / 60.0;
    int tickets = 0;
};

/// A bot race in a fresh game: a fresh profile with its tutorials still to show, the autopilot driving.
class BotRace {
  public:
    explicit BotRace(const RacePlan& plan) : game_((registerRaceHooks(), plan.frameSeconds)), plan_(plan) {
        Log::setEcho(false);
        LevelScenes::registerContent();
        Autopilot::enabledForRaces = true;
        FreeModeSettingsController::answerAtOnce = true;
        RaceData::setGameType(plan.type);
        RaceData::setLaneType(plan.lanes);
        RaceData::setSelectedCar(plan.car);
        RaceData::setSelectedLevel(plan.level);
        RaceData::setTickets(plan.tickets);
        RaceScene::setSeed(plan.seed);
        RaceReportOptions options;
        options.seconds = plan.seconds;
        report_ = &RaceReport::install(options);
    }
    ~BotRace() { Autopilot::enabledForRaces = false; }

    /// Loads the level and plays until the race report is written; `everyFrame` runs after each frame.
    bool run(const std::function<void()>& everyFrame = {}) {
        if (!game_.loadScene(plan_.level)) return false;
        const int maxFrames = static_cast<int>(plan_.seconds / plan_.frameSeconds * 4.2) + 2000;
        for (int i = 0; i < maxFrames && !report_->written; ++i) {
            game_.step();
            if (everyFrame) everyFrame();
        }
        return report_->written;
    }

    const nlohmann::json& report() const { return report_->last; }
    HeadlessGame& game() { return game_; }
    Autopilot* autopilot() const {
        return InputController::instance()->gameObject().getComponent<Autopilot>();
    }

  private:
    HeadlessGame game_;
    RacePlan plan_;
    RaceReport* report_ = nullptr;
};

/// Coins the results pay for a report's final values, figured as a player would from the rules.
int coinsFor(const nlohmann::json& r) {
    const float score = r["finalScore"], km = r["finalDistance"], highSpeed = r["finalHighspeedDuration"],
                wrongLane = r["finalWrongLaneDuration"];
    const int nearPasses = r["finalNearPassCount"];
    return static_cast<int>(score * 0.01f) + static_cast<int>(km * 100) + nearPasses * 20 +
           static_cast<int>(highSpeed * 10) + static_cast<int>(wrongLane * 4);
}

TEST(WholeRace, EachSinglePlayerGameTypeEndsAndPaysByTheRules) {
    struct Case {
        const char* what;
        GameType type;
        LaneType lanes;
        double seconds;
    };
    const Case cases[] = {
        {"endless, one way", GameType::ENDLESS, LaneType::FOURLANES, 150},
        {"endless, two way", GameType::ENDLESS, LaneType::TWOLANES, 150},
        {"time attack", GameType::TIME_ATTACK, LaneType::FOURLANES, 400},
        {"free ride", GameType::FREE_RIDE, LaneType::TWOLANES, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RacePlan plan;
        plan.type = c.type;
        plan.lanes = c.lanes;
        plan.seconds = c.seconds;
        BotRace race(plan);
        ASSERT_TRUE(race.run()) << "the race never ended";
        const nlohmann::json& r = race.report();
        EXPECT_EQ(r["coins"].get<int>(), coinsFor(r)) << r.dump();
        EXPECT_GT(r["finalDistance"].get<float>(), 0.5f) << "the bot hardly drove";
        const int crashes = r["crashes"];
        const double raced = r["gameTimeSeconds"];
        // The race ends by a crash without a continue, the time-attack clock or the time limit, and no other
        // way.
        if (c.type == GameType::FREE_RIDE) {
            EXPECT_NEAR(raced, c.seconds, plan.frameSeconds) << "a free ride ends only when time is up";
            EXPECT_EQ(r["finalNearPassCount"].get<int>(), 0) << "free rides count no near passes";
        } else if (c.type == GameType::TIME_ATTACK) {
            const bool clockRanOut = GameController::timeAttackLeftTime <= 0;
            EXPECT_TRUE(crashes > 0 || clockRanOut || std::fabs(raced - c.seconds) <= plan.frameSeconds)
                << r.dump();
            // The clock starts at 60 s; only extra-time strips keep a time attack going past it.
            if (clockRanOut) {
                EXPECT_GE(raced, 60 - plan.frameSeconds);
            }
        } else {
            EXPECT_TRUE(crashes > 0 || std::fabs(raced - c.seconds) <= plan.frameSeconds) << r.dump();
        }
        if (crashes > 0) {
            EXPECT_LE(r["firstCrashDistance"].get<float>(), r["finalDistance"].get<float>());
        } else {
            EXPECT_EQ(r["firstCrashDistance"].get<float>(), r["finalDistance"].get<float>());
        }
        // The high score of the race's own kind is kept (a fresh profile had none).
        DataController& profile = DataController::instance();
        const int score = static_cast<int>(r["finalScore"].get<float>());
        int stored = -1;
        if (c.type == GameType::ENDLESS) {
            stored =
                c.lanes == LaneType::FOURLANES ? profile.highscoreForOneWay() : profile.highscoreForTwoWay();
        } else if (c.type == GameType::TIME_ATTACK) {
            stored = profile.highscoreForTimeAttack();
        }
        if (stored >= 0) {
            EXPECT_EQ(stored, score);
        }
        EXPECT_FLOAT_EQ(profile.highscoreForMaxDistance(), r["finalDistance"].get<float>());
    }
}

// A new player's first three minutes: a fresh profile, every tutorial still to show, a player who reads each
// panel for 1.5 s. Whenever the race stands frozen, something on screen says why.
TEST(WholeRace, AFreshProfileNeverFreezesWithoutAPanelCountdownOrPauseScreen) {
    RacePlan plan;
    plan.type = GameType::ENDLESS;
    plan.lanes = LaneType::TWOLANES;
    plan.seconds = 180;
    plan.frameSeconds = 1.0 / 30.0;
    plan.tickets = 20;  // crashes continue, so the race lasts its three minutes
    BotRace race(plan);
    int frozenFrames = 0, unexplained = 0, panelFrames = 0;
    bool readerSet = false;
    ASSERT_TRUE(race.run([&] {
        if (!readerSet && InputController::instance()) {
            if (Autopilot* bot = race.autopilot()) {
                bot->tutorialReadSeconds = 1.5f;
                readerSet = true;
            }
        }
        if (Time::timeScale() != 0) return;
        ++frozenFrames;
        TutorialController* t = TutorialController::instance();
        GameController* gc = GameController::instance();
        const bool panel = t && t->isOpen() && t->containerGO && t->containerGO->activeInHierarchy();
        panelFrames += panel;
        const bool countdown = gc && gc->isCountdownRunning();
        const bool results = GameController::gameStatus == GameStatus::GAMEOVER;
        if (!panel && !countdown && !PauseController::isOpen && !results) ++unexplained;
    })) << "the race never ended";
    EXPECT_EQ(unexplained, 0) << "frames of " << frozenFrames << " frozen with nothing on screen to say why";
    EXPECT_GT(panelFrames, static_cast<int>(1.4 / plan.frameSeconds)) << "no tutorial panel was read";
    // Three minutes, unless the bot's second crash ends it sooner (one continue per race).
    EXPECT_GT(race.report()["gameTimeSeconds"].get<double>(), 60) << race.report().dump();
    DataController& profile = DataController::instance();
    EXPECT_FALSE(profile.shouldDisplayTutorialForSlowMotion() && profile.shouldDisplayTutorialForNitro())
        << "the race showed no card it stored as seen";
}

TEST(WholeRace, AContinueSpendsATicketAndTheRaceGoesOn) {
    RacePlan plan;
    plan.car = "golf_r4";  // no free continue of its own
    plan.seconds = 60;
    plan.tickets = 1;
    BotRace race(plan);
    const int coinsBefore = DataController::instance().coins();
    // Some seconds in, the bot lets go and the car is driven into the next car ahead in its lane.
    bool rammed = false;
    ASSERT_TRUE(race.run([&] {
        CarController* car = GameController::carController.get();
        if (rammed || !car || GameController::gameStatus != GameStatus::INGAME || Time::time() < 20) return;
        if (car->carStatus == CarStatus::CRASHED) {
            rammed = true;
            race.autopilot()->setEnabled(true);  // the bot answers the continue offer
            return;
        }
        race.autopilot()->setEnabled(false);
        const float x = car->transform().position().x;
        float aim = x;
        float nearest = 1e9f;
        for (AIController* ai : TrafficController::instance()->activeAI) {
            const float dz = ai->transform().position().z - car->transform().position().z;
            if (dz > 0 && dz < nearest) {
                nearest = dz;
                aim = ai->transform().position().x;
            }
        }
        InputController::steeringAngle = clamp((aim - x) * 0.8f, -1.0f, 1.0f);
        InputController::isGasPressed = true;
        InputController::isBrakePressed = false;
    }));
    ASSERT_TRUE(rammed);
    const nlohmann::json& r = race.report();
    EXPECT_GE(r["crashes"].get<int>(), 1);
    EXPECT_EQ(r["continues"].get<int>(), 1);
    EXPECT_EQ(r["ticketsSpent"].get<int>(), 1);
    EXPECT_EQ(RaceData::tickets(), 0);
    // It raced on after the continue; the first crash came before the end.
    EXPECT_GT(r["finalDistance"].get<float>(), r["firstCrashDistance"].get<float>());
    EXPECT_EQ(DataController::instance().coins() - coinsBefore, coinsFor(r));
}

TEST(WholeRace, TheSameBotRaceTwiceGivesTheSameReport) {
    RacePlan plan;
    plan.lanes = LaneType::TWOLANES;
    plan.seed = 1234;
    plan.seconds = 90;
    plan.frameSeconds = 0.02;
    std::string first, second;
    {
        BotRace race(plan);
        ASSERT_TRUE(race.run());
        first = race.report().dump();
    }
    {
        BotRace race(plan);
        ASSERT_TRUE(race.run());
        second = race.report().dump();
    }
    EXPECT_EQ(first, second);
    // Another seed is another race.
    plan.seed = 4321;
    BotRace other(plan);
    ASSERT_TRUE(other.run());
    EXPECT_NE(other.report().dump(), first);
}

}  // namespace
}  // namespace ks::testing
