// Both backends bring a database of any earlier schema version (or none) up to date, keeping its players.
#include <sqlite3.h>

#include "postgres_test_db.h"
#include "server/storage/postgres_storage.h"
#include "server/storage/sqlite_storage.h"
#include "server_fixture.h"

namespace kestrune::server::testing {
namespace {

// Upgrades a database from each possible starting version, on each backend, and checks that its
// player survives and the storage works. The old state is rebuilt by running the first steps of
// the backend's own migration list by hand and recording them in the migrations table. Opening the
// storage must then apply the rest. Because the list comes from the storage class, a newly added
// step is covered without a change here.
PlayerProfile someone() {
    PlayerProfile p;
    p.uuid = "device";
    p.name = "Someone";
    p.cars = {"golf_r4"};
    p.version = 72;
    return p;
}

// A player row as the first schema has it; the pass hash literal is the only part the dialects spell apart.
std::string insertPlayer(const std::string& passHash) {
    return "INSERT INTO players (pass_hash, created_at, last_sync_at, sync_count, uuid, os, gpgs_id, name, "
           "wins, "
           "push_token, launch_count, coins, offer_app_completed, tickets, owned_cars, minigame_spin_count, "
           "advertising_id, referrer, language, version, quality) VALUES (" +
           passHash +
           ", 0, 0, 1, 'u', 'android', '', 'Kept', 0, '', 0, 7, '', 0, 'golf_r4', 0, '', '', 'en', 72, 0)";
}

// The parameter names the backend and, through the lambda at the end, also becomes part of the
// test's name.
class StorageMigrations : public ::testing::TestWithParam<std::string> {
  protected:
    bool postgres() const { return GetParam() == "postgresql"; }
    std::vector<std::string> steps() const {
        return postgres() ? PostgresStorage::migrations() : SqliteStorage::migrations();
    }
};

TEST_P(StorageMigrations, AnEmptyDatabaseAndEveryEarlierVersionAreBroughtUpToDate) {
    const int newest = static_cast<int>(steps().size());
    // Starts at 0, a database with an empty migrations table, and includes the newest version,
    // where opening must find nothing left to do. Version v is step v - 1 of the list.
    for (int from = 0; from <= newest; ++from) {
        TempDir dir;
        PostgresTestDatabase db;
        const std::string path = (dir.path() / "players.sqlite").string();
        if (postgres()) KESTRUNE_NEED_POSTGRES(db);
        // The database as a server of schema version `from` left it, with a player once there are players.
        auto run = [&](const std::string& sql) {
            // Each call uses a connection of its own, so nothing stays open or locked when the
            // storage opens the database.
            if (postgres()) return runSql(db.url(), sql);
            sqlite3* s = nullptr;
            ASSERT_EQ(sqlite3_open(path.c_str(), &s), SQLITE_OK);
            char* error = nullptr;
            const int rc = sqlite3_exec(s, sql.c_str(), nullptr, nullptr, &error);
            // The text is copied before its memory is freed, and the result is checked last, so a
            // failing statement still closes the connection.
            const std::string message = error ? error : "";
            sqlite3_free(error);
            sqlite3_close(s);
            ASSERT_EQ(rc, SQLITE_OK) << message << " in: " << sql;
        };
        run("CREATE TABLE migrations (version integer PRIMARY KEY, applied_at bigint NOT NULL)");
        for (int v = 1; v <= from; ++v) {
            run(steps()[v - 1]);
            run("INSERT INTO migrations VALUES (" + std::to_string(v) + ", 0)");
        }
        // Version 0 has no players table yet. The two literals write the same single zero byte in
        // each dialect.
        if (from >= 1) run(insertPlayer(postgres() ? "'\\x00'" : "X'00'"));

        std::unique_ptr<Storage> storage;
        if (postgres())
            storage = std::make_unique<PostgresStorage>(db.url());
        else
            storage = std::make_unique<SqliteStorage>(path, false);
        EXPECT_EQ(storage->schemaVersion(), newest) << "from version " << from;
        EXPECT_EQ(storage->playerCount(), from >= 1 ? 1 : 0) << "from version " << from << " lost its player";
        const std::int64_t id = storage->createPlayer(PassHash{}, someone());
        EXPECT_EQ(storage->player(id)->name, "Someone") << "from version " << from;
        // Every later table is there and usable.
        GameRecord g;
        g.playerId = id;
        const std::int64_t game = storage->createGame(g);
        // The result is saved without a run, so this tests the result's own tables and needs no
        // sample data.
        EXPECT_EQ(storage->saveGameResult(game, id, PassHash{}, id, std::nullopt, 10), SaveOutcome::Stored)
            << "from version " << from;
        storage->storeKeyCheck(PassHash{});
        EXPECT_TRUE(storage->keyCheck()) << "from version " << from;
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, StorageMigrations, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace kestrune::server::testing
