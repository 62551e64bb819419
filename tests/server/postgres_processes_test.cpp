// Several kestrune-server processes on one PostgreSQL database behave as one server: the same upload
// reaching two of them at once is recorded once, pairing never serves a player their own run, servers
// started together with different keys never both serve, and --check-db says whether a database is fit.
#include <sys/stat.h>

#include <atomic>
#include <set>
#include <thread>

#include "platform/json/base64.h"
#include "postgres_test_db.h"
#include "run_builder.h"
#include "server/storage/postgres_storage.h"
#include "server_process.h"

namespace kestrune::server::testing {
namespace {

struct Player {
    long long id = 0;
    std::string pass;
};

class ServersOnOneDatabase : public ::testing::Test {
  protected:
    TempDir dir;
    PostgresTestDatabase db;

    void SetUp() override { KESTRUNE_NEED_POSTGRES(db); }

    std::string keyFile(char digit) {
        const std::string path = (dir.path() / (std::string("key-") + digit)).string();
        std::ofstream(path) << std::string(64, digit) << "\n";
        chmod(path.c_str(), 0600);
        return path;
    }

    // One bootstrap run for the desert's 3 km room, so find game has an opponent from the start.
    std::string bootstrapDir() {
        const std::string folder = (dir.path() / "bootstrap").string();
        if (std::filesystem::exists(folder)) return folder;
        std::filesystem::create_directories(folder);
        writeDesertBootstrapRun(folder, -777);
        return folder;
    }

    std::vector<std::string> serverArgs(char keyDigit = 'a') {
        return {"--listen", "127.0.0.1:0", "--db", db.url(), "--settings", KESTRUNE_SERVER_SETTINGS,
                "--catalogue", KESTRUNE_SERVER_CATALOGUE, "--bootstrap-dir", bootstrapDir(),
                "--server-key-file", keyFile(keyDigit), "--threads", "8",
                // The load of these tests comes from one address; the limits have tests of their own.
                "--max-requests", "0", "--max-accounts-per-hour", "0", "--no-access-log"};
    }

    static httplib::Result post(httplib::Client& c, const char* path, const Fields& fields) {
        return c.Post(path, encodeForm(fields), "application/x-www-form-urlencoded");
    }
    static httplib::Client client(int port) {
        httplib::Client c("127.0.0.1", port);
        c.set_read_timeout(10);
        return c;
    }
    static Player newPlayer(httplib::Client& c) {
        auto res = post(c, "/cmd/sync_v3", syncForm());
        if (!res || res->status != 200) throw std::runtime_error("sync failed");
        auto reply = nlohmann::json::parse(res->body);
        return {reply.at("userID").get<long long>(), reply.at("pass").get<std::string>()};
    }
    static nlohmann::json findGame(httplib::Client& c, const Player& p) {
        auto res = post(c, "/cmd/findgame_ios",
                        {{"user_id", std::to_string(p.id)},
                         {"pass", p.pass},
                         {"room_id", "3"},
                         {"car_data", kHonestCar}});
        if (!res || res->status != 200)
            throw std::runtime_error("find game failed: " + (res ? res->body : std::string("no answer")));
        return nlohmann::json::parse(res->body);
    }
    static Fields saveForm(const Player& p, const nlohmann::json& g, const RunBuilder& run) {
        return {{"user_id", std::to_string(p.id)},
                {"pass", p.pass},
                {"version", "72"},
                {"game_id", std::to_string(g.at("GameID").get<long long>())},
                {"room_id", std::to_string(g.at("RoomID").get<int>())},
                {"seed", std::to_string(g.at("Seed").get<int>())},
                {"is_P1", g.at("IsPlayer1").get<bool>() ? "1" : "0"},
                {"did_win", "0"},
                {"did_finish", "1"},
                {"car_data", kHonestCar},
                {"car_positions", ks::base64Encode(run.positionBytes())},
                {"ingame_data", ks::base64Encode(run.eventBytes())}};
    }
};

// Both processes must be up before the test talks to them.
int portOf(ServerProcess& process) {
    const int port = process.listeningPort(20);
    EXPECT_GT(port, 0) << "a server never said it was listening:\n" << process.output();
    return port;
}

TEST_F(ServersOnOneDatabase, TheSameUploadReachingTwoServersAtOnceIsRecordedOnce) {
    ServerProcess a(serverArgs()), b(serverArgs());
    const int portA = portOf(a), portB = portOf(b);
    ASSERT_TRUE(portA > 0 && portB > 0);
    auto clientA = client(portA), clientB = client(portB);
    const Player me = newPlayer(clientA);
    const RunBuilder fast = RunBuilder::steady(180, kRoom3Metres),
                     slow = RunBuilder::steady(150, kRoom3Metres);

    // Bounded by count and by time, so the test stays a few seconds on a slow machine.
    constexpr int kGames = 300;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    std::vector<long long> games;
    int played = 0;
    for (; played < kGames && std::chrono::steady_clock::now() < deadline; ++played) {
        const nlohmann::json g = findGame(played % 2 ? clientA : clientB, me);
        games.push_back(g.at("GameID").get<long long>());
        // Every other game, the second server gets a different run for the same game.
        const bool same = played % 2 == 0;
        const Fields first = saveForm(me, g, fast), second = saveForm(me, g, same ? fast : slow);
        std::atomic<int> ready{0};
        std::optional<httplib::Result> answers[2];
        std::thread other([&] {
            ++ready;
            while (ready.load() < 2) {
            }
            answers[1].emplace(post(clientB, "/cmd/savegame2", second));
        });
        ++ready;
        while (ready.load() < 2) {
        }
        answers[0].emplace(post(clientA, "/cmd/savegame2", first));
        other.join();
        ASSERT_TRUE(*answers[0] && *answers[1]) << "an upload went unanswered in game " << played;
        if (same) {
            EXPECT_EQ((*answers[0])->status, 200) << (*answers[0])->body;
            EXPECT_EQ((*answers[1])->status, 200) << (*answers[1])->body;
            EXPECT_EQ((*answers[0])->body, (*answers[1])->body)
                << "the two servers told the player different results";
        } else {
            std::multiset<int> statuses{(*answers[0])->status, (*answers[1])->status};
            EXPECT_EQ(statuses, (std::multiset<int>{200, 409}))
                << "two different runs for one game: " << (*answers[0])->body << " / " << (*answers[1])->body;
        }
    }
    ASSERT_GT(played, 20) << "too few games to mean anything";

    PostgresStorage storage(db.url(), 1);
    for (long long id : games) {
        auto g = storage.game(id);
        ASSERT_TRUE(g) << "game " << id << " was lost";
        EXPECT_TRUE(g->saved) << "game " << id;
        EXPECT_EQ(g->winnerId, me.id) << "both runs beat the bot";
    }
    EXPECT_EQ(storage.servableRunCount(3, 72), played) << "a game kept other than exactly one run";
    EXPECT_EQ(querySql(db.url(), "SELECT count(DISTINCT game_id) FROM runs"), std::to_string(played));
}

TEST_F(ServersOnOneDatabase, PairingOnTwoServersNeverServesAPlayerTheirOwnRun) {
    ServerProcess a(serverArgs()), b(serverArgs());
    const int portA = portOf(a), portB = portOf(b);
    ASSERT_TRUE(portA > 0 && portB > 0);
    // Three players with a run each in the room; then all of them look for games on both servers at once.
    constexpr int kPlayers = 3, kRounds = 15;
    std::vector<Player> players;
    {
        auto c = client(portA);
        for (int i = 0; i < kPlayers; ++i) {
            players.push_back(newPlayer(c));
            auto g = findGame(c, players.back());
            auto res =
                post(c, "/cmd/savegame2", saveForm(players.back(), g, RunBuilder::steady(170, kRoom3Metres)));
            ASSERT_TRUE(res && res->status == 200);
        }
    }
    std::mutex seenMutex;
    std::vector<long long> gameIds;
    std::atomic<int> ownRuns{0}, failures{0};
    std::vector<std::thread> seekers;
    for (int i = 0; i < kPlayers; ++i)
        for (int port : {portA, portB})
            seekers.emplace_back([&, i, port] {
                auto c = client(port);
                for (int round = 0; round < kRounds; ++round) {
                    try {
                        auto g = findGame(c, players[i]);
                        if (g.at("Opponent").at("UserID").get<long long>() == players[i].id) ++ownRuns;
                        std::lock_guard lock(seenMutex);
                        gameIds.push_back(g.at("GameID").get<long long>());
                    } catch (const std::exception&) {
                        ++failures;
                    }
                }
            });
    for (auto& t : seekers) t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(ownRuns.load(), 0) << "a player was paired with their own run";
    EXPECT_EQ(std::set<long long>(gameIds.begin(), gameIds.end()).size(), gameIds.size())
        << "two servers issued the same game id";
}

TEST_F(ServersOnOneDatabase, ServersStartedTogetherWithDifferentKeysNeverBothServe) {
    ServerProcess a(serverArgs('a')), b(serverArgs('b'));
    auto settled = [](ServerProcess& p) {
        return p.readUntil(
            [](const std::string& out) {
                return out.find("listening on") != std::string::npos ||
                       out.find("not this database's") != std::string::npos;
            },
            20);
    };
    ASSERT_TRUE(settled(a)) << a.output();
    ASSERT_TRUE(settled(b)) << b.output();
    const bool aServes = a.output().find("listening on") != std::string::npos;
    const bool bServes = b.output().find("listening on") != std::string::npos;
    EXPECT_NE(aServes, bServes) << "a:\n" << a.output() << "\nb:\n" << b.output();
    ServerProcess& refused = aServes ? b : a;
    EXPECT_EQ(refused.stop(0, 10), 1) << refused.output();
}

TEST_F(ServersOnOneDatabase, CheckDbSaysInOneLineWhetherTheDatabaseIsFit) {
    const std::string password = databaseUrlPassword(db.url());
    ASSERT_FALSE(password.empty());
    // Named by --db, or by KESTRUNE_DB when --db is not given.
    for (bool fromEnvironment : {false, true}) {
        if (fromEnvironment) setenv("KESTRUNE_DB", db.url().c_str(), 1);
        ServerProcess check(fromEnvironment ? std::vector<std::string>{"--check-db"}
                                            : std::vector<std::string>{"--check-db", "--db", db.url()});
        unsetenv("KESTRUNE_DB");
        check.waitFor("\n", 20);
        EXPECT_EQ(check.stop(0, 20), 0) << check.output();
        EXPECT_NE(
            check.output().find("ok: schema version " + std::to_string(PostgresStorage::migrations().size())),
            std::string::npos)
            << check.output();
        EXPECT_NE(check.output().find(redactDatabaseUrl(db.url())), std::string::npos)
            << "checked another database:\n"
            << check.output();
        EXPECT_EQ(check.output().find(password), std::string::npos) << "the password was printed";
        EXPECT_EQ(std::count(check.output().begin(), check.output().end(), '\n'), 1) << check.output();
    }
    std::string wrong = db.url();
    wrong.replace(wrong.find(password), password.size(), "N0tThePassword");
    struct Case {
        const char* what;
        std::string url;
    };
    const Case failing[] = {
        {"a wrong password", wrong},
        {"no server on that port", "postgresql://kestrune:N0tThePassword@127.0.0.1:1/none"},
    };
    for (const auto& c : failing) {
        ServerProcess check({"--check-db", "--db", c.url});
        check.waitFor("\n", 20);
        EXPECT_EQ(check.stop(0, 20), 1) << c.what << ":\n" << check.output();
        EXPECT_NE(check.output().find("failed its check"), std::string::npos) << c.what << ":\n"
                                                                              << check.output();
        EXPECT_EQ(check.output().find("N0tThePassword"), std::string::npos) << c.what << ":\n"
                                                                            << check.output();
        // A server started on that URL refuses to start, just as quietly about the password.
        ServerProcess start({"--listen", "127.0.0.1:0", "--db", c.url, "--server-key-file", keyFile('a')});
        start.waitFor("\n", 20);
        EXPECT_EQ(start.stop(0, 20), 1) << c.what << ":\n" << start.output();
        EXPECT_NE(start.output().find("cannot connect"), std::string::npos) << c.what << ":\n"
                                                                            << start.output();
        EXPECT_EQ(start.output().find("N0tThePassword"), std::string::npos) << c.what << ":\n"
                                                                            << start.output();
    }
}

}  // namespace
}  // namespace kestrune::server::testing
