// The boot: the launch is counted, the stored settings restored, and the main menu opens at once, when the
// first sync answers, or after the 10 s time-out, with the log lines support reads to follow a start.
#include <gtest/gtest.h>

#include "menus/init.h"
#include "menus/popup_controller.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"
#include "services_fixture.h"

namespace ks::services_testing {
namespace {

// Drives the boot scene on the fixture's stepped clock and judges it by what it leaves behind: the
// active scene, the profile, the stored settings and the captured log. A test first prepares the
// stored record, the server or both, since the boot reads them as soon as boot() runs. How far the
// clock is then stepped decides which way into the menu is seen: stored record, sync answer or
// time-out. The log is compared as an ordered list of known fragments, so a missing, extra or
// misplaced boot step shows up as a different list.
class BootTest : public ServicesTest {
  protected:
    // The base set-up comes first because it makes the game whose scenes are registered here. The
    // menu scene holds just a popup controller, so arriving there needs none of the real menu.
    void SetUp() override {
        ServicesTest::SetUp();
        Init::registerBootScene();
        SceneManager::registerScene(Init::menuScene,
                                    [] { GameObject::create("Popup").addComponent<PopupController>(); });
    }
    // The step carries the boot through its first frame, so Init::instance() can be read as soon
    // as this returns.
    void boot() {
        SceneManager::loadScene(Init::bootScene);
        game_->step();
    }
    // The scene name alone is not enough: with a load still pending, the scene is about to be
    // replaced.
    bool inMenu() const { return game_->sceneName() == Init::menuScene && !SceneManager::isLoadPending(); }
    /// The order the boot's own lines appeared in.
    static std::vector<std::string> bootLines() {
        static const char* known[] = {"SyncTimeout basladi", "SyncTimeout iptal", "SyncTimeout tetiklendi",
                                      "prev_sync",           "loadgame",          "activateapp",
                                      "synccallback"};
        std::vector<std::string> out;
        // Log lines are the outer loop, so the result follows the log and not the order of the
        // table. A line holding two fragments would add both.
        for (const std::string& line : Log::captured())
            for (const char* k : known)
                if (line.find(k) != std::string::npos) out.push_back(k);
        return out;
    }
};

TEST_F(BootTest, AStoredOutdatedRecordIsDroppedYetTheMenuOpensAtOnceAndTheTimeOutOnlyLogs) {
    // Brazil is the marker: had the old record been used, countryName below would not be the
    // built-in United States.
    store().setString(SyncedData::storageKey, R"({"countryName":"Brazil","versionCode":12})");
    // The server has a good answer ready, so an empty list of bodies later proves that no sync was
    // sent, not that one failed.
    CaptureServer server({{200, R"({"userID":3})"}});
    GameServerAddress::setBaseUrl(server.baseUrl());

    boot();
    game_->step();
    EXPECT_TRUE(inMenu()) << "a stored record, even an outdated one, means no waiting for the server";
    EXPECT_FALSE(store().hasKey(SyncedData::storageKey));
    EXPECT_EQ(Init::syncedData().countryName, "United States") << "the built-in settings stay";
    EXPECT_TRUE(Init::syncedData().isSynced());
    // Compared before the clock passes the time-out, which adds a line of its own.
    EXPECT_EQ(bootLines(),
              (std::vector<std::string>{"SyncTimeout basladi", "prev_sync", "loadgame", "activateapp"}));

    // Goes just past the deadline: the timer still runs out here, but it logs "iptal" and not the
    // "tetiklendi" of a boot that had to wait.
    game_->stepSeconds(Init::syncTimeoutSeconds + 0.1);
    EXPECT_EQ(bootLines().back(), "SyncTimeout iptal");
    EXPECT_TRUE(server.bodies().empty()) << "boot does not sync when it found stored settings";
    EXPECT_EQ(profile().launchCount(), 1);
}

TEST_F(BootTest, FirstLaunchWithNoServerAnsweringOpensTheMenuAfterTenSeconds) {
    SilentServer server;
    GameServerAddress::setBaseUrl(server.baseUrl());
    boot();
    // Stops at 9.5 s of the 10; the further 1.0 s below reaches 10.5 and so crosses the deadline
    // between the two checks.
    game_->stepSeconds(Init::syncTimeoutSeconds - 0.5);
    EXPECT_EQ(game_->sceneName(), Init::bootScene) << "the menu opened before the time-out";
    game_->stepSeconds(1.0);
    // One more frame lets the scene load that the time-out asked for finish.
    game_->step();
    EXPECT_TRUE(inMenu());
    // Neither "synccallback" nor "prev_sync" appears, so the time-out alone opened the menu.
    EXPECT_EQ(bootLines(), (std::vector<std::string>{"SyncTimeout basladi", "SyncTimeout tetiklendi"}));
    EXPECT_EQ(Init::syncedData().gameTypes.size(), SyncedData::builtIn().gameTypes.size())
        << "the menu opens with the built-in settings";
    EXPECT_TRUE(ApplicationController::isFirstLaunch);
    EXPECT_GE(logLine("FIRST_LAUNCH"), 0);
}

TEST_F(BootTest, TheSplashShowsTheNameAndATurningRingWhileTheBootWaitsAndLeavesWithTheBootScene) {
    // Made before boot() so that the splash has a canvas, and kept outside the scenes so that it
    // can still be searched once the splash is gone.
    Canvas canvas;
    SilentServer server;
    GameServerAddress::setBaseUrl(server.baseUrl());
    boot();
    Text* title = canvas.findAs<Text>("splashTitle");
    ASSERT_NE(title, nullptr) << "the first launch waits for the server on a black screen";
    EXPECT_EQ(title->text, "KESTRUNE");
    Text* loading = canvas.findAs<Text>("splashLoading");
    ASSERT_NE(loading, nullptr);
    EXPECT_EQ(loading->term(), "loading");
    Image* spinner = canvas.findAs<Image>("splashSpinner");
    ASSERT_NE(spinner, nullptr);
    // Only a change of the angle is asked for, not a speed or a direction.
    float turnedBefore = spinner->rotation;
    game_->stepSeconds(0.5);
    EXPECT_NE(spinner->rotation, turnedBefore) << "a ring that stands still looks like a hung game";

    // With the 0.5 s already stepped this ends half a second after the time-out.
    game_->stepSeconds(Init::syncTimeoutSeconds);
    game_->step();
    ASSERT_TRUE(inMenu());
    EXPECT_EQ(canvas.find("bootSplash"), nullptr) << "the splash must not lie over the menu";
}

TEST_F(BootTest, FirstLaunchWithTheServerUpOpensTheMenuWhenTheSyncAnswers) {
    GameServerOnLoopback server(game_->home() / "server");
    GameServerAddress::setBaseUrl(server.baseUrl());
    boot();
    ASSERT_TRUE(pumpUntil([&] { return inMenu(); }, 500));
    // Shows that the answer opened the menu, because the time-out could not have run yet.
    EXPECT_LT(game_->realtime(), Init::syncTimeoutSeconds);
    EXPECT_GT(profile().user_id(), 0);
    EXPECT_TRUE(store().hasKey(SyncedData::storageKey));
    EXPECT_FALSE(Init::syncedData().isSynced()) << "a successful exchange does not mark the start as synced";
    // Steps past the old deadline: a timer left running would add "tetiklendi" or "iptal" to the
    // list.
    game_->stepSeconds(Init::syncTimeoutSeconds + 0.1);
    EXPECT_EQ(bootLines(), (std::vector<std::string>{"SyncTimeout basladi", "synccallback"}))
        << "the time-out was stopped by the sync's answer";
}

TEST_F(BootTest, EveryBootCountsTheLaunchAndOnlyTheFirstIsTheFirstLaunch) {
    // Four earlier launches are on record, so this boot must store 5 and must not pass for the
    // first.
    profile().setLaunchCount(4);
    // A stored record lets the boot go on without a server, so none is set up here.
    store().setString(SyncedData::storageKey, R"({"versionCode":72})");
    boot();
    EXPECT_EQ(profile().launchCount(), 5);
    EXPECT_FALSE(ApplicationController::isFirstLaunch);
    EXPECT_LT(logLine("FIRST_LAUNCH"), 0);
}

TEST_F(BootTest, ASecondInitOrServicesObjectFromALaterSceneRemovesItself) {
    store().setString(SyncedData::storageKey, R"({"versionCode":72})");
    boot();
    Init* first = Init::instance();
    ASSERT_NE(first, nullptr);
    game_->step();
    ASSERT_TRUE(inMenu());
    // The copy is marked destroyed while it is being added, yet the reference can still be asked
    // about it; the step below lets the removal finish.
    Init& second = GameObject::create("Init").addComponent<Init>();
    EXPECT_TRUE(second.gameObject().destroyed());
    game_->step();
    // Checked after the removal, because the copy's clean-up must not clear the pointer to the
    // first object.
    EXPECT_EQ(Init::instance(), first);
    EXPECT_EQ(profile().launchCount(), 1) << "the copy must not count another launch";
    EXPECT_EQ(SyncedData::live(), &Init::syncedData());
}

}  // namespace
}  // namespace ks::services_testing
