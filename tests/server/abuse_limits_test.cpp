// The limits against abuse as a client meets them: pass guessing per account and address, the request
// rate and new accounts per address, each tripping with a 429 and lifting when its window has passed.
// The loopback peer is a trusted proxy here, so X-Forwarded-For plays the players' addresses.
#include <atomic>

#include "raw_http.h"
#include "server/storage/sqlite_storage.h"
#include "server_fixture.h"

namespace kestrune::server::testing {
namespace {

// Drives a running game server over HTTP past its limits and checks when each one trips and lifts.
// Tests take limitedConfig(), change the limits they need, start the server and send forms under a
// forwarded address through postFrom() or syncFrom(). The counting windows follow the shared clock
// in now, which stands still until a test stores a new value, so the end of a window can be hit to
// the second. Results are read back from the answers, the trip counters on /metrics and the
// collected log lines.
constexpr std::int64_t kStart = 1'800'000'000;  // a window boundary of every length used below

class AbuseLimitsTest : public ServerTest {
  protected:
    // Shared with the server's clock callback, which holds its own reference, and atomic because
    // server threads may read it while the test thread stores a new time.
    std::shared_ptr<std::atomic<std::int64_t>> now = std::make_shared<std::atomic<std::int64_t>>(kStart);

    ServerConfig limitedConfig() {
        ServerConfig c = config();
        c.trustedProxies = {"127.0.0.1"};
        c.clock = [now = now] { return now->load(); };
        return c;
    }

    // Opens a new client for each call, so no connection is shared between addresses. The result
    // is empty when no answer came back, so callers assert it before they dereference it.
    httplib::Result postFrom(const std::string& address, const std::string& path, const Fields& fields) {
        auto c = client();
        return c.Post(path.c_str(), {{"X-Forwarded-For", address}}, encodeForm(fields),
                      "application/x-www-form-urlencoded");
    }
    // Returns -1 when no answer came, which matches no HTTP status and so fails whatever status
    // the test expected.
    int syncFrom(const std::string& address, const Fields& fields) {
        auto res = postFrom(address, "/cmd/sync_v3", fields);
        return res ? res->status : -1;
    }
    // Builds a 64-character guess that ends in n modulo 10, so wrongPass(4) and wrongPass(14) are
    // the same guess.
    static std::string wrongPass(int n) { return std::string(63, 'a') + static_cast<char>('0' + n % 10); }

    /// The count of one limit's trips on the metrics page (read from this machine), 0 when not listed.
    int tripsOnMetricsPage(const std::string& limit) {
        auto res = client().Get("/metrics");
        if (!res || res->status != 200) return -1;
        // The match includes the space after the brace, so atoi starts right at the number and
        // stops at the end of the line.
        const std::string line = "kestrune_limit_trips_total{limit=\"" + limit + "\"} ";
        std::size_t at = res->body.find(line);
        return at == std::string::npos ? 0 : std::atoi(res->body.c_str() + at + line.size());
    }

    // Joins the lines into a copy under the lock, because server threads may still be adding to
    // logLines; the caller can then search the copy without the mutex.
    std::string log() {
        std::lock_guard lock(logMutex);
        std::string all;
        for (const auto& line : logLines) all += line + "\n";
        return all;
    }
};

// Three wrong passes at kStart use up the allowance. The lock then covers the rest of this
// 600-second window and the whole next one, until kStart + 1200. Address and account together form
// its key, so changing either one gives a separate count.
TEST_F(AbuseLimitsTest, WrongPassesLockOnlyThatAddressOutOfThatAccountUntilTheLockoutEnds) {
    ServerConfig c = limitedConfig();
    c.maxWrongPasses = 3;
    c.passLockoutSeconds = 600;
    startServer(c);
    auto [id, pass] = newPlayer();
    auto [otherId, otherPass] = newPlayer();
    const std::string guesser = "198.51.100.66", player = "203.0.113.5";

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(syncFrom(guesser, syncForm(id, wrongPass(i))), 403) << "wrong pass " << i + 1;
    auto locked = postFrom(guesser, "/cmd/sync_v3", syncForm(id, wrongPass(4)));
    ASSERT_TRUE(locked);
    EXPECT_EQ(locked->status, 429) << "a fourth guess was still checked";
    EXPECT_EQ(locked->get_header_value("X-Kestrune-Error"), "too many wrong passes; try again later");
    EXPECT_EQ(locked->get_header_value("Retry-After"), "1200")
        << "the lockout runs to the end of the next window";
    EXPECT_FALSE(nlohmann::json::parse(locked->body).contains("settings"));
    EXPECT_EQ(syncFrom(guesser, syncForm(id, pass)), 429)
        << "a locked address learnt that its guess was right";
    Fields find = {{"user_id", std::to_string(id)}, {"pass", pass}, {"room_id", "3"}, {"car_data", kCarJson}};
    auto refusedFind = postFrom(guesser, "/cmd/findgame_ios", find);
    ASSERT_TRUE(refusedFind);
    EXPECT_EQ(refusedFind->status, 429) << "the lockout covers every route that checks a pass";
    EXPECT_EQ(refusedFind->body, "null");

    EXPECT_EQ(syncFrom(player, syncForm(id, pass)), 200) << "the guesser locked the real player out";
    EXPECT_EQ(syncFrom(player, syncForm(id, wrongPass(0))), 403) << "another address inherited the lockout";
    EXPECT_EQ(syncFrom(guesser, syncForm(otherId, otherPass)), 200)
        << "the lockout spread to another account";

    *now = kStart + 600;  // the next window: the lockout must last at least one whole window
    EXPECT_EQ(syncFrom(guesser, syncForm(id, pass)), 429);
    *now = kStart + 1200;
    // The try at kStart + 600 was refused and must not have prolonged the lock, which ends on the
    // very second that Retry-After promised.
    EXPECT_EQ(syncFrom(guesser, syncForm(id, pass)), 200) << "the lockout never lifted";
    EXPECT_EQ(syncFrom(guesser, syncForm(id, wrongPass(5))), 403) << "the count did not start again";
    // Counts refused requests, not lockouts: the fourth guess, the right pass, the findgame form
    // and the try at kStart + 600 make 4. The 403 answers are not trips.
    EXPECT_EQ(tripsOnMetricsPage("pass_guessing"), 4);

    EXPECT_TRUE(waitForLogLine("198.51.100.66 via 127.0.0.1 POST /cmd/sync_v3 429")) << log();
    const std::string all = log();
    EXPECT_NE(all.find("limit: 198.51.100.66 sent 3 wrong passes for user " + std::to_string(id)),
              std::string::npos)
        << all;
    EXPECT_EQ(all.find(pass), std::string::npos) << "the log holds a player's pass";
    EXPECT_EQ(all.find(wrongPass(1)), std::string::npos) << "the log holds a guessed pass";
}

// Windows are aligned to the clock, not to a client's first request. The requests arrive 20
// seconds into a 60-second window, so the fifth is told to wait 40 seconds, and the count restarts
// at kStart + 60.
TEST_F(AbuseLimitsTest, RequestRateTripsPerAddressAndResetsWithTheWindow) {
    ServerConfig c = limitedConfig();
    c.maxRequests = 4;
    c.requestWindowSeconds = 60;
    startServer(c);
    auto bundleFrom = [&](const std::string& address) {
        auto cl = client();
        // A bundle that does not exist makes a cheap request that still counts: 404 means the
        // limit let it through, 429 that it did not.
        auto res = cl.Get("/bundle/scene/nothing.kslevel", {{"X-Forwarded-For", address}});
        return res ? res->status : -1;
    };
    *now = kStart + 20;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(bundleFrom("198.51.100.7"), 404) << "request " << i + 1;
    auto refused = postFrom("198.51.100.7", "/cmd/sync_v3", syncForm());
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 429);
    EXPECT_EQ(refused->get_header_value("X-Kestrune-Error"), "too many requests; slow down");
    EXPECT_EQ(refused->get_header_value("Retry-After"), "40");
    EXPECT_EQ(bundleFrom("198.51.100.7"), 429);
    EXPECT_EQ(bundleFrom("198.51.100.8"), 404) << "one client's flood stopped another";
    auto hello = client().Get("/hello", {{"X-Forwarded-For", "198.51.100.7"}});
    ASSERT_TRUE(hello);
    EXPECT_EQ(hello->status, 200) << "the health probe is not a game request";

    *now = kStart + 60;
    EXPECT_EQ(bundleFrom("198.51.100.7"), 404) << "the request limit never lifted";
    // The refused form and the refused bundle request make 2; /hello is exempt and adds nothing.
    EXPECT_EQ(tripsOnMetricsPage("request_rate"), 2);
    const std::string all = log();
    EXPECT_NE(all.find("limit: 198.51.100.7 passed 4 requests in 60 s; answering 429 for 40 s"),
              std::string::npos)
        << all;
    // Two requests were refused in this window, yet the trip may be logged only once, so that a
    // flood does not fill the log too.
    std::size_t first = all.find("passed 4 requests");
    EXPECT_EQ(all.find("passed 4 requests", first + 1), std::string::npos) << "a trip was logged twice:\n"
                                                                           << all;
}

// syncForm() without arguments asks for a new account. The cap holds up to the last second of the
// hour and lifts with the next: still 429 at kStart + 3599, but 200 at kStart + 3600.
TEST_F(AbuseLimitsTest, NewAccountsPerAddressAreCappedForTheHour) {
    ServerConfig c = limitedConfig();
    c.maxAccountsPerHour = 2;
    startServer(c);
    EXPECT_EQ(syncFrom("198.51.100.9", syncForm()), 200);
    EXPECT_EQ(syncFrom("198.51.100.9", syncForm()), 200);
    auto refused = postFrom("198.51.100.9", "/cmd/sync_v3", syncForm());
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 429);
    EXPECT_EQ(refused->get_header_value("X-Kestrune-Error"), "too many new accounts from this address");
    EXPECT_FALSE(nlohmann::json::parse(refused->body).contains("pass")) << "a refused install got an account";
    EXPECT_EQ(syncFrom("198.51.100.10", syncForm()), 200) << "another address could not make an account";

    *now = kStart + 3599;
    EXPECT_EQ(syncFrom("198.51.100.9", syncForm()), 429);
    *now = kStart + 3600;
    EXPECT_EQ(syncFrom("198.51.100.9", syncForm()), 200) << "the hourly cap never lifted";
    EXPECT_EQ(tripsOnMetricsPage("new_accounts"), 2);
    stopServer();
    // The server is stopped first, then its database is opened directly. Four players are
    // expected: two within the cap, one from the other address and one after the hour.
    SqliteStorage storage(databasePath(), false);
    EXPECT_EQ(storage.playerCount(), 4) << "refused installs were stored as players";
}

TEST_F(AbuseLimitsTest, AnUntrustedPeerCannotDodgeALimitWithForwardedFor) {
    ServerConfig c = limitedConfig();
    c.trustedProxies = {"10.0.0.0/8"};  // the balancer, not the loopback peer of this test
    c.maxAccountsPerHour = 2;
    startServer(c);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(syncFrom("198.51.100." + std::to_string(i), syncForm()), 200);
    EXPECT_EQ(syncFrom("198.51.100.77", syncForm()), 429) << "a forged X-Forwarded-For was believed";
    const std::string all = log();
    EXPECT_NE(all.find("limit: 127.0.0.1 passed 2 new accounts"), std::string::npos) << all;
    EXPECT_EQ(all.find("198.51.100.77"), std::string::npos) << "the log named the forged address:\n" << all;
}

// Sends three requests through one keep-alive client. The second is refused with its form still
// unread; if those bytes stayed in the stream, the server would take them for the start of the
// next request and answer /hello with an error.
TEST_F(AbuseLimitsTest, ARefusedFormsUnreadBodyIsNotTakenForTheNextRequestOnItsConnection) {
    ServerConfig c = limitedConfig();
    c.maxRequests = 1;  // refused before the route reads its form
    startServer(c);
    auto kept = client();
    kept.set_keep_alive(true);
    const httplib::Headers from = {{"X-Forwarded-For", "198.51.100.3"}};
    const std::string form = encodeForm(syncForm());
    auto first = kept.Post("/cmd/sync_v3", from, form, "application/x-www-form-urlencoded");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 200);
    auto refused = kept.Post("/cmd/sync_v3", from, form, "application/x-www-form-urlencoded");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 429);
    auto next = kept.Get("/hello", from);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->status, 200) << "the refused form's body was read as a request: " << next->body;
}

TEST_F(AbuseLimitsTest, ARequestTooSlowToArriveIsAnswered408AndCounted) {
    ServerConfig c = limitedConfig();
    // The deadline runs on real time and not on the configured clock, which stands still
    // throughout this test.
    c.requestDeadline = std::chrono::milliseconds(300);
    startServer(c);
    // The head promises a body that never comes.
    RawAnswer slow = rawRequest(server->port(),
                                "POST /cmd/sync_v3 HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
                                "application/x-www-form-urlencoded\r\nContent-Length: 400\r\n\r\nuser_id=0");
    EXPECT_EQ(slow.status, 408) << slow.text;
    EXPECT_NE(slow.text.find("X-Kestrune-Error: the request took too long to arrive"), std::string::npos)
        << slow.text;
    EXPECT_EQ(tripsOnMetricsPage("request_deadline"), 1);
    EXPECT_TRUE(waitForLogLine("POST /cmd/sync_v3 408 ")) << log();
}

// Behind a balancer the requests of one client land on different processes: they must count as one.
TEST_F(AbuseLimitsTest, TwoServersOnOneDatabaseCountAsOne) {
    ServerConfig c = limitedConfig();
    c.maxWrongPasses = 3;
    c.maxAccountsPerHour = 2;
    c.maxRequests = 12;
    startServer(c);
    // Built from the same config, so both servers share the database and the clock. Being a local,
    // it is destroyed before the fixture is torn down.
    GameServer second(c);
    second.start();
    ASSERT_TRUE(second.waitUntilReady());
    auto syncOn = [&](GameServer& s, const Fields& fields) {
        httplib::Client cl("127.0.0.1", s.port());
        auto res = cl.Post("/cmd/sync_v3", {{"X-Forwarded-For", "198.51.100.7"}}, encodeForm(fields),
                           "application/x-www-form-urlencoded");
        return res ? res->status : -1;
    };
    EXPECT_EQ(syncOn(*server, syncForm()), 200);
    EXPECT_EQ(syncOn(second, syncForm()), 200);
    EXPECT_EQ(syncOn(*server, syncForm()), 429) << "each process allowed its own new accounts";

    auto [id, pass] = newPlayer();
    EXPECT_EQ(syncOn(*server, syncForm(id, wrongPass(1))), 403);
    EXPECT_EQ(syncOn(second, syncForm(id, wrongPass(2))), 403);
    EXPECT_EQ(syncOn(*server, syncForm(id, wrongPass(3))), 403);
    // The first server saw two of the wrong passes and this one saw one; only the sum reaches 3.
    EXPECT_EQ(syncOn(second, syncForm(id, pass)), 429) << "each process allowed its own wrong passes";

    // Requests reach the database in batches (see HitTally); a server that stops hands on what it counted,
    // and the other reads it when it first meets that client.
    auto bundleOn = [&](GameServer& s) {
        httplib::Client cl("127.0.0.1", s.port());
        auto res = cl.Get("/bundle/scene/x.kslevel", {{"X-Forwarded-For", "198.51.100.8"}});
        return res ? res->status : -1;
    };
    // The address is a new one because the second server must not have met it before the first has
    // stopped. Six requests on each server fill the limit of 12, and the thirteenth gets 429.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(bundleOn(*server), 404);
    stopServer();
    for (int i = 0; i < 6; ++i) EXPECT_EQ(bundleOn(second), 404) << "request " << i + 7;
    EXPECT_EQ(bundleOn(second), 429) << "the second server did not count the first one's requests";
}

// Zero switches a limit off rather than allowing nothing. The 30 guesses and 80 new accounts come
// from one address, so together they would also show a request limit that was still on.
TEST_F(AbuseLimitsTest, LimitsSetToZeroAreOff) {
    ServerConfig c = limitedConfig();
    c.maxWrongPasses = 0;
    c.maxRequests = 0;
    c.maxAccountsPerHour = 0;
    startServer(c);
    auto [id, pass] = newPlayer();
    for (int i = 0; i < 30; ++i) ASSERT_EQ(syncFrom("198.51.100.1", syncForm(id, wrongPass(i))), 403);
    for (int i = 0; i < 80; ++i) ASSERT_EQ(syncFrom("198.51.100.1", syncForm()), 200);
}

TEST_F(AbuseLimitsTest, ABadTrustedProxyStopsTheStart) {
    ServerConfig c = limitedConfig();
    // The first entry is valid, so the error has to pick out the second: an IPv4 prefix ends at 32
    // bits.
    c.trustedProxies = {"10.0.0.0/8", "10.0.0.0/40"};
    GameServer refused(c);
    try {
        refused.start();
        FAIL() << "started with a trusted proxy block of 40 bits";
    } catch (const ServerStartError& e) {
        EXPECT_NE(std::string(e.what()).find("\"10.0.0.0/40\""), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace kestrune::server::testing
