// The race's moments as its listeners hear them: each raised once, when the rules make it happen, in the
// order they happen, with no presentation needed for the race to run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/race/race_fixture.h"

namespace ks::testing {
namespace {

/// Every moment of a race as one line each, in the order raised.
class MomentLog {
  public:
    MomentLog() {
        using E = RaceEvents;
        auto add = [this](Subscription s) { subs_.push_back(std::move(s)); };
        add(E::gameStarted.subscribe([this] { lines.push_back("started"); }));
        add(E::gameEnded.subscribe([this] { lines.push_back("ended"); }));
        add(E::gearChanged.subscribe([this](int g) { lines.push_back("gear " + std::to_string(g)); }));
        add(E::nitroStarted.subscribe([this] { lines.push_back("nitro on"); }));
        add(E::nitroEnded.subscribe([this] { lines.push_back("nitro off"); }));
        add(E::slowMotionStarted.subscribe([this] { lines.push_back("slow on"); }));
        add(E::slowMotionEnded.subscribe([this] { lines.push_back("slow off"); }));
        add(E::realigned.subscribe([this] { lines.push_back("realigned"); }));
        add(E::engineDied.subscribe([this] { lines.push_back("engine died"); }));
        add(E::gamePaused.subscribe([this] { lines.push_back("paused"); }));
        add(E::gameResumed.subscribe([this] { lines.push_back("resumed"); }));
        add(E::countdownStarted.subscribe([this] { lines.push_back("countdown"); }));
        add(E::countdownStep.subscribe([this](int n) { lines.push_back(std::to_string(n)); }));
        add(E::countdownFinished.subscribe([this] { lines.push_back("go"); }));
        add(E::nearPass.subscribe([this](int direction, int points) {
            lines.push_back("near pass " + std::to_string(direction) + " " + std::to_string(points));
        }));
    }
    std::vector<std::string> lines;

  private:
    std::vector<Subscription> subs_;
};

TEST(RaceEvents, FullThrottleChangesUpOneGearAtATime) {
    RaceFixture race;
    race.start(GameType::ENDLESS);
    MomentLog log;
    race.drive(8.0);
    std::vector<std::string> gears;
    for (const std::string& l : log.lines)
        if (l.rfind("gear", 0) == 0) gears.push_back(l);
    ASSERT_GE(gears.size(), 3u) << "eight seconds of full throttle go through several gears";
    for (size_t i = 0; i < gears.size(); ++i) EXPECT_EQ(gears[i], "gear " + std::to_string(i + 2)) << i;
    EXPECT_EQ(race.car()->currentGear, static_cast<int>(gears.size()) + 1);
}

TEST(RaceEvents, AbilitiesAndCrashesAreRaisedWhereTheRulesActOnThem) {
    RaceFixture race;
    race.start(GameType::ENDLESS, "actros");  // a car with a free continue
    race.drive(1.0);
    MomentLog log;
    auto& lines = log.lines;
    lines.clear();
    race.gc()->slowmotionPressed();
    race.gc()->nitroPressed();
    race.gc()->nitroPressed();  // already on: nothing new
    GameController::playerMadeNearPass(-1);
    GameController::playerMadeNearPass(1);
    // A crash ends both abilities before the car is realigned a second later.
    race.gc()->playerMadeCrash(CollisionType::FRONT, nullptr);
    race.game().stepSeconds(1.2);
    const std::vector<std::string> want{"slow on",  "nitro on",  "near pass -1 100", "near pass 1 200",
                                        "slow off", "nitro off", "realigned"};
    std::vector<std::string> got;
    for (const std::string& l : lines)
        if (l.rfind("gear", 0) != 0) got.push_back(l);  // gear changes come and go with the speed
    EXPECT_EQ(got, want);
}

TEST(RaceEvents, AResumeCountsDownThreeTwoOneBeforeTheRaceRunsOn) {
    RaceFixture race;
    race.start(GameType::ENDLESS);
    race.drive(0.5);
    MomentLog log;
    race.gc()->pauseButtonClicked();
    race.game().stepSeconds(0.5);
    race.gc()->resumeButtonClicked();
    race.game().stepSeconds(2.5);
    std::vector<std::string> got;
    for (const std::string& l : log.lines)
        if (l.rfind("gear", 0) != 0) got.push_back(l);
    // The race controller hears "GO" before this log does, and resumes the race within it.
    EXPECT_EQ(got, (std::vector<std::string>{"paused", "countdown", "3", "2", "1", "0", "resumed", "go"}));
}

TEST(RaceEvents, TheTimeAttackClockRunningOutKillsTheEngineAndEndsTheRaceOnce) {
    RaceFixture race;
    race.start(GameType::TIME_ATTACK);
    MomentLog log;
    GameController::timeAttackLeftTime = 0.05f;
    race.drive(1.0);
    std::vector<std::string> got;
    for (const std::string& l : log.lines)
        if (l.rfind("gear", 0) != 0) got.push_back(l);
    EXPECT_EQ(got, (std::vector<std::string>{"engine died", "ended"}));
}

}  // namespace
}  // namespace ks::testing
