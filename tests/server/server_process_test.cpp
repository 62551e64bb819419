// kestrune-server as its own process: started, synced with, stopped by SIGTERM.
#include "server_process.h"

#include "raw_http.h"

namespace kestrune::server::testing {
namespace {

// Runs the server program as a child process and judges it from outside, by its HTTP answers, its
// printed output and its exit code. Tests that need a serving process listen on port 0, read the
// chosen port back before connecting, and finish by sending SIGTERM and expecting exit code 0. The
// others give it a command line on which it must end by itself, then match the exit code and the
// message. No test shares a process or a database with another, so they can run in any order.
TEST(ServerProcessTest, StartsSyncsAndExitsCleanlyOnSigterm) {
    TempDir dir;
    std::string db = (dir.path() / "players.sqlite").string();
    ServerProcess process({"--listen", "127.0.0.1:0", "--db", "sqlite:" + db, "--settings",
                           KESTRUNE_SERVER_SETTINGS, "--country", "FR"});
    // Port 0 lets the system pick a free port, so the number is known only once the server has
    // announced it. Connecting has to wait for this call.
    int port = process.listeningPort(20);
    ASSERT_GT(port, 0) << "the server never said it was listening:\n" << process.output();

    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(10);
    auto res = client.Post("/cmd/sync_v3", encodeForm(syncForm()), "application/x-www-form-urlencoded");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
    auto reply = nlohmann::json::parse(res->body);
    EXPECT_EQ(reply["settings"]["countryCode"], "FR");
    std::string pass = reply["pass"];

    EXPECT_EQ(process.stop(SIGTERM, 20), 0) << process.output();
    // The result is not checked here: the wait gives the last output time to arrive, and the
    // searches below decide.
    process.waitFor("stopped", 5);
    EXPECT_NE(process.output().find("POST /cmd/sync_v3 200"), std::string::npos) << process.output();
    // This search proves something only because the one before it has shown that the request's log
    // line was captured; empty output would pass it too.
    EXPECT_EQ(process.output().find(pass), std::string::npos) << "the pass reached the program's output";
    EXPECT_TRUE(std::filesystem::exists(db + ".key"));
}

TEST(ServerProcessTest, AFileSizeLimitIsAnsweredAsStorageUnavailableAndTheServerLivesOn) {
    TempDir dir;
    std::string db = (dir.path() / "players.sqlite").string();
    // The last argument caps the size of a file the process may write at 256 KiB, so the growing
    // database soon hits it. The account limit is set to 0 so that the loop can create players
    // from one address until storage, not a 429, ends it.
    ServerProcess process({"--listen", "127.0.0.1:0", "--db", "sqlite:" + db, "--settings",
                           KESTRUNE_SERVER_SETTINGS, "--no-access-log", "--max-accounts-per-hour", "0"},
                          256 * 1024);
    int port = process.listeningPort(20);
    ASSERT_GT(port, 0) << "the server never said it was listening:\n" << process.output();
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(10);
    int created = 0, refused = 0;
    std::string reason;
    // A form without an id creates a new player, so the database grows with every round. The loop
    // ends at the first refusal; 400 is a bound that turns a limit never reached into a failure
    // below instead of an endless run.
    for (int i = 0; i < 400 && refused == 0; ++i) {
        auto res = client.Post("/cmd/sync_v3", encodeForm(syncForm()), "application/x-www-form-urlencoded");
        ASSERT_TRUE(res) << "no answer after " << created << " players:\n" << process.output();
        if (res->status == 200) {
            ++created;
        } else {
            ++refused;
            EXPECT_EQ(res->status, 503) << res->body;
            reason = res->get_header_value("X-Kestrune-Error");
        }
    }
    // At least one success shows that the 503 came from growth and not from a database that never
    // worked.
    EXPECT_GT(created, 0);
    ASSERT_EQ(refused, 1) << "the database never reached the limit";
    EXPECT_EQ(reason, "storage unavailable");
    // Writing past the file size limit raises SIGXFSZ, which kills a process by default, so a
    // further answer is the proof that the server survived.
    auto hello = client.Get("/hello");
    ASSERT_TRUE(hello) << "the server died:\n" << process.output();
    EXPECT_EQ(hello->status, 200);
    EXPECT_EQ(process.stop(SIGTERM, 20), 0) << process.output();
}

TEST(ServerProcessTest, LimitFlagsApplyAndTrustedProxiesNameTheClient) {
    TempDir dir;
    ServerProcess process({"--listen", "127.0.0.1:0", "--db", "sqlite:" + (dir.path() / "p.sqlite").string(),
                           "--settings", KESTRUNE_SERVER_SETTINGS, "--max-accounts-per-hour", "1",
                           "--trusted-proxy", "10.0.0.0/8,127.0.0.1"});
    int port = process.listeningPort(20);
    ASSERT_GT(port, 0) << "the server never said it was listening:\n" << process.output();
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(10);
    // Gives -1 when no answer came, so a dropped connection fails the comparison instead of
    // reading an empty result.
    auto newAccountFrom = [&](const std::string& address) {
        auto res = client.Post("/cmd/sync_v3", {{"X-Forwarded-For", address}}, encodeForm(syncForm()),
                               "application/x-www-form-urlencoded");
        return res ? res->status : -1;
    };
    EXPECT_EQ(newAccountFrom("198.51.100.1"), 200);
    EXPECT_EQ(newAccountFrom("198.51.100.1"), 429) << "--max-accounts-per-hour 1 was not applied";
    EXPECT_EQ(newAccountFrom("198.51.100.2"), 200) << "the balancer's player was not told apart";
    EXPECT_EQ(process.stop(SIGTERM, 20), 0) << process.output();
    process.waitFor("stopped", 5);
    EXPECT_NE(process.output().find("198.51.100.1 via 127.0.0.1 POST /cmd/sync_v3 429"), std::string::npos)
        << process.output();
}

TEST(ServerProcessTest, AtItsOpenFileLimitTheServerSaysSoAndAnswersAgainOnceConnectionsEnd) {
    TempDir dir;
    // File size stays unlimited here; the last argument allows 128 open files, fewer than the 200
    // connections made below.
    ServerProcess process({"--listen", "127.0.0.1:0", "--db", "sqlite:" + (dir.path() / "p.sqlite").string(),
                           "--settings", KESTRUNE_SERVER_SETTINGS, "--threads", "2"},
                          RLIM_INFINITY, 128);
    int port = process.listeningPort(20);
    ASSERT_GT(port, 0) << process.output();
    EXPECT_NE(process.output().find("open-file limit is 128"), std::string::npos) << process.output();
    {
        // The vector keeps the connections open until the block ends. That is why the wait for the
        // message stands inside the block: after it, the descriptors are free again.
        std::vector<std::unique_ptr<RawConnection>> crowd;
        for (int i = 0; i < 200; ++i) {
            crowd.push_back(std::make_unique<RawConnection>(port));
            crowd.back()->send("GET /hello HTTP/1.1\r\nHost: x\r\n\r\n");
        }
        EXPECT_TRUE(process.waitFor("cannot accept connections", 10)) << process.output();
    }
    // The crowd is gone: the connections that waited in the backlog are accepted and the server serves.
    EXPECT_EQ(rawRequest(port, get("/hello")).status, 200) << process.output();
    EXPECT_EQ(process.stop(SIGTERM, 20), 0) << process.output();
}

TEST(ServerProcessTest, CommandLineMistakesAreReportedWithoutStarting) {
    TempDir dir;
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int exitCode;
        const char* says;
    };
    std::string db = "sqlite:" + (dir.path() / "p.sqlite").string();
    std::string badSettings = (dir.path() / "bad.json").string();
    // The file is valid JSON with one good field, so the complaint must be about a missing one.
    std::ofstream(badSettings) << R"({"versionCode": 72})";
    std::string shortToken = (dir.path() / "token").string();
    std::ofstream(shortToken) << "letmein\n";
    // Exit code 2 goes with mistakes in the options themselves, including a token file that is
    // unreadable or too short ("letmein" has 7 characters, the minimum is 16). Exit code 1 goes
    // with options that parse but with which the server refuses to start.
    const Case cases[] = {
        {"unknown option", {"--frobnicate"}, 2, "unknown option --frobnicate"},
        {"listen without port", {"--listen", "127.0.0.1"}, 2, "--listen needs HOST:PORT"},
        {"plain HTTP on all addresses", {"--listen", "0.0.0.0:0", "--db", db}, 1, "refusing plain HTTP"},
        {"settings with missing fields",
         {"--listen", "127.0.0.1:0", "--db", db, "--settings", badSettings},
         1,
         "gameTypes: missing"},
        {"country the settings do not name",
         {"--listen", "127.0.0.1:0", "--db", db, "--country", "XX"},
         1,
         "no name for the server's country \"XX\""},
        {"trusted proxy that is no address",
         {"--listen", "127.0.0.1:0", "--db", db, "--trusted-proxy", "10.0.0.0/8,balancer.local"},
         1,
         "\"balancer.local\" is not an address"},
        {"empty trusted proxy entry", {"--trusted-proxy", "10.0.0.1,,10.0.0.2"}, 2, "empty entry"},
        {"limit that is no number", {"--max-requests", "many"}, 2, "--max-requests needs a number"},
        {"unsupported database",
         {"--listen", "127.0.0.1:0", "--db", "mysql://db"},
         1,
         "unknown database URL"},
        {"guessable metrics token", {"--metrics-token-file", shortToken}, 2, "shorter than 16 characters"},
        {"missing metrics token file",
         {"--metrics-token-file", (dir.path() / "none").string()},
         2,
         "cannot read the metrics token"},
        {"request time-out of 0", {"--request-timeout", "0"}, 2, "--request-timeout needs a number"},
    };
    for (const auto& c : cases) {
        ServerProcess process(c.args);
        process.waitFor(c.says, 10);
        // The signal is 0 because the process must end by itself; ending it with SIGTERM would
        // hide a server that had started after all.
        EXPECT_EQ(process.stop(0, 10), c.exitCode) << c.what << ":\n" << process.output();
        EXPECT_NE(process.output().find(c.says), std::string::npos) << c.what << ":\n" << process.output();
    }
}

TEST(ServerProcessTest, HelpAndVersionPrintAndExit) {
    ServerProcess help({"--help"});
    help.waitFor("--tls-cert", 10);
    EXPECT_EQ(help.stop(0, 10), 0);
    EXPECT_NE(help.output().find("--listen HOST:PORT"), std::string::npos) << help.output();
    ServerProcess version({"--version"});
    version.waitFor("\n", 10);
    EXPECT_EQ(version.stop(0, 10), 0);
    EXPECT_NE(version.output().find("kestrune-server "), std::string::npos);
}

}  // namespace
}  // namespace kestrune::server::testing
