// The HTTP side under clients that are slow, flooding, pipelining or ambiguous about where a request ends:
// each is answered or refused, and /hello keeps answering meanwhile.
#include <atomic>
#include <thread>

#include "raw_http.h"
#include "server_fixture.h"

namespace kestrune::server::testing {
namespace {

// Speaks raw HTTP over sockets to check how the server splits, times and closes connections, which
// a normal client library would hide. Tests write bytes through RawConnection or rawRequest(),
// read until the server closes, and take the answers off the stream one by one with takeAnswer().
// Where a test puts load on the server, expectHelloAnswers() probes it over a separate connection
// to show that other clients are still served.
class HttpTransportTest : public ServerTest {
  protected:
    void expectHelloAnswers(const std::string& when) {
        RawAnswer hello = rawRequest(server->port(), get("/hello"));
        EXPECT_EQ(hello.status, 200) << "/hello did not answer " << when;
    }
};

// Counts status lines anywhere in the raw stream, so an answer to bytes behind a refused request
// shows up as a second one.
int countAnswers(const std::string& stream) {
    int n = 0;
    for (std::size_t at = stream.find("HTTP/1.1 "); at != std::string::npos;
         at = stream.find("HTTP/1.1 ", at + 1))
        ++n;
    return n;
}

// Each case sends a head that must be refused, then its body, then a complete /hello request. The
// server must answer once and close, because after such a head it cannot rely on knowing where the
// next request starts.
TEST_F(HttpTransportTest, AmbiguousFramingIsRefusedAndNothingSmuggledBehindItIsAnswered) {
    startServer();
    struct Case {
        const char* what;
        std::string head;  // request line and headers, without the blank line
        std::string body;
        int status;
    };
    const std::string post =
        "POST /cmd/sync_v3 HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n";
    const Case cases[] = {
        {"two equal Content-Lengths", post + "Content-Length: 3\r\nContent-Length: 3\r\n", "a=1", 400},
        {"two different Content-Lengths", post + "Content-Length: 3\r\nContent-Length: 30\r\n", "a=1", 400},
        {"a Content-Length list", post + "Content-Length: 3, 3\r\n", "a=1", 400},
        {"a signed Content-Length", post + "Content-Length: +3\r\n", "a=1", 400},
        {"a negative Content-Length", post + "Content-Length: -3\r\n", "a=1", 400},
        {"a hex Content-Length", post + "Content-Length: 0x3\r\n", "a=1", 400},
        {"a Content-Length past 64 bits", post + "Content-Length: 99999999999999999999999\r\n", "a=1", 400},
        {"chunked, then a Content-Length", post + "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n",
         "0\r\n\r\n", 400},
        {"a Content-Length, then chunked", post + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n",
         "0\r\n\r\n", 400},
        {"another coding beside a Content-Length", post + "Transfer-Encoding: gzip\r\nContent-Length: 3\r\n",
         "a=1", 400},
        {"a space before the colon", post + "Transfer-Encoding : chunked\r\n", "0\r\n\r\n", 400},
        {"chunked alone", post + "Transfer-Encoding: chunked\r\n", "0\r\n\r\n", 411},
        {"bare line feeds", "GET /hello HTTP/1.1\nHost: x\n", "", 400},
        {"a header without a colon", "GET /hello HTTP/1.1\r\nHost x\r\n", "", 400},
        {"a NUL inside a header", std::string("GET /hello HTTP/1.1\r\nHost: a\0b\r\n", 34), "", 400},
        {"a body over the cap", post + "Content-Length: 2000000\r\n", "a=1", 413},
    };
    // Behind each request a second one waits: a server that read the first's end differently from a
    // proxy in front would answer it.
    const std::string smuggled = "GET /hello HTTP/1.1\r\nHost: x\r\n\r\n";
    for (const auto& c : cases) {
        RawConnection conn(server->port());
        ASSERT_TRUE(conn.connected());
        // The last case promises 2,000,000 bytes and sends only a few, so its 413 must come from
        // the head alone, without waiting for the body.
        conn.send(c.head + "\r\n" + c.body + smuggled);
        std::string stream = conn.readUntilClosed();
        EXPECT_TRUE(conn.closedByServer()) << c.what << ": the connection stayed open after a refusal";
        EXPECT_EQ(countAnswers(stream), 1) << c.what << ": something behind the refused request was answered";
        EXPECT_EQ(takeAnswer(stream).status, c.status) << c.what;
    }
    expectHelloAnswers("after the framing cases");
}

// Five requests go out in one write, with a form that makes an account between cheap ones. The
// cheap answers behind it must not overtake it.
TEST_F(HttpTransportTest, PipelinedRequestsAreAnsweredInTheOrderSent) {
    startServer();
    const std::string sync = encodeForm(syncForm());
    RawConnection conn(server->port());
    conn.send(
        "GET /hello HTTP/1.1\r\nHost: x\r\n\r\n"
        "GET /no/such/route HTTP/1.1\r\nHost: x\r\n\r\n"
        "POST /cmd/sync_v3 HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
        "Content-Length: " +
        std::to_string(sync.size()) + "\r\n\r\n" + sync +
        "HEAD /hello HTTP/1.1\r\nHost: x\r\n\r\n"
        "GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    std::string stream = conn.readUntilClosed();
    // Each call takes one answer off the front of stream, and the initialisers run from left to
    // right, so the names match the order sent. The HEAD answer needs the extra argument: it
    // states a length of 6 but has no body, and reading six bytes more would eat into the next
    // answer.
    ParsedAnswer hello = takeAnswer(stream), missing = takeAnswer(stream), synced = takeAnswer(stream),
                 head = takeAnswer(stream, true), health = takeAnswer(stream);
    EXPECT_EQ(hello.status, 200);
    EXPECT_EQ(hello.body, "hello\n");
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(synced.status, 200);
    EXPECT_NE(synced.body.find("\"userID\":1"), std::string::npos) << synced.body.substr(0, 200);
    EXPECT_EQ(head.status, 200);
    EXPECT_NE(head.headers.find("Content-Length: 6"), std::string::npos) << "HEAD tells the length of GET";
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(health.body, "ok");
    EXPECT_TRUE(stream.empty()) << "unexpected bytes after the last answer: " << stream.substr(0, 200);
    EXPECT_TRUE(conn.closedByServer()) << "Connection: close was not honoured";
}

// The deadline covers the whole request and is not extended by bytes that keep arriving. Each slow
// client sends one byte about every 100 ms, far from completing its request, and must still get a
// 408.
TEST_F(HttpTransportTest, SlowClientsAreCutOffAtTheRequestDeadlineWhileHelloKeepsAnswering) {
    auto c = config();
    c.requestDeadline = std::chrono::milliseconds(800);
    c.workerThreads = 2;  // fewer threads than slow clients: none of them may hold one
    startServer(c);
    constexpr int kSlowClients = 64;
    std::vector<std::unique_ptr<RawConnection>> slow;
    for (int i = 0; i < kSlowClients; ++i) {
        slow.push_back(std::make_unique<RawConnection>(server->port()));
        ASSERT_TRUE(slow.back()->connected());
        // Half trickle their headers, half a body they promised in full.
        slow.back()->send(
            i % 2 ? "GET /hello HTTP/1.1\r\nHost: x\r\nX-Slow: "
                  : "POST /cmd/sync_v3 HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\nuser_id=");
    }
    std::atomic<bool> trickling{true};
    // While this thread runs, only it uses the slow connections; the probes open their own. Do not
    // put a fatal assertion before the join, as returning early would destroy a joinable
    // std::thread and end the program.
    std::thread trickle([&] {
        while (trickling) {
            for (auto& conn : slow) conn->send("a");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    for (int probe = 0; probe < 4; ++probe) {
        expectHelloAnswers("while 64 clients trickle bytes");
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    // Four probes with 150 ms pauses and this wait make at least 1200 ms, against a deadline of
    // 800 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));  // past the deadline
    trickling = false;
    trickle.join();
    int cutOff = 0;
    for (auto& conn : slow) {
        std::string answer = conn->readUntilClosed(std::chrono::seconds(3));
        if (answer.rfind("HTTP/1.1 408", 0) == 0 && conn->closedByServer()) ++cutOff;
    }
    EXPECT_EQ(cutOff, kSlowClients) << "every slow client should have been answered 408 and closed";
    expectHelloAnswers("after the slow clients were cut off");
}

TEST_F(HttpTransportTest, HeaderFloodsAreRefused431WhileHelloKeepsAnswering) {
    startServer();
    // At the caps a request passes; one header more, or one very long header, is refused.
    auto withHeaders = [](int count, std::size_t valueLength) {
        std::string request = "GET /hello HTTP/1.1\r\nHost: x\r\nConnection: close\r\n";
        // Host and Connection count too, so the loop starts at 2: a count of 100 adds X-H2 to
        // X-H99, which is 98 headers.
        for (int i = 2; i < count; ++i)
            request += "X-H" + std::to_string(i) + ": " + std::string(valueLength, 'v') + "\r\n";
        return request + "\r\n";
    };
    EXPECT_EQ(rawRequest(server->port(), withHeaders(100, 4)).status, 200) << "100 headers are allowed";
    EXPECT_EQ(rawRequest(server->port(), withHeaders(101, 4)).status, 431);
    EXPECT_EQ(rawRequest(server->port(), withHeaders(3, 20000)).status, 431) << "one 20 KB header";

    // Floods: clients that never end their headers are cut off at the size cap, not read into memory.
    std::vector<std::thread> flooders;
    std::atomic<int> refused{0};
    for (int i = 0; i < 8; ++i)
        flooders.emplace_back([&, port = server->port()] {
            RawConnection conn(port);
            conn.send("GET /hello HTTP/1.1\r\nHost: x\r\n");
            std::string chunk;
            // A chunk is 4096 lines of 8 bytes, 32 KiB, so 64 rounds would send 2 MiB. The loop
            // below ends early once send() reports failure.
            for (int h = 0; h < 4096; ++h) chunk += "X-F: 1\r\n";
            for (int sent = 0; sent < 64 && conn.send(chunk); ++sent) {
            }
            // The 431 has to reach a client that is still sending. Closing a TCP socket with
            // unread input can reset the connection and lose the answer before it is read.
            if (conn.readUntilClosed().rfind("HTTP/1.1 431", 0) == 0) ++refused;
        });
    expectHelloAnswers("during a header flood");
    for (auto& t : flooders) t.join();
    EXPECT_EQ(refused, 8);
    expectHelloAnswers("after a header flood");
}

// Opens 300 connections that each send one request and then stay quiet. With 2 worker threads,
// tying a thread to each open connection would leave none for /hello or for the second round.
TEST_F(HttpTransportTest, IdleKeepAliveConnectionsHoldNoThreadAndStayUsable) {
    auto c = config();
    c.workerThreads = 2;
    startServer(c);
    constexpr int kIdle = 300;
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (int i = 0; i < kIdle; ++i) {
        idle.push_back(std::make_unique<RawConnection>(server->port()));
        ASSERT_TRUE(idle.back()->connected());
        idle.back()->send("GET /hello HTTP/1.1\r\nHost: x\r\n\r\n");
    }
    expectHelloAnswers("beside 300 idle keep-alive connections on 2 threads");
    int stillServed = 0;
    for (auto& conn : idle) {
        conn->send("GET /hello HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        std::string stream = conn->readUntilClosed();
        // The first answer was not read earlier, so the stream holds two. The left side of && runs
        // first, so the calls take them in order.
        if (takeAnswer(stream).status == 200 && takeAnswer(stream).status == 200) ++stillServed;
    }
    EXPECT_EQ(stillServed, kIdle) << "idle keep-alive connections were dropped or starved";
}

TEST_F(HttpTransportTest, AConnectionIdleTooLongIsClosed) {
    auto c = config();
    c.idleTimeout = std::chrono::milliseconds(300);
    startServer(c);
    RawConnection conn(server->port());
    // The request does not ask for a close, so the close has to come from the 300 ms idle
    // time-out; the 5 seconds below only limit the wait.
    conn.send("GET /hello HTTP/1.1\r\nHost: x\r\n\r\n");
    std::string stream = conn.readUntilClosed(std::chrono::seconds(5));
    EXPECT_EQ(takeAnswer(stream).status, 200);
    EXPECT_TRUE(conn.closedByServer()) << "an idle connection stayed open past the idle time-out";
}

// Stops the server while one connection is idle and another has sent only 10 bytes of its form.
// The started request must still be read to its end and answered, and the idle connection closed.
TEST_F(HttpTransportTest, StopFinishesTheRequestInFlightAndClosesIdleConnections) {
    startServer();
    RawConnection idle(server->port());
    idle.send("GET /hello HTTP/1.1\r\nHost: x\r\n\r\n");
    RawConnection busy(server->port());
    const std::string sync = encodeForm(syncForm());
    busy.send(
        "POST /cmd/sync_v3 HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
        "Content-Length: " +
        std::to_string(sync.size()) + "\r\n\r\n" + sync.substr(0, 10));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // both are with the server now
    // Runs on its own thread because stop() has to wait for the unfinished form, and the rest of
    // that form is sent from this one.
    std::thread stopper([&] { server->stop(); });
    // Gives stop() time to begin, so that the rest of the body arrives during the shutdown and not
    // before it.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    busy.send(sync.substr(10));
    std::string answer = busy.readUntilClosed();
    stopper.join();
    ParsedAnswer synced = takeAnswer(answer);
    EXPECT_EQ(synced.status, 200) << "the request in flight was not finished";
    EXPECT_NE(synced.body.find("\"pass\""), std::string::npos);
    EXPECT_NE(synced.headers.find("Connection: close"), std::string::npos);
    std::string idleStream = idle.readUntilClosed(std::chrono::seconds(1));
    EXPECT_EQ(takeAnswer(idleStream).status, 200);
    EXPECT_TRUE(idle.closedByServer()) << "the idle connection was left open by stop()";
}

TEST_F(HttpTransportTest, HealthzSaysOkWhileTheStorageAnswers) {
    startServer();
    RawAnswer ok = rawRequest(server->port(), get("/healthz"));
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.text.substr(ok.text.size() - 2), "ok");
    // SQLite keeps the -wal and -shm files beside a database in WAL mode. On POSIX systems open
    // handles outlive deleted names, so a query through them could still succeed; the health check
    // has to notice that the file is gone.
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(databasePath() + suffix);
    EXPECT_EQ(rawRequest(server->port(), get("/healthz")).status, 503) << "a deleted database is not healthy";
}

// A direct request from loopback may read the page without a token even when one is set. A
// forwarding header marks the request as someone else's, and then only the exact bearer token
// opens it.
TEST_F(HttpTransportTest, MetricsAreForThisMachineOrTheOperatorsToken) {
    const std::string token = "op-7f3a9c2e51d04b8e";
    auto c = config();
    c.metricsToken = token;
    startServer(c);
    rawRequest(server->port(), get("/hello"));
    auto metrics = [&](const std::string& headers) {
        return rawRequest(server->port(),
                          "GET /metrics HTTP/1.1\r\nHost: x\r\nConnection: close\r\n" + headers + "\r\n");
    };
    RawAnswer local = metrics("");
    EXPECT_EQ(local.status, 200);
    EXPECT_NE(local.text.find("kestrune_requests_total{route=\"/hello\",status=\"200\"} 1\n"),
              std::string::npos)
        << local.text;
    EXPECT_NE(local.text.find("kestrune_accounts 0\n"), std::string::npos);
    EXPECT_NE(local.text.find("kestrune_request_duration_seconds_bucket{route=\"/hello\",le=\"+Inf\"} 1\n"),
              std::string::npos);

    // Through a proxy on this machine the request is someone else's: the token decides.
    const std::string proxied = "X-Forwarded-For: 203.0.113.9\r\n";
    struct Case {
        const char* what;
        std::string headers;
        int status;
    };
    // The wrong token differs in its last character only, and others are cut short or run on, so
    // comparing just a prefix or just the length would fail a case.
    const Case cases[] = {
        {"no token", proxied, 401},
        {"a wrong token", proxied + "Authorization: Bearer op-7f3a9c2e51d04b8f\r\n", 401},
        {"a prefix of the token", proxied + "Authorization: Bearer op-7f3a\r\n", 401},
        {"the token with more after it", proxied + "Authorization: Bearer " + token + "x\r\n", 401},
        {"the token in another scheme", proxied + "Authorization: Basic " + token + "\r\n", 401},
        {"the token", proxied + "Authorization: Bearer " + token + "\r\n", 200},
    };
    for (const auto& k : cases) EXPECT_EQ(metrics(k.headers).status, k.status) << k.what;
    stopServer();
    std::lock_guard lock(logMutex);
    // Searches for the start of the token only, so that a shortened copy of it in the log is found
    // as well.
    for (const auto& line : logLines) EXPECT_EQ(line.find("op-7f3a"), std::string::npos) << line;
}

// With no token configured no credential could help, so the answer is 403 and not 401. The
// standard Forwarded header marks a proxied request just as X-Forwarded-For does.
TEST_F(HttpTransportTest, MetricsWithoutATokenSettingAreRefusedToProxiedRequests) {
    startServer();
    EXPECT_EQ(rawRequest(server->port(),
                         "GET /metrics HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                         "Forwarded: for=203.0.113.9\r\n\r\n")
                  .status,
              403);
}

// A plain token sent as X-Request-Id is kept, so log lines can be matched across machines. One
// with a space and a quote is replaced, and the new id must appear both in the answer and in the
// log.
TEST_F(HttpTransportTest, EachLogLineCarriesTheRequestIdTheAnswerNames) {
    startServer();
    RawAnswer given = rawRequest(server->port(),
                                 "GET /hello HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                                 "X-Request-Id: lb-4711\r\n\r\n");
    EXPECT_NE(given.text.find("X-Request-Id: lb-4711\r\n"), std::string::npos) << "a balancer's id is kept";
    RawAnswer odd = rawRequest(server->port(),
                               "GET /hello HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                               "X-Request-Id: a b\"c\r\n\r\n");
    std::size_t at = odd.text.find("X-Request-Id: ");
    ASSERT_NE(at, std::string::npos);
    // 14 is the length of "X-Request-Id: ", so this takes the value from there to the end of the
    // header line.
    const std::string id = odd.text.substr(at + 14, odd.text.find("\r\n", at) - at - 14);
    EXPECT_NE(id, "a b\"c") << "an id that is not a plain token is replaced";
    stopServer();
    std::lock_guard lock(logMutex);
    auto logged = [&](const std::string& text) {
        return std::any_of(logLines.begin(), logLines.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(logged("GET /hello 200 ") && logged(" id=lb-4711"));
    EXPECT_TRUE(logged(" id=" + id));
}

}  // namespace
}  // namespace kestrune::server::testing
