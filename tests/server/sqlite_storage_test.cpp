// The SQLite storage under concurrent writers, and a write that fails among others.
#include "server/storage/sqlite_storage.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include "server_fixture.h"

namespace kestrune::server::testing {
namespace {

// A database rule that refuses one name stands in for a disk or database fault hitting one write.
void refuseName(const std::string& path, const std::string& name) {
    // Uses a connection of its own beside the storage's. The trigger is saved in the database
    // file, so it applies to the storage's writes too.
    sqlite3* db = nullptr;
    // ASSERT macros leave the function with a plain return, so they need a function that returns
    // void.
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // It fires on UPDATE, so creating a player is never refused. ABORT undoes the failing
    // statement but keeps the transaction open, which leaves other writes in the same batch able
    // to commit. The name is pasted into the SQL and must not contain a quote.
    std::string sql = "CREATE TRIGGER refuse BEFORE UPDATE ON players WHEN NEW.name = '" + name +
                      "' BEGIN SELECT RAISE(ABORT, 'refused'); END;";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

TEST(SqliteStorageTest, AFailingWriteFailsAloneWhileConcurrentWritesAreKept) {
    TempDir dir;
    std::string path = (dir.path() / "players.sqlite").string();
    SqliteStorage storage(path, false);
    constexpr int kWriters = 12, kRounds = 20;
    std::vector<std::int64_t> ids;
    // Player ids[t] belongs to writer t. The list is complete before the threads start, so they
    // can read it without a lock.
    for (int i = 0; i < kWriters; ++i)
        ids.push_back(storage.createPlayer(PassHash{}, profileNamed("p" + std::to_string(i))));
    refuseName(path, "boom");

    // Many writers at once, so writes share batches; writer 0 always asks for the refused name.
    std::atomic<int> refused{0}, kept{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kWriters; ++t) {
        // The index is copied because the loop changes it while threads are starting; the other
        // captures live until the joins below.
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                PlayerProfile p = profileNamed(t == 0 ? "boom" : "p" + std::to_string(t));
                p.coins = 1000 + round;
                try {
                    // A false result raises neither counter, so a write lost without an exception
                    // shows up in the exact counts below.
                    if (storage.updatePlayer(ids[t], p)) ++kept;
                } catch (const StorageError&) {
                    ++refused;
                }
            }
        });
    }
    for (auto& t : threads) t.join();
    // Writer 0 is refused in all its 20 rounds; the other 11 writers keep 11 * 20 = 220 writes. A
    // refusal that took its batch with it would raise the first count and lower the second.
    EXPECT_EQ(refused.load(), kRounds) << "only the refused writes may fail";
    EXPECT_EQ(kept.load(), (kWriters - 1) * kRounds);
    // The last round writes 1000 + 19 = 1019, and no other thread touches that player.
    for (int t = 1; t < kWriters; ++t) EXPECT_EQ(storage.player(ids[t])->coins, 1000 + kRounds - 1) << t;
    // Writer 0 asked for 1000 coins or more each time, so the values from creation prove that no
    // part of a refused write was stored.
    EXPECT_EQ(storage.player(ids[0])->coins, 100) << "a refused write changed the player";
    EXPECT_EQ(storage.player(ids[0])->name, "p0");
}

// Whichever request commits a batch, each caller returns only once its own write is stored: a read right
// after it sees it, every new player gets an id of their own, and the ids stay unique after a restart.
TEST(SqliteStorageTest, ConcurrentWritesAreReadBackAtOnceAndNoIdIsHandedOutTwice) {
    TempDir dir;
    const std::string path = (dir.path() / "players.sqlite").string();
    constexpr int kThreads = 16, kPlayersEach = 12, kSyncsEach = 4;
    // One list per thread, with the outer vector sized beforehand, so the threads add ids without
    // a lock.
    std::vector<std::vector<std::int64_t>> idsOf(kThreads);
    std::atomic<int> stale{0};
    {
        // This storage is closed at the end of the block, before the same file is opened again
        // below; that stands for the restart.
        SqliteStorage storage(path, false);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < kPlayersEach; ++i) {
                    const std::string name = "t" + std::to_string(t) + "-" + std::to_string(i);
                    const std::int64_t id = storage.createPlayer(PassHash{}, profileNamed(name));
                    idsOf[t].push_back(id);
                    if (!storage.player(id) || storage.player(id)->name != name) ++stale;
                    for (int sync = 1; sync <= kSyncsEach; ++sync) {
                        PlayerProfile p = profileNamed(name);
                        p.coins = sync;
                        if (!storage.updatePlayer(id, p)) ++stale;
                        auto read = storage.player(id);
                        // No other thread writes this player, so any value but the one just
                        // written means that updatePlayer returned too early.
                        if (!read || read->coins != sync) ++stale;
                    }
                }
            });
        }
        for (auto& th : threads) th.join();
    }
    EXPECT_EQ(stale.load(), 0) << "a write was not visible to the read right after it";
    std::vector<std::int64_t> all;
    for (const auto& ids : idsOf) all.insert(all.end(), ids.begin(), ids.end());
    ASSERT_EQ(all.size(), static_cast<std::size_t>(kThreads * kPlayersEach));
    std::sort(all.begin(), all.end());
    // After sorting, equal ids would be neighbours, so finding no equal pair among the 192 ids
    // means that they are unique.
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "an id was handed out twice";

    SqliteStorage reopened(path, false);
    EXPECT_EQ(reopened.playerCount(), kThreads * kPlayersEach);
    // The list is sorted, so its last entry is the highest id. This adds a player, which is why
    // the count is checked first.
    EXPECT_GT(reopened.createPlayer(PassHash{}, profileNamed("after")), all.back());
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(reopened.player(idsOf[t].back())->coins, kSyncsEach) << t;
}

// Checkpoints run beside the writer, never inside a commit: the log must still be copied into the
// database while writes keep coming, or it would grow with every run ever uploaded.
TEST(SqliteStorageTest, TheLogStaysBoundedUnderAStreamOfRunUploads) {
    TempDir dir;
    std::string path = (dir.path() / "players.sqlite").string();
    SqliteStorage storage(path, false);
    const std::int64_t me = storage.createPlayer(PassHash{}, profileNamed("racer"));
    // One run is reused for all uploads; just its game id changes from round to round.
    StoredRun run;
    run.userId = me;
    run.roomId = 3;
    run.version = 72;
    run.carData = "{}";
    run.positions.assign(64 * 1024, 7);  // a long race's samples
    constexpr int kUploads = 400;        // 25 MiB of runs, of which the storage keeps 5
    for (int i = 0; i < kUploads; ++i) {
        GameRecord g;
        g.roomId = 3;
        g.playerId = me;
        const std::int64_t game = storage.createGame(g);
        run.gameId = game;
        PassHash digest{};
        // One byte holds 256 values, so upload 256 starts again at 0. By then the game is a
        // different one, so the repeat does not matter.
        digest[0] = static_cast<unsigned char>(i);
        // The last argument is how many runs to keep, which the count of 5 at the end confirms.
        ASSERT_EQ(storage.saveGameResult(game, me, digest, me, run, 5), SaveOutcome::Stored);
    }
    // Measured while the storage is still open, because SQLite normally removes the log when the
    // last connection closes.
    const auto logBytes = std::filesystem::file_size(path + "-wal");
    // 400 uploads of 64 KiB make 25 MiB, so a log that was never copied back and reused would be
    // well past 16 MiB.
    EXPECT_LT(logBytes, 16u << 20) << "the write-ahead log grew to " << logBytes << " bytes";
    EXPECT_EQ(storage.servableRunCount(3, 72), 5);
}

TEST(SqliteStorageTest, SchemaIsCreatedOnceAndANewerDatabaseIsRefused) {
    TempDir dir;
    std::string path = (dir.path() / "players.sqlite").string();
    {
        SqliteStorage first(path, false);
        // The version equals the number of migration steps, so adding a step means raising this
        // number here and below.
        EXPECT_EQ(first.schemaVersion(), 6);
        first.createPlayer(PassHash{}, profileNamed("kept"));
    }
    {
        SqliteStorage again(path, false);
        EXPECT_EQ(again.schemaVersion(), 6);
        EXPECT_EQ(again.playerCount(), 1) << "a second start rebuilt the schema";
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // Version 99 lies above any step this server knows, as if a later server had used the file.
    // Both storages are closed by now.
    ASSERT_EQ(sqlite3_exec(db, "INSERT INTO migrations VALUES (99, 0)", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    try {
        SqliteStorage newer(path, false);
        FAIL() << "opened a database of a newer server";
    } catch (const StorageError& e) {
        EXPECT_NE(std::string(e.what()).find("newer"), std::string::npos) << e.what();
    }
}

TEST_F(ServerTest, AStorageFaultIsAnswered503AndTheServerCarriesOn) {
    startServer();
    auto [id, pass] = newPlayer();
    refuseName(databasePath(), "boom");
    // The player exists already, so this sync updates the row and meets the trigger. A new player
    // with that name would be inserted and pass.
    auto res = post("/cmd/sync_v3", withField(syncForm(id, pass), "name", "boom"));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 503);
    // The whole body is compared, so the database's own message ("refused") must not reach the
    // client.
    EXPECT_EQ(nlohmann::json::parse(res->body), nlohmann::json({{"error", "storage unavailable"}}));
    // The trigger is still in place; this sync succeeds because it carries another name.
    EXPECT_EQ(sync(syncForm(id, pass)).at("userID").get<long long>(), id) << "the server did not recover";
}

TEST_F(ServerTest, ADatabaseDeletedWhileServingStopsTheWritesAndNoIdIsEverAnsweredTwice) {
    startServer();
    std::vector<long long> answered;
    for (int i = 0; i < 3; ++i) answered.push_back(newPlayer().first);
    // On POSIX systems a deleted file lives on for those who have it open. Writes would seem to
    // succeed yet be lost at the next start, so the server has to notice the deletion itself.
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(databasePath() + suffix);

    auto res = post("/cmd/sync_v3", syncForm());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 503);
    EXPECT_EQ(res->get_header_value("X-Kestrune-Error"), "storage unavailable");
    // Any status will do here. The second request exists so that the log count below can tell one
    // line in all from one per request.
    auto again =
        post("/cmd/sync_v3",
             syncForm(answered[0], "0000000000000000000000000000000000000000000000000000000000000000"));
    ASSERT_TRUE(again);
    {
        // The server is still running and may add log lines from its own threads.
        std::lock_guard lock(logMutex);
        EXPECT_EQ(std::count_if(logLines.begin(), logLines.end(),
                                [](const std::string& l) {
                                    return l.find("was deleted or replaced") != std::string::npos;
                                }),
                  1)
            << "one log line, not one per request";
    }
    stopServer();

    // The next start makes a new database, and its ids start above every one answered before.
    startServer();
    long long next = newPlayer().first;
    // The ids in the database went with it, so the highest one must be remembered outside. The
    // next test seeds such a record in the file ending in .ids.
    EXPECT_GT(next, *std::max_element(answered.begin(), answered.end()));
    EXPECT_LE(next, 2147483647);
}

TEST_F(ServerTest, IdsStayInTheRangeTheGameReads) {
    // Written before the start, as if 2147483646 had been the last id given out. One id is left,
    // 2147483647, the largest signed 32-bit number; the request after it must fail.
    std::ofstream(databasePath() + ".ids") << "2147483646\n";
    startServer();
    EXPECT_EQ(newPlayer().first, 2147483647);
    auto res = post("/cmd/sync_v3", syncForm());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 503) << "an id past 2147483647 would wrap in the game";
}

// The stored check value, read straight from the file (empty when there is none).
std::string storedKeyCheck(const std::string& path) {
    sqlite3* db = nullptr;
    std::string value;
    if (sqlite3_open(path.c_str(), &db) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        // Without the table the prepare fails and the result stays empty. The blob is copied by
        // its length, since it may contain zero bytes, and before finalize, which ends the life of
        // its memory.
        if (sqlite3_prepare_v2(db, "SELECT value FROM server_key_check", -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            value.assign(static_cast<const char*>(sqlite3_column_blob(stmt, 0)),
                         sqlite3_column_bytes(stmt, 0));
        sqlite3_finalize(stmt);
    }
    // SQLite hands out a handle even when opening fails, so it is closed in both cases.
    sqlite3_close(db);
    return value;
}

TEST_F(ServerTest, AValidKeyThatIsNotTheDatabasesIsRefusedAtStart) {
    // Both keys are well formed, 64 hex digits for 32 bytes, so a refusal can only come from the
    // comparison with the database.
    const std::string ours(64, 'a'), other(64, 'b');
    auto withKey = [&](const std::string& key) {
        auto c = config();
        c.serverKey = key;
        return c;
    };
    // True only for the mismatch message: a start that succeeds or fails for another reason gives
    // false.
    auto refused = [&](const std::string& key) {
        GameServer s(withKey(key));
        try {
            s.start();
        } catch (const ServerStartError& e) {
            return std::string(e.what()).find("not this database's") != std::string::npos;
        }
        return false;
    };
    startServer(withKey(ours));
    auto [id, pass] = newPlayer();
    stopServer();
    const std::string check = storedKeyCheck(databasePath());
    ASSERT_EQ(check.size(), 32u) << "the check value is written when the database is created";
    // The key of 64 letters a decodes to 32 bytes of 0xaa, which is what storing the raw key would
    // leave here.
    EXPECT_EQ(check.find(std::string(32, '\xaa')), std::string::npos) << "the check value is not the key";

    // The refused start must leave the database as it was: the right key is accepted next, and the
    // player's pass still works.
    EXPECT_TRUE(refused(other));
    startServer(withKey(ours));
    EXPECT_EQ(sync(syncForm(id, pass)).at("userID").get<long long>(), id);
    stopServer();

    // A database from before the check value gets one at its first start, with one log line.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(databasePath().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "DELETE FROM server_key_check", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    // Cleared so that the count below covers the next start alone. No server is running, so no
    // lock is needed.
    logLines.clear();
    startServer(withKey(ours));
    stopServer();
    // The same key must yield the same check value again, so it cannot depend on anything random.
    EXPECT_EQ(storedKeyCheck(databasePath()), check);
    EXPECT_EQ(std::count_if(logLines.begin(), logLines.end(),
                            [](const std::string& l) { return l.find("check value") != std::string::npos; }),
              1);
    EXPECT_TRUE(refused(other));
}

}  // namespace
}  // namespace kestrune::server::testing
