// The sync exchange with a server over real loopback HTTP: accounts, refusals, replies the game cannot use,
// and the queue that keeps exchanges from overlapping.
#include <gtest/gtest.h>

#include <optional>

#include "data/constants.h"
#include "services_fixture.h"

namespace ks::services_testing {
namespace {

// The tests drive their own settings_ record, while the profile, the store and the server address
// are shared with the services. Each test therefore sets the address itself before it syncs.
class SyncExchangeTest : public ServicesTest {
  protected:
    void SetUp() override {
        ServicesTest::SetUp();
        app_ = &createServices();
        // The built-in values come first and Initialize() then looks for a stored record, so a
        // sync starts from the same state as in a started game.
        settings_ = SyncedData::builtIn();
        settings_.Initialize();
    }
    /// Runs one sync and waits for its callback; nullopt if it never answered.
    std::optional<bool> syncOnce() {
        // The optional keeps three outcomes apart: true, false and no answer. An exchange that
        // never ends gives nullopt, which equals neither true nor false, so it cannot pass for a
        // refusal.
        std::optional<bool> result;
        settings_.SyncWithWeb([&](bool ok) { result = ok; });
        pumpUntil([&] { return result.has_value(); });
        return result;
    }
    ApplicationController* app_ = nullptr;
    SyncedData settings_;
};

TEST_F(SyncExchangeTest, FirstSyncCreatesTheAccountAndStoresItsIdPassAndSettings) {
    // The server keeps its data inside the game's temporary home, so every run begins without
    // accounts and the folder is removed together with the home.
    GameServerOnLoopback server(game_->home() / "server");
    GameServerAddress::setBaseUrl(server.baseUrl());
    int idChanges = 0;
    Subscription token = SyncedData::userIDChanged.subscribe([&] { ++idChanges; });

    ASSERT_EQ(syncOnce(), true);
    EXPECT_GT(profile().user_id(), 0);
    EXPECT_EQ(profile().pass().size(), 64u) << "the server's pass is stored as issued";
    EXPECT_EQ(idChanges, 1);
    EXPECT_FALSE(settings_.isSyncing());
    ASSERT_TRUE(store().hasKey(SyncedData::storageKey));
    // The stored text is read back through the same reader that takes records at start, so this
    // also shows that the next launch can parse it.
    Result<SyncedData> stored = readRecord<SyncedData>(store().getString(SyncedData::storageKey));
    ASSERT_TRUE(stored) << stored.error();
    // The version has to be stored with the settings, because Initialize() drops a record whose
    // version is missing or lower than the current one.
    EXPECT_EQ(stored->versionCode, Constants::versionCode);
    EXPECT_EQ(settings_.gameTypes.size(), 8u) << "the server's eight rooms replace the four built in";
    EXPECT_EQ(settings_.countryName, "United States");

    // The next sync logs in with what was stored: same id, no new pass, no id change.
    const int id = profile().user_id();
    const std::string pass = profile().pass();
    ASSERT_EQ(syncOnce(), true);
    EXPECT_EQ(profile().user_id(), id);
    EXPECT_EQ(profile().pass(), pass);
    EXPECT_EQ(idChanges, 1);
}

TEST_F(SyncExchangeTest, ASyncWithAWrongPassIsRefusedAndTheStoredIdentityAndSettingsStay) {
    GameServerOnLoopback server(game_->home() / "server");
    GameServerAddress::setBaseUrl(server.baseUrl());
    ASSERT_EQ(syncOnce(), true);
    const int id = profile().user_id();
    const std::string settingsText = store().getString(SyncedData::storageKey);

    // This pass has the accepted form, 64 lower-case characters, so the exchange gets as far as
    // the server's own check and fails there with HTTP 403.
    profile().setPass(std::string(64, 'a'));
    settings_.multiplayerCarLimit = 99;  // a refused sync must not touch what is in memory either
    EXPECT_EQ(syncOnce(), false);
    EXPECT_EQ(profile().user_id(), id);
    EXPECT_EQ(profile().pass(), std::string(64, 'a'));
    // The whole stored text is compared, so a refused sync may not even rewrite the record with
    // other values.
    EXPECT_EQ(store().getString(SyncedData::storageKey), settingsText);
    EXPECT_EQ(settings_.multiplayerCarLimit, 99);
    EXPECT_GE(logLine("Sync failed: HTTP 403"), 0);
}

TEST_F(SyncExchangeTest, RepliesWithoutPassOrIdKeepTheStoredOnes) {
    profile().setUser_id(41);
    profile().setPass("stored-pass");
    // The replies are used in order, one for each sync. The first has userID 0 and no pass, so 41
    // and "stored-pass" stay. The second repeats 41 and has no settings. The third brings 57 and a
    // new pass, and it alone raises idChanges, from 0 to 1.
    CaptureServer server({{200, R"({"settings":{"multiplayerEnabled":true,"versionCode":72},"userID":0})"},
                          {200, R"({"userID":41})"},
                          {200, R"({"userID":57,"pass":")" + std::string(64, 'e') + R"("})"}});
    GameServerAddress::setBaseUrl(server.baseUrl());
    int idChanges = 0;
    // The subscription comes after setUser_id(41), so preparing the profile does not count as a
    // change.
    Subscription token = SyncedData::userIDChanged.subscribe([&] { ++idChanges; });

    ASSERT_EQ(syncOnce(), true);
    EXPECT_EQ(profile().user_id(), 41) << "userID 0 keeps the id";
    EXPECT_EQ(profile().pass(), "stored-pass") << "no pass keeps the pass";
    EXPECT_TRUE(settings_.multiplayerEnabled);
    ASSERT_EQ(syncOnce(), true);
    EXPECT_EQ(idChanges, 0) << "the same id is no change";
    EXPECT_TRUE(settings_.multiplayerEnabled) << "a reply without settings leaves them alone";
    ASSERT_EQ(syncOnce(), true);
    EXPECT_EQ(profile().user_id(), 57);
    EXPECT_EQ(profile().pass(), std::string(64, 'e'));
    EXPECT_EQ(idChanges, 1);
    EXPECT_EQ(server.paths(), (std::vector<std::string>{"/cmd/sync_v3", "/cmd/sync_v3", "/cmd/sync_v3"}));
}

TEST_F(SyncExchangeTest, UnusableRepliesFailAndNeverPutTheReplyTextInTheLog) {
    // Every reply below except "null" contains this text, so finding it in the log would mean that
    // part of a reply was written there.
    const std::string secret = "9f0052e4615d4f80";
    struct Case {
        const char* what;
        std::string reply;
        const char* logged;
    };
    // Each case breaks one rule. The id 4294967337 is 2^32 + 41 and would wrap to 41 in 32 bits.
    // The upper-case pass has 16 + 48 = 64 characters and the one with control characters 16 + 46
    // + 2 = 64, so their length is right and only their characters can cause the refusal.
    const Case cases[] = {
        {"not JSON", "{\"pass\":\"" + secret + "\",", "Sync reply is not JSON ("},
        {"null", "null", "gecersiz settings datasi"},
        {"wrong kind of field", "{\"userID\":\"" + secret + "\",\"pass\":\"" + secret + "\"}",
         "Sync reply unreadable ("},
        {"an id beyond 32 bits", "{\"userID\":4294967337,\"pass\":\"" + secret + "\"}",
         "Sync reply unreadable ("},
        {"settings of the wrong kind", "{\"settings\":[\"" + secret + "\"],\"pass\":\"" + secret + "\"}",
         "Sync reply unreadable ("},
        // Passes that are not of the server's form: too short, too long, upper case, control characters.
        {"a short pass", "{\"userID\":6,\"pass\":\"" + secret + "\"}", "Sync reply unreadable ("},
        {"a huge pass", "{\"userID\":6,\"pass\":\"" + secret + std::string(4 << 20, 'a') + "\"}",
         "Sync reply unreadable ("},
        {"an upper-case pass", "{\"userID\":6,\"pass\":\"" + secret + std::string(48, 'A') + "\"}",
         "Sync reply unreadable ("},
        {"control characters in the pass",
         "{\"userID\":6,\"pass\":\"" + secret + std::string(46, 'a') + "\\r\\n\"}",
         "Sync reply unreadable ("},
    };
    // Id 5 and the pass "kept" differ from everything in the replies, several of which offer id 6,
    // so a partly applied reply would show up below.
    profile().setUser_id(5);
    profile().setPass("kept");
    for (const Case& c : cases) {
        CaptureServer server({{200, c.reply}});
        GameServerAddress::setBaseUrl(server.baseUrl());
        Log::startCapture();
        EXPECT_EQ(syncOnce(), false) << c.what;
        EXPECT_GE(logLine(c.logged), 0) << c.what;
        // Expected texts that end in "(" belong to messages that go on to give the reply's size.
        // The message for "null" gives none, so the size is not looked for there.
        if (std::string(c.logged).ends_with("(")) {
            EXPECT_GE(logLine(std::to_string(c.reply.size()) + " bytes"), 0)
                << c.what << ": the length is logged";
        }
        EXPECT_LT(logLine(secret), 0) << c.what << ": the reply's text reached the log";
        EXPECT_EQ(profile().pass(), "kept") << c.what;
        EXPECT_EQ(profile().user_id(), 5) << c.what;
        // A failed exchange must not write a settings record. Since no case succeeds, the key has
        // to be absent after each one.
        EXPECT_FALSE(store().hasKey(SyncedData::storageKey)) << c.what;
    }
}

TEST_F(SyncExchangeTest, TwoRequestsInOneFrameGiveTwoExchangesOneAfterTheOther) {
    // The first answer assigns an id; the second form must already carry it, so it was built after the
    // first exchange ended.
    const std::string issued(64, '1');
    CaptureServer server({{200, R"({"userID":41,"pass":")" + issued + R"("})"}, {200, R"({"userID":41})"}},
                         std::chrono::milliseconds(30));
    GameServerAddress::setBaseUrl(server.baseUrl());
    std::vector<std::string> finished;
    settings_.SyncWithWeb([&](bool ok) { finished.push_back(ok ? "first" : "first failed"); });
    settings_.SyncWithWeb([&](bool ok) { finished.push_back(ok ? "second" : "second failed"); });
    // No frame has been pumped yet, so the flag must already be set when SyncWithWeb() returns.
    EXPECT_TRUE(settings_.isSyncing());
    ASSERT_TRUE(pumpUntil([&] { return finished.size() == 2; }));
    EXPECT_EQ(finished, (std::vector<std::string>{"first", "second"}));
    std::vector<std::string> bodies = server.bodies();
    ASSERT_EQ(bodies.size(), 2u);
    // Field 0 is user_id and field 1 is pass. The first form goes out with "0" because there is no
    // account yet, and the second must carry 41 and the issued pass, which exist only once the
    // first reply has been applied.
    EXPECT_EQ(decodeForm(bodies[0]).at(0).second, "0");
    EXPECT_EQ(decodeForm(bodies[1]).at(0).second, "41");
    EXPECT_EQ(decodeForm(bodies[1]).at(1).second, issued);
    EXPECT_EQ(server.maxInFlight(), 1) << "the two exchanges overlapped";
    EXPECT_FALSE(settings_.isSyncing());
}

TEST_F(SyncExchangeTest, TheFormGoesOutInItsOrderAsAnUrlEncodedPost) {
    CaptureServer server({{200, R"({"userID":0})"}});
    GameServerAddress::setBaseUrl(server.baseUrl());
    profile().setUsername("Zoë & Co");
    ASSERT_EQ(syncOnce(), true);
    std::vector<std::string> bodies = server.bodies();
    ASSERT_EQ(bodies.size(), 1u);
    // The comparison form is built after the exchange. It can still match because the reply has
    // userID 0 and no pass, so the sync leaves the identity fields as they were when the form was
    // sent.
    EXPECT_EQ(decodeForm(bodies[0]), SyncedData::FormData()) << "what arrived differs from the form built";
    // The letter ë is two bytes in UTF-8, C3 AB, and each is escaped. The ampersand must become
    // %26, since a bare one would end the name field and start another.
    EXPECT_NE(bodies[0].find("name=Zo%C3%AB+%26+Co"), std::string::npos) << bodies[0];
}

TEST_F(SyncExchangeTest, WithoutAServerAddressTheSyncFailsAtOnce) {
    GameServerAddress::setBaseUrl("");
    std::optional<bool> result;
    settings_.SyncWithWeb([&](bool ok) { result = ok; });
    // No frames are pumped before this check, so the callback has to run inside SyncWithWeb()
    // itself.
    EXPECT_EQ(result, false);
    EXPECT_FALSE(settings_.isSyncing());
}

}  // namespace
}  // namespace ks::services_testing
