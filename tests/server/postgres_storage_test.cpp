// The PostgreSQL storage's own promises: a newer schema refused, processes that start together, passwords
// kept out of every text, lost connections and the id range of the game.
#include "server/storage/postgres_storage.h"

#include <thread>

#include "postgres_test_db.h"
#include "server_fixture.h"

namespace kestrune::server::testing {
namespace {

PlayerProfile someone() {
    PlayerProfile p;
    p.uuid = "device";
    p.name = "Someone";
    p.cars = {"golf_r4"};
    p.version = 72;
    return p;
}

int newestVersion() { return static_cast<int>(PostgresStorage::migrations().size()); }

TEST(PostgresStorageTest, ADatabaseOfANewerServerIsRefused) {
    PostgresTestDatabase db;
    KESTRUNE_NEED_POSTGRES(db);
    { PostgresStorage first(db.url()); }
    runSql(db.url(), "INSERT INTO migrations VALUES (99, 0)");
    try {
        PostgresStorage newer(db.url());
        FAIL() << "opened a database of a newer server";
    } catch (const StorageError& e) {
        EXPECT_NE(std::string(e.what()).find("newer"), std::string::npos) << e.what();
    }
}

TEST(PostgresStorageTest, ServersStartingTogetherMigrateOnce) {
    const int kNewest = newestVersion();
    PostgresTestDatabase db;
    KESTRUNE_NEED_POSTGRES(db);
    constexpr int kServers = 8;
    std::vector<std::thread> starts;
    std::atomic<int> started{0};
    std::vector<std::string> errors(kServers);
    for (int i = 0; i < kServers; ++i)
        starts.emplace_back([&, i] {
            try {
                PostgresStorage storage(db.url(), 2);
                if (storage.schemaVersion() == kNewest) ++started;
            } catch (const std::exception& e) {
                errors[i] = e.what();
            }
        });
    for (auto& t : starts) t.join();
    for (const auto& e : errors) EXPECT_EQ(e, "") << "a server failed to start beside the others";
    EXPECT_EQ(started.load(), kServers);
    EXPECT_EQ(querySql(db.url(), "SELECT count(*) FROM migrations"), std::to_string(kNewest))
        << "a schema step was applied twice";
}

TEST(PostgresStorageTest, PasswordsNeverReachATextAndStayOutOfShownUrls) {
    struct Case {
        const char* url;
        const char* shown;
    };
    const Case cases[] = {
        {"postgresql://kestrune:s3cr%40t@db.example:5432/game",
         "postgresql://kestrune:***@db.example:5432/game"},
        {"postgres://kestrune@db/game?sslmode=require&password=hunter22",
         "postgres://kestrune@db/game?sslmode=require&password=***"},
        {"postgresql://kestrune@db/game", "postgresql://kestrune@db/game"},
        {"postgresql://u:p:w@db/game", "postgresql://u:***@db/game"},
        {"postgresql://db/game?password=a&user=u", "postgresql://db/game?password=***&user=u"},
    };
    for (const auto& c : cases) EXPECT_EQ(redactDatabaseUrl(c.url), c.shown) << c.url;

    auto cluster = postgresClusterUrl();
    if (!cluster) {
        if (postgresRequired()) FAIL() << "no PostgreSQL cluster for the tests";
        GTEST_SKIP() << "no PostgreSQL cluster";
    }
    // The cluster's own URL with a wrong password: the failure names the server, never the password.
    const std::string password = databaseUrlPassword(*cluster);
    ASSERT_FALSE(password.empty());
    std::string wrong = *cluster;
    wrong.replace(wrong.find(password), password.size(), "Wr0ngPassw0rd");
    try {
        PostgresStorage storage(wrong);
        FAIL() << "connected with a wrong password";
    } catch (const StorageError& e) {
        const std::string text = e.what();
        EXPECT_EQ(text.find("Wr0ngPassw0rd"), std::string::npos) << text;
        EXPECT_NE(text.find("***"), std::string::npos) << text;
        EXPECT_NE(text.find("password authentication failed"), std::string::npos) << text;
    }
}

TEST(PostgresStorageTest, AServerThatLosesItsConnectionsReconnects) {
    PostgresTestDatabase db;
    KESTRUNE_NEED_POSTGRES(db);
    PostgresStorage storage(db.url(), 4);
    const std::int64_t id = storage.createPlayer(PassHash{}, someone());
    // As when the database restarts while the server is idle: every connection of the pool is cut.
    runSql(db.url(),
           "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = current_database() "
           "AND pid <> pg_backend_pid()");
    for (int i = 0;
         i < 200 && querySql(db.url(),
                             "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
                             "AND pid <> pg_backend_pid()") != "0";
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    int answered = 0, failed = 0;
    for (int i = 0; i < 6; ++i) {
        try {
            storage.ping();
            if (storage.player(id)) ++answered;
        } catch (const StorageError&) {
            ++failed;
        }
    }
    EXPECT_EQ(failed, 0) << "a connection cut while idle failed a call";
    EXPECT_EQ(answered, 6);
}

TEST(PostgresStorageTest, IdsStayInTheRangeTheGameReads) {
    PostgresTestDatabase db;
    KESTRUNE_NEED_POSTGRES(db);
    PostgresStorage storage(db.url());
    runSql(db.url(), "SELECT setval(pg_get_serial_sequence('players', 'id'), 2147483646)");
    EXPECT_EQ(storage.createPlayer(PassHash{}, someone()), 2147483647);
    try {
        storage.createPlayer(PassHash{}, someone());
        FAIL() << "an id past 2147483647 would wrap in the game";
    } catch (const StorageError& e) {
        EXPECT_NE(std::string(e.what()).find("every player id"), std::string::npos) << e.what();
    }
    EXPECT_EQ(storage.playerCount(), 1);
}

}  // namespace
}  // namespace kestrune::server::testing
