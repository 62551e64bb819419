// Two launches of the game against its embedded server: the first makes the player's account and waits for
// the sync, the next opens the menu at once with the settings and identity the first one stored.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "menus/init.h"
#include "menus/popup_controller.h"
#include "services/embedded_server.h"
#include "services_fixture.h"
#include "support/temp_folder.h"

namespace ks::services_testing {
namespace {

class BootFlowTest : public ServicesTest {
  protected:
    void SetUp() override {
        ServicesTest::SetUp();
        install_ = testing_support::makeTempFolder("kestrune-install-");
    }
    void TearDown() override {
        ServicesTest::TearDown();
        std::error_code ec;
        std::filesystem::remove_all(install_, ec);
    }
    /// Quits the game (if it runs) and starts it again on the same install: the same preferences, a fresh
    /// process state.
    void launch() {
        game_.reset();
        ApplicationController::resetClassState();
        SyncedData::setLive(nullptr);
        setPreferences(nullptr);
        game_ = std::make_unique<testing::HeadlessGame>();
        // A new game starts with no server address (the menu tests' reset says so): name it again.
        GameServerAddress::setBaseUrl(serverUrl_);
        setPreferences(std::make_unique<SqlitePreferenceStore>(install_ / "preferences"));
        DataController::resetInstance();
        Init::registerBootScene();
        SceneManager::registerScene(Init::menuScene,
                                    [] { GameObject::create("Popup").addComponent<PopupController>(); });
        Log::startCapture();
        SceneManager::loadScene(Init::bootScene);
        game_->step();
    }
    bool inMenu() const { return game_->sceneName() == Init::menuScene && !SceneManager::isLoadPending(); }

    std::filesystem::path install_;
    std::string serverUrl_;
};

TEST_F(BootFlowTest, TheFirstLaunchMakesTheAccountAndTheNextOpensTheMenuAtOnceAsTheSamePlayer) {
    EmbeddedServer server;
    ASSERT_TRUE(server.start(install_, Folders::assets() / "server_settings.json")) << server.error();
    serverUrl_ = server.baseUrl();

    launch();
    ASSERT_TRUE(pumpUntil([&] { return inMenu(); }, 500)) << "the first sync never opened the menu";
    EXPECT_GE(logLine("synccallback"), 0);
    const int id = profile().user_id();
    const std::string pass = profile().pass();
    EXPECT_GT(id, 0);
    EXPECT_EQ(Init::syncedData().gameTypes.size(), 8u) << "the server's rooms";

    launch();
    game_->step();
    EXPECT_TRUE(inMenu()) << "with settings stored the menu must not wait for the server";
    EXPECT_GE(logLine("prev_sync"), 0);
    EXPECT_LT(logLine("synccallback"), 0);
    EXPECT_EQ(Init::syncedData().gameTypes.size(), 8u) << "the stored record was restored";
    EXPECT_TRUE(Init::syncedData().isSynced());
    EXPECT_EQ(profile().launchCount(), 2);
    EXPECT_FALSE(ApplicationController::isFirstLaunch);

    // A later sync (the platform reporting a push token) still logs in as the same player.
    ApplicationController::instance()->pushRegistrationComplete("fcm:second-launch");
    ASSERT_TRUE(Init::syncedData().isSyncing()) << "the new token must be synced";
    ASSERT_TRUE(pumpUntil([&] { return logLine("Sync failed") >= 0 || !Init::syncedData().isSyncing(); }));
    EXPECT_LT(logLine("Sync failed"), 0);
    EXPECT_EQ(profile().user_id(), id);
    EXPECT_EQ(profile().pass(), pass);
}

}  // namespace
}  // namespace ks::services_testing
