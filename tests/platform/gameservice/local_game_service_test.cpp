/*
 * Checks the game service that keeps its state in a folder on disk. Requests are made on a service
 * object, their answers arrive when the engine runs a frame, and a second service built on the
 * same folder stands in for the next start of the game. The engine therefore has to exist before a
 * test body begins and is shut down after the body's services are gone.
 */
#include "platform/gameservice/local_game_service.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "support/temp_folder.h"

namespace ks {
namespace {

namespace fs = std::filesystem;

class LocalGameServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Log::setEcho(false);
        Engine::create();
        // The player name is read from USER, so it is overwritten here to give the same answer on
        // every machine.
        setenv("USER", "tester", 1);
    }
    void TearDown() override {
        Engine::shutdown();
        Log::setEcho(true);
    }
    // Each test runs on a fixture object of its own and so gets its own folder; services within
    // one test share it.
    testing_support::TempFolder temp;
};

TEST_F(LocalGameServiceTest, SignInAnswersOnTheNextFrameAndNamesTheLocalUser) {
    LocalGameService s(temp.path());
    EXPECT_FALSE(s.isSignedIn());
    EXPECT_EQ(s.playerName(), "");
    int answers = 0;
    bool result = false;
    s.signIn([&](bool ok) {
        ++answers;
        result = ok;
    });
    EXPECT_EQ(answers, 0) << "the answer comes between frames, like a real service's";
    Engine::get().runFrames(1);
    EXPECT_EQ(answers, 1);
    EXPECT_TRUE(result);
    EXPECT_TRUE(s.isSignedIn());
    EXPECT_EQ(s.playerName(), "tester");
    // rfind with position 0 can match only at the front, so this checks that the id starts with
    // the prefix.
    EXPECT_EQ(s.playerId().rfind("local-", 0), 0u);
    EXPECT_EQ(s.playerPictureUrl(), "");
    std::string id = s.playerId();
    // Nothing is passed between the two objects but the folder, so sign-in and id must have been
    // stored there.
    LocalGameService again(temp.path());
    EXPECT_TRUE(again.isSignedIn()) << "signed in stays signed in across starts";
    EXPECT_EQ(again.playerId(), id);
}

TEST_F(LocalGameServiceTest, ScoresKeepTheBestAndAchievementsOnlyGoForward) {
    {
        LocalGameService s(temp.path());
        std::vector<bool> results;
        auto record = [&](bool ok) { results.push_back(ok); };
        s.reportScore("twoway", 100, record);  // not signed in yet
        // The reports below follow in the same frame, before the sign-in answer has been
        // delivered, and must already be accepted.
        s.signIn({});
        s.reportScore("twoway", 500, record);
        // Lower than the 500 before it: the report still succeeds, but the best score stays.
        s.reportScore("twoway", 300, record);
        s.reportAchievementProgress("drive100km", 40);
        s.reportAchievementProgress("drive100km", 20);
        s.unlockAchievement("firstrace");
        s.incrementEvent("races", 2);
        s.incrementEvent("races");
        // A negative step is ignored, so the count stays at 2 + 1 = 3, the call without an amount
        // adding 1.
        s.incrementEvent("races", -5);
        Engine::get().runFrames(1);
        EXPECT_EQ(results, (std::vector<bool>{false, true, true}));
    }
    // A new service on the same folder, so the checks below see what was saved and not what the
    // first one held in memory.
    LocalGameService s(temp.path());
    EXPECT_EQ(s.bestScore("twoway"), 500);
    EXPECT_FALSE(s.isUnlocked("drive100km"));
    ASSERT_EQ(s.achievements().size(), 2u);
    // The later report of 20 did not pull the progress back from 40, and 40 is not enough to
    // unlock.
    EXPECT_DOUBLE_EQ(s.achievements()[0].percent, 40);
    EXPECT_TRUE(s.isUnlocked("firstrace"));
    EXPECT_EQ(s.eventCount("races"), 3);
}

TEST_F(LocalGameServiceTest, ScreensAreRequestedThroughEventsAndABrokenFileStartsEmpty) {
    { std::ofstream(temp.path() / "game_service.json") << "{\"scores\": [{\"best\": \"x\"}"; }
    LocalGameService s(temp.path());
    // The file written above leaves its list and outer object unclosed; construction must survive
    // that and come up signed out with no scores.
    EXPECT_FALSE(s.isSignedIn());
    EXPECT_TRUE(s.scores().empty());
    int boards = 0, achievements = 0;
    auto a = s.leaderboardsRequested.subscribe([&] { ++boards; });
    auto b = s.achievementsRequested.subscribe([&] { ++achievements; });
    s.showLeaderboards();
    s.showAchievements();
    s.showAchievements();
    EXPECT_EQ(boards, 1);
    // Each request raises the event during the call, without a frame, and two requests in a row
    // are not merged.
    EXPECT_EQ(achievements, 2);
}

}  // namespace
}  // namespace ks
