/*
 * Tests the achievement queue with the sign-in check and the report call replaced by the fixture's
 * own functions. Queue and hooks are static, so they are set afresh before each test and cleared
 * after it. The tests queue ids, switch signedIn and compare what arrives in reports and percents.
 */
#include "data/achievements.h"

#include <gtest/gtest.h>

namespace ks {
namespace {

class AchievementsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Achievements::pendingAchievements.clear();
        Achievements::isSignedIn = [this] { return signedIn; };
        Achievements::reportProgress = [this](const std::string& id, double percent) {
            reports.push_back(id);
            percents.push_back(percent);
        };
    }
    void TearDown() override {
        Achievements::pendingAchievements.clear();
        // The hooks capture this fixture, which dies after the test, so leaving them set would let
        // a later call reach a dead object.
        Achievements::isSignedIn = nullptr;
        Achievements::reportProgress = nullptr;
    }
    bool signedIn = false;
    std::vector<std::string> reports;
    std::vector<double> percents;
};

TEST_F(AchievementsTest, QueueHoldsEachIdOnceInOrder) {
    Achievements::prepareAchievementForUnlock("b");
    Achievements::prepareAchievementForUnlock("a");
    Achievements::prepareAchievementForUnlock("b");
    // The second "b" is dropped and the first keeps its place; a sorted set would give "a" first.
    EXPECT_EQ(Achievements::pendingAchievements, (std::vector<std::string>{"b", "a"}));
}

TEST_F(AchievementsTest, SignedOutPlayersKeepTheirQueueForTheNextReport) {
    Achievements::prepareAchievementForUnlock("x");
    Achievements::unlockPendingAchievements();
    EXPECT_TRUE(reports.empty()) << "nothing is reported while signed out";
    signedIn = true;
    Achievements::prepareAchievementForUnlock("y");
    Achievements::unlockPendingAchievements();
    EXPECT_EQ(reports, (std::vector<std::string>{"x", "y"})) << "what was earned signed out arrives later";
    EXPECT_EQ(percents, (std::vector<double>{100.0, 100.0}));
    Achievements::unlockPendingAchievements();
    // Two ids from the first report plus the same two again make four.
    EXPECT_EQ(reports.size(), 4u) << "the queue is never emptied: every report sends all again";
}

TEST_F(AchievementsTest, EmptyQueueReportsNothing) {
    signedIn = true;
    Achievements::unlockPendingAchievements();
    EXPECT_TRUE(reports.empty());
}

}  // namespace
}  // namespace ks
