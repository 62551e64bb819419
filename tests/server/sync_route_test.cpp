// The settings sync: accounts, the recorded profile and the settings record of the reply.
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <thread>

#include "server/storage/sqlite_storage.h"
#include "server_fixture.h"

namespace kestrune::server::testing {
namespace {

// Drives the settings sync over HTTP against a running server, checking the replies and what ends
// up in the database, the key file and the log. A first sync yields an id and a pass, and later
// forms must carry both to act for that player. Tests that look into the database stop the server
// first and then open the SQLite file themselves. The restart cases rely on the database and key
// file staying in place between stopServer and the next start.
class SyncRouteTest : public ServerTest {
  protected:
    // Opens the file anew for each lookup, so the answer comes from what was written and not from
    // a running server's memory. An unknown id gives an empty optional. The tests here call it
    // after stopServer.
    std::optional<PlayerProfile> storedPlayer(long long id) {
        SqliteStorage storage(databasePath(), false);
        return storage.player(id);
    }
};

TEST_F(SyncRouteTest, FirstSyncCreatesAPlayerWithAFreshIdAndPass) {
    startServer();
    auto first = sync(syncForm());
    auto second = sync(syncForm());
    ASSERT_TRUE(first.contains("userID") && first.contains("pass")) << first.dump();
    long long id1 = first["userID"], id2 = second["userID"];
    EXPECT_GT(id1, 0);
    EXPECT_NE(id1, id2) << "two installs were given the same server id";
    std::string pass1 = first["pass"], pass2 = second["pass"];
    // 32 random bytes in hex: 256 bits, well above the 128 a pass needs.
    EXPECT_EQ(pass1.size(), 64u);
    // Only lower-case digits are allowed, which matters because a later test expects the same pass
    // in upper case to be refused.
    EXPECT_EQ(pass1.find_first_not_of("0123456789abcdef"), std::string::npos) << pass1;
    EXPECT_NE(pass1, pass2);
}

TEST_F(SyncRouteTest, AFormWithoutUserIdAndPassCountsAsANewInstall) {
    startServer();
    // Both fields are absent here, not merely left at syncForm's defaults, and the server must
    // still create an account instead of rejecting the form.
    auto reply = sync(withoutField(withoutField(syncForm(), "user_id"), "pass"));
    EXPECT_GT(reply.at("userID").get<long long>(), 0);
    EXPECT_EQ(reply.at("pass").get<std::string>().size(), 64u);
}

TEST_F(SyncRouteTest, LaterSyncWithTheRightPassRecordsTheProfileAndIssuesNoNewPass) {
    startServer();
    auto [id, pass] = newPlayer();
    Fields later = syncForm(id, pass);
    later = withField(later, "name", "Ayşe Kartal");
    later = withField(later, "wins", "11");
    later = withField(later, "coins", "480");
    // Zero is a real value and must be recorded, not taken as a missing field.
    later = withField(later, "tickets", "0");
    later = withField(later, "launchcount", "8");
    later = withField(later, "language", "tr");
    later = withField(later, "quality", "2");
    later = withField(later, "version", "73");
    // Added instead of replaced: the field repeats once per car, so this one joins the two already
    // in the default form and the stored list has three.
    later.emplace_back("cars[]", "rally_gt");
    later.emplace_back("gpgs_id", "g0812345");
    auto reply = sync(later);
    EXPECT_EQ(reply.at("userID").get<long long>(), id);
    EXPECT_FALSE(reply.contains("pass")) << "an existing player was sent a pass again";
    stopServer();

    auto stored = storedPlayer(id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->name, "Ayşe Kartal");
    EXPECT_EQ(stored->wins, 11);
    EXPECT_EQ(stored->coins, 480);
    EXPECT_EQ(stored->tickets, 0);
    EXPECT_EQ(stored->launchCount, 8);
    EXPECT_EQ(stored->language, "tr");
    EXPECT_EQ(stored->quality, 2);
    EXPECT_EQ(stored->version, 73);
    EXPECT_EQ(stored->gpgsId, "g0812345");
    // This field and the next two were not changed above. They come from syncForm's defaults and
    // show that the rest of the form is recorded as well.
    EXPECT_EQ(stored->miniGameSpinCount, 2);
    EXPECT_EQ(stored->referrer, "utm_source=friend&utm_medium=share");
    EXPECT_EQ(stored->offerAppCompleted, "com.example.one:com.example.two");
    EXPECT_EQ(stored->cars, (std::vector<std::string>{"golf_r4", "pickup_v8", "rally_gt"}));
}

TEST_F(SyncRouteTest, WrongPassOrUnknownIdIsRefusedAndChangesNothing) {
    startServer();
    auto [id, pass] = newPlayer();
    auto [otherId, otherPass] = newPlayer();
    std::string flipped = pass;
    // Replaces the digit with one that is sure to differ and is still valid hex, so the length and
    // format stay right and only the value is wrong.
    flipped[10] = flipped[10] == 'a' ? 'b' : 'a';
    struct Case {
        const char* what;
        long long userId;
        std::string pass;
    };
    const Case cases[] = {
        {"one digit of the pass changed", id, flipped},
        {"another player's pass", id, otherPass},
        {"empty pass", id, ""},
        {"the pass in upper case", id,
         [&] {
             std::string up = pass;
             // Only the letters a to f change, so a server that decoded the hex before comparing
             // would accept this pass.
             for (char& c : up) c = static_cast<char>(std::toupper(c));
             return up;
         }()},
        {"a prefix of the pass", id, pass.substr(0, 32)},
        {"an id nobody has", 999999, pass},
    };
    for (const auto& c : cases) {
        // Each refused form carries a new name and coin count, so a write made before the pass
        // check would show in the stored player below.
        Fields form = withField(syncForm(c.userId, c.pass), "coins", "999999");
        form = withField(form, "name", "Thief");
        auto res = post("/cmd/sync_v3", form);
        ASSERT_TRUE(res) << c.what;
        EXPECT_EQ(res->status, 403) << c.what << ": " << res->body;
        auto body = nlohmann::json::parse(res->body);
        EXPECT_FALSE(body.contains("userID") || body.contains("pass") || body.contains("settings"))
            << c.what << ": a refused sync must carry nothing the game would store: " << res->body;
    }
    stopServer();
    auto stored = storedPlayer(id);
    ASSERT_TRUE(stored);
    // The name and coins are still those newPlayer registered, after six refused attempts to
    // change them.
    EXPECT_EQ(stored->name, "Player48213");
    EXPECT_EQ(stored->coins, 12500);
    // A sync with an unknown id must not create a player under that id.
    EXPECT_FALSE(storedPlayer(999999));
}

TEST_F(SyncRouteTest, ReplyCarriesTheSettingsFromTheFileWithVersionCodeAndCountry) {
    auto c = config();
    std::ifstream file(c.settingsFile);
    // The expected values are read from the same file the server uses, so editing the shipped
    // settings doesn't break these comparisons. Only the list of levels further down is fixed.
    auto authored = nlohmann::json::parse(file);
    startServer(c);
    auto reply = sync(syncForm());
    ASSERT_TRUE(reply.contains("settings"));
    const auto& s = reply["settings"];
    EXPECT_EQ(s.at("versionCode"), authored.at("versionCode"));
    EXPECT_EQ(s.at("gameTypes"), authored.at("gameTypes"));
    EXPECT_EQ(s.at("freeOffers"), authored.at("freeOffers"));
    for (const char* field : {"multiplayerEnabled", "newVersion", "multiplayerCarLimit", "rematchMaxDiff",
                              "rematchPercent", "freeCoinsForMultiplayer"})
        EXPECT_EQ(s.at(field), authored.at(field)) << field;
    EXPECT_EQ(s.at("countryCode"), "TR");
    // The reply carries just the one name found in the file's table under the player's country
    // code.
    EXPECT_EQ(s.at("countryName"), authored["countryNames"]["TR"]);
    EXPECT_FALSE(s.contains("countryNames")) << "the operator's country table is not part of the record";

    std::set<std::string> levels;
    // The set merges rooms that share a level, so the number of rooms is free, but each of the
    // four levels needs at least one and a fifth would fail.
    for (const auto& room : s["gameTypes"]) levels.insert(room["Level"].get<std::string>());
    EXPECT_EQ(levels, (std::set<std::string>{"village", "desert", "city", "winter"}))
        << "the shipped settings should offer rooms on every level";

    // Existing players get the same record.
    auto again = sync(syncForm(reply["userID"].get<long long>(), reply["pass"].get<std::string>()));
    EXPECT_EQ(again.at("settings"), s);
}

TEST_F(SyncRouteTest, AccountsSurviveARestartOnTheSameDatabase) {
    startServer();
    auto [id, pass] = newPlayer();
    stopServer();
    startServer();
    // The old pass is accepted only if both the player's row and the key behind its hash outlive
    // the restart.
    auto reply = sync(syncForm(id, pass));
    EXPECT_EQ(reply.at("userID").get<long long>(), id);
    auto fresh = sync(syncForm());
    EXPECT_GT(fresh.at("userID").get<long long>(), id) << "a restart handed out an id again";
}

TEST_F(SyncRouteTest, TheDatabaseHoldsOnlyAKeyedHashOfThePass) {
    startServer();
    auto [id, pass] = newPlayer();
    stopServer();

    sqlite3* db = nullptr;
    // Reads the column with plain SQLite calls, bypassing the storage class, to see the bytes as
    // they lie in the table.
    ASSERT_EQ(sqlite3_open_v2(databasePath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT pass_hash FROM players WHERE id = ?", -1, &stmt, nullptr),
              SQLITE_OK);
    sqlite3_bind_int64(stmt, 1, id);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    // The length is passed explicitly because a hash may contain zero bytes. The copy must be made
    // before sqlite3_finalize, which ends the life of the blob's memory.
    std::string stored(static_cast<const char*>(sqlite3_column_blob(stmt, 0)), sqlite3_column_bytes(stmt, 0));
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    EXPECT_EQ(stored.size(), 32u);
    EXPECT_EQ(stored.find(pass), std::string::npos);

    // Nowhere in the file, in hex or as raw bytes.
    std::ifstream file(databasePath(), std::ios::binary);
    // The extra parentheses around the first iterator keep the line from being parsed as a
    // function declaration.
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::string raw;
    // Turns each pair of hex digits into one byte, so "a3" becomes 163 and the 64 digits become 32
    // raw bytes. A pass stored in binary would be missed by the text search alone.
    for (std::size_t i = 0; i < pass.size(); i += 2)
        raw.push_back(static_cast<char>(std::stoi(pass.substr(i, 2), nullptr, 16)));
    EXPECT_EQ(bytes.find(pass), std::string::npos);
    EXPECT_EQ(bytes.find(raw), std::string::npos);
}

TEST_F(SyncRouteTest, TheKeyFileIsCreatedPrivateOnFirstStartAndReusedAfter) {
    startServer();
    auto [id, pass] = newPlayer();
    stopServer();
    std::string keyFile = databasePath() + ".key";
    struct stat st {};
    ASSERT_EQ(stat(keyFile.c_str(), &st), 0);
    // The mask drops the file-type bits that st_mode also holds and leaves the permissions: read
    // and write for the owner, nothing for group and others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    startServer();
    EXPECT_EQ(sync(syncForm(id, pass)).at("userID").get<long long>(), id)
        << "the second start used another key";
    stopServer();

    // With players in the database, a lost key must stop the server rather than lock them all out.
    std::filesystem::remove(keyFile);
    // Built directly and not through startServer, because the test has to catch the exception
    // itself and look at its message.
    GameServer again(config());
    try {
        again.start();
        FAIL() << "started without the key its players' hashes need";
    } catch (const ServerStartError& e) {
        // The error must name the key file's path, so that an operator can see which file has to
        // be restored.
        EXPECT_NE(std::string(e.what()).find(keyFile), std::string::npos) << e.what();
    }
}

TEST_F(SyncRouteTest, AKeyGivenAsSettingIsUsedAndAKeyFileReadableByOthersIsRefused) {
    auto c = config();
    c.serverKey = std::string(64, '7');
    startServer(c);
    auto [id, pass] = newPlayer();
    stopServer();
    EXPECT_FALSE(std::filesystem::exists(databasePath() + ".key"))
        << "a key file was written despite the setting";
    startServer(c);
    EXPECT_EQ(sync(syncForm(id, pass)).at("userID").get<long long>(), id);
    stopServer();

    auto other = config();
    // The database already has a player hashed under the first key, so start() has to notice the
    // mismatch before any request is served.
    other.serverKey = std::string(64, '8');
    GameServer wrongKey(other);
    EXPECT_THROW(wrongKey.start(), ServerStartError) << "a different key would lock every player out";

    std::string keyFile = (dir.path() / "shared.key").string();
    // The temporary stream is destroyed at the end of this statement, so the content is written
    // and the file closed before its permissions are set to read-only.
    std::ofstream(keyFile) << std::string(64, '7') << "\n";
    std::filesystem::permissions(keyFile, std::filesystem::perms::owner_read |
                                              std::filesystem::perms::group_read |
                                              std::filesystem::perms::others_read);
    auto loose = config();
    // The file holds the very key that worked above, so the refusal can't be blamed on the key's
    // value, only on who may read the file.
    loose.serverKeyFile = keyFile;
    GameServer refused(loose);
    EXPECT_THROW(refused.start(), ServerStartError);
}

TEST_F(SyncRouteTest, ConcurrentFirstSyncsGetDistinctIds) {
    ServerConfig c = config();
    c.maxAccountsPerHour = 0;  // every install here shares one address
    startServer(c);
    constexpr int kThreads = 8, kPerThread = 25;
    std::vector<std::vector<long long>> ids(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Each thread has its own client and keeps the connection open for its 25 requests, so
            // eight connections are busy at the same time.
            httplib::Client c("127.0.0.1", server->port());
            c.set_keep_alive(true);
            for (int i = 0; i < kPerThread; ++i) {
                auto res =
                    c.Post("/cmd/sync_v3", encodeForm(syncForm()), "application/x-www-form-urlencoded");
                // Failed requests are skipped here and not asserted. They surface below, because a
                // missing id and a repeated one both leave the set smaller than 200.
                if (res && res->status == 200)
                    ids[t].push_back(nlohmann::json::parse(res->body)["userID"].get<long long>());
            }
        });
    }
    for (auto& t : threads) t.join();
    std::set<long long> all;
    for (const auto& list : ids) all.insert(list.begin(), list.end());
    EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kPerThread));
    stopServer();
    SqliteStorage storage(databasePath(), false);
    // Counting the rows too catches an account that was created although no reply with its id was
    // counted: 8 × 25 must give exactly 200.
    EXPECT_EQ(storage.playerCount(), kThreads * kPerThread);
}

TEST_F(SyncRouteTest, TheAccessLogNamesEachRequestButNeverThePass) {
    startServer();
    auto [id, pass] = newPlayer();
    sync(syncForm(id, pass));
    // The third request uses a well-formed but wrong pass, which gives the log one refusal beside
    // two successes.
    post("/cmd/sync_v3", syncForm(id, std::string(64, 'f')));
    stopServer();
    // The server's log lines are collected in a shared list, so the lock is held to the end of the
    // test while they are filtered and counted.
    std::lock_guard lock(logMutex);
    // The server's own notices (its open-file limit) share the log; request lines carry an id.
    std::erase_if(logLines, [](const std::string& line) { return line.find(" id=") == std::string::npos; });
    ASSERT_EQ(logLines.size(), 3u);
    for (const auto& line : logLines) {
        EXPECT_EQ(line.find(pass), std::string::npos) << line;
        // A refused pass must stay out of the log as well; it could be a real one with a typing
        // error.
        EXPECT_EQ(line.find(std::string(64, 'f')), std::string::npos) << line;
        EXPECT_EQ(line.find("Player48213"), std::string::npos)
            << "form values do not belong in the log: " << line;
        EXPECT_NE(line.find("POST /cmd/sync_v3"), std::string::npos) << line;
    }
    // Each line is written once its answer is sent, so lines of back-to-back requests may swap places.
    auto count = [&](const std::string& text) {
        return std::count_if(logLines.begin(), logLines.end(),
                             [&](const std::string& line) { return line.find(text) != std::string::npos; });
    };
    EXPECT_EQ(count(" 200 "), 2);
    EXPECT_EQ(count(" 403 "), 1);
    // Three includes the first sync, whose form had no id yet, so the line must show the id the
    // server assigned. It includes the refused sync too.
    EXPECT_EQ(count("user=" + std::to_string(id)), 3) << "every line should name the player it acted for";
    EXPECT_EQ(count("\"wrong user_id or pass\""), 1) << "the refusal's reason belongs in the log";
}

}  // namespace
}  // namespace kestrune::server::testing
