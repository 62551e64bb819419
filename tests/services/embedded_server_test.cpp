// The game server run inside the game: a sync against it creates the player in the game's data folder, and
// a second start finds the same player again.
#include "services/embedded_server.h"

#include <gtest/gtest.h>

#include "services_fixture.h"

namespace ks::services_testing {
namespace {

// Runs a real embedded server in the test process and talks to it through the game's own sync. The
// first test starts two servers in turn on one data folder while the profile stays the same, so
// the second must recognise the id and pass the first gave out. The other test checks the state
// left by a failed start.
class EmbeddedServerTest : public ServicesTest {};

TEST_F(EmbeddedServerTest, ServesTheSyncOnLoopbackAndKeepsItsPlayersAcrossRestarts) {
    createServices();
    SyncedData settings = SyncedData::builtIn();
    const std::filesystem::path data = game_->home() / "data";
    int firstId = 0;
    // Each round makes a new server object, so only the data folder and the profile carry over.
    for (int run = 0; run < 2; ++run) {
        EmbeddedServer server;
        ASSERT_TRUE(server.start(data, Folders::assets() / "server_settings.json")) << server.error();
        EXPECT_TRUE(server.baseUrl().starts_with("http://127.0.0.1:")) << server.baseUrl();
        GameServerAddress::setBaseUrl(server.baseUrl());
        std::optional<bool> result;
        settings.SyncWithWeb([&](bool ok) { result = ok; });
        ASSERT_TRUE(pumpUntil([&] { return result.has_value(); }));
        EXPECT_EQ(result, true) << "run " << run;
        if (run == 0)
            firstId = profile().user_id();
        else
            EXPECT_EQ(profile().user_id(), firstId) << "the restarted server knows the player and its pass";
        // Stopped before the next round opens the same database.
        server.stop();
        EXPECT_FALSE(server.running());
    }
    EXPECT_TRUE(std::filesystem::exists(EmbeddedServer::databaseFile(data)));
}

TEST_F(EmbeddedServerTest, ABadSettingsFileIsReportedAndNothingRuns) {
    EmbeddedServer server;
    EXPECT_FALSE(server.start(game_->home() / "data", game_->home() / "missing.json"));
    EXPECT_FALSE(server.error().empty());
    EXPECT_FALSE(server.running());
    // The empty address matches what GameServerAddress takes as having no server.
    EXPECT_EQ(server.baseUrl(), "");
}

}  // namespace
}  // namespace ks::services_testing
