// The matchmaking client against the real game server over loopback HTTP: a found game is installed
// whole, every form starts with the player's id and pass, and an upload stays queued in the profile until
// the server acknowledges it, across a restart too.
#include "multiplayer/multiplayer_connection.h"

#include <gtest/gtest.h>

#include <optional>

#include "multiplayer/multiplayer_data.h"
#include "services_fixture.h"

namespace ks::services_testing {
namespace {

// Plays the matchmaking client through a search and an upload, with servers that answer, refuse or
// cannot be reached. SetUp builds the services and settings and drops the shared connection, so no
// queue or game comes from an earlier test. A real search needs syncOnce() first, because the id
// and pass in its form come from the sync; the refusal test writes them into the profile by hand.
// findGame() turns the two events into one result, and the upload test then follows the run from
// the queue to its acknowledgement.
class MultiplayerConnectionTest : public ServicesTest {
  protected:
    void SetUp() override {
        ServicesTest::SetUp();
        createServices();
        settings_ = SyncedData::builtIn();
        settings_.Initialize();
        MultiplayerConnection::resetInstance();
    }
    void TearDown() override {
        MultiplayerConnection::resetInstance();
        ServicesTest::TearDown();
    }
    // No answer within the pump's limit counts as false, the same as a failed sync.
    bool syncOnce() {
        std::optional<bool> result;
        settings_.SyncWithWeb([&](bool ok) { result = ok; });
        pumpUntil([&] { return result.has_value(); });
        return result.value_or(false);
    }
    // Fills in the room and car again on each call, since a search sends both; the object itself
    // is the shared one.
    MultiplayerConnection& connection() {
        MultiplayerConnection& c = MultiplayerConnection::instance();
        MultiPlayerGameType room;
        room.RoomID = 3;  // desert, 3 km
        room.Level = "desert";
        room.TargetDistance = 3;
        room.Bet = 2500;
        c.SelectedRoomType = room;
        c.CarData = {"golf_r4", 1, 0, 2, 189, 147.5f, 157.5f, 47, 4};
        return c;
    }
    /// Searches and waits: true for GameReady, false for GameNotFound.
    std::optional<bool> findGame() {
        // Stays empty if neither event comes, so a search that hangs differs from one that finds
        // nothing.
        std::optional<bool> found;
        // Both subscriptions are held in locals for the whole wait, as their handlers write to a
        // local too.
        Subscription ready =
            MultiplayerConnection::GameReady.subscribe([&](const GameData&) { found = true; });
        Subscription none = MultiplayerConnection::GameNotFound.subscribe([&] { found = false; });
        connection().FindRandomOpponent();
        pumpUntil([&] { return found.has_value(); });
        return found;
    }
    // A 3 km run at 150 speed units, as the race records it.
    static std::vector<float> honestSamples() {
        std::vector<float> samples;
        float t = 0, z = 0;
        while (true) {
            // Five numbers per sample, with the time first and the distance third and fifth; the
            // upload test relies on that layout.
            for (float v : {t, 1.75f, z, 0.0f, z}) samples.push_back(v);
            // Tested after the push, so the last sample lies beyond the line: 7.8 m per step gives
            // 385 steps, about 3003 m at 38.5 s.
            if (z >= 3000) break;
            t += 0.1f;
            z += 150 * 0.52f * 0.1f;
        }
        return samples;
    }
    SyncedData settings_;
};

TEST_F(MultiplayerConnectionTest, AFoundGameIsInstalledAndAQueuedUploadIsSentUntilAcknowledged) {
    GameServerOnLoopback server(game_->home() / "server");
    GameServerAddress::setBaseUrl(server.baseUrl());
    ASSERT_TRUE(syncOnce());

    ASSERT_EQ(findGame(), true);
    MultiplayerConnection& c = connection();
    ASSERT_TRUE(c.gameData);
    EXPECT_GT(c.gameData->GameID, 0);
    EXPECT_EQ(c.gameData->Opponent.UserID, 0) << "a fresh server: the bot's bootstrap run";
    ASSERT_TRUE(c.raceGame());
    EXPECT_EQ(c.raceGame()->Seed, c.gameData->Seed);
    EXPECT_FLOAT_EQ(c.raceGame()->TargetDistance, 3);

    // The server is out of reach at the finish: the run waits in the profile, also over a restart.
    GameServerAddress::setBaseUrl("http://127.0.0.1:1");  // nothing listens there
    const auto samples = honestSamples();
    // Five from the end is the time of the last sample, so the finish event agrees with the
    // positions.
    const std::vector<std::shared_ptr<IngameData>> events{
        std::make_shared<IngameDataFinished>(samples[samples.size() - 5])};
    c.SaveGame(serializePositions(samples), serializeEvents(events), true, true);
    ASSERT_TRUE(pumpUntil([] { return logLine("upload not acknowledged") >= 0; }));
    EXPECT_EQ(c.pendingUploads(), 1u);

    // Copied out now, because the reference c must not be used once the connection is reset.
    const int32_t gameId = c.gameData->GameID;
    MultiplayerConnection::resetInstance();
    // The profile's owner is dropped as well, so the queue has to come back from storage and not
    // from memory.
    DataController::resetInstance();
    EXPECT_EQ(MultiplayerConnection::instance().pendingUploads(), 1u) << "the queue outlives a restart";

    GameServerAddress::setBaseUrl(server.baseUrl());
    MultiplayerConnection::instance().sendPendingUploads();
    ASSERT_TRUE(pumpUntil([] { return MultiplayerConnection::instance().pendingUploads() == 0; }));
    // An empty queue alone does not tell taken from refused; the log does.
    EXPECT_LT(logLine("upload refused"), 0) << "the server took the run";
    EXPECT_GE(logLine("gameid: " + std::to_string(gameId)), 0);
}

TEST_F(MultiplayerConnectionTest, ARefusedOrUnusableReplyIsGameNotFound) {
    struct Case {
        const char* what;
        int status;
        std::string body;
    };
    const Case cases[] = {
        {"a refusal", 503, "null"},
        {"no game in a success", 200, "null"},
        {"an empty object", 200, "{}"},
        {"not JSON", 200, "<html>"},
    };
    for (const auto& c : cases) {
        CaptureServer server({{c.status, c.body}});
        GameServerAddress::setBaseUrl(server.baseUrl());
        profile().setUser_id(5);
        profile().setPass(std::string(64, 'a'));
        EXPECT_EQ(findGame(), false) << c.what;
        // One request per search: a refusal is not retried behind the player's back.
        ASSERT_EQ(server.bodies().size(), 1u) << c.what;
        // rfind with position 0 tests the start of the body, so the order of the fields counts:
        // id, pass, then room.
        EXPECT_EQ(
            server.bodies()[0].rfind("user_id=5&pass=" + std::string(64, 'a') + "&room_id=3&car_data=", 0),
            0u)
            << server.bodies()[0];
    }
}

}  // namespace
}  // namespace ks::services_testing
