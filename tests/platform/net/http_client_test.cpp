// The client against real servers on this machine: a plain loopback server and a TLS server whose
// certificate the test makes on the spot.
#include "platform/net/http_client.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/object.h"
#include "platform/net/loopback.h"
#include "support/loopback_server.h"
#include "support/temp_folder.h"

namespace ks {
namespace {

namespace fs = std::filesystem;

// A server on a free loopback port, running until the test ends.
template <class Server>
using Running = testing_support::LoopbackServer<Server>;

// Each test gets a fresh engine, a client and a plain HTTP server that it fills with handlers and
// then starts. The client works in the background while the engine's frames deliver replies, so a
// test has to run frames, through pump or by itself, before it can see a result.
class HttpClientTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Log::setEcho(false);
        Engine::create();
    }
    void TearDown() override {
        // Set first, so a handler still looping on release returns and the server can stop. The
        // client goes next, while the engine that delivers its replies still exists.
        release = true;
        client.reset();
        Engine::shutdown();
        Log::setEcho(true);
    }
    // Runs frames until the request's reply was delivered; a hung request fails the test instead of hanging
    // it.
    void pump(const HttpRequest& r) {
        // At most 3000 rounds with a 2 ms sleep, so the limit is six seconds or a little more.
        // That is longer than the timeouts the tests expect to see expire.
        for (int i = 0; i < 3000 && !r.ready(); ++i) {
            Engine::get().runFrames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_TRUE(r.ready()) << "no reply was delivered";
    }
    // Replaces the default client, so requests made afterwards run under the given limits.
    void makeClient(HttpSettings s = {}) { client = std::make_unique<HttpClient>(s); }
    std::unique_ptr<HttpClient> client = std::make_unique<HttpClient>();
    // Lets slow handlers finish; declared before the server so it outlives the handlers that read it.
    std::atomic<bool> release{false};
    Running<httplib::Server> http;
};

TEST_F(HttpClientTest, FormPostKeepsFieldOrderAndRepeatedNames) {
    std::string body, contentType;
    size_t carCount = 0;
    // The handler runs on a server thread and writes to locals of the test. They are read after
    // pump has seen the reply, by which time the handler has filled them.
    http.server.Post("/cmd/sync_v3", [&](const httplib::Request& req, httplib::Response& res) {
        body = req.body;
        contentType = req.get_header_value("Content-Type");
        carCount = req.get_param_value_count("car");
        res.set_content(R"({"uid":"u1"})", "application/json");
    });
    http.start();
    const std::thread::id mainThread = std::this_thread::get_id();
    std::thread::id calledOn;
    HttpReply got;
    HttpRequest r = client->postForm(http.url("/cmd/sync_v3"),
                                     {{"car", "1"}, {"name", "Ayşe & Co=1+1"}, {"car", "4"}, {"empty", ""}},
                                     [&](const HttpReply& reply) {
                                         got = reply;
                                         calledOn = std::this_thread::get_id();
                                     });
    pump(r);
    EXPECT_TRUE(got.ok) << got.error;
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.body, R"({"uid":"u1"})");
    EXPECT_EQ(calledOn, mainThread) << "game code must only ever see replies on the main thread";
    EXPECT_EQ(body, "car=1&name=Ay%C5%9Fe+%26+Co%3D1%2B1&car=4&empty=");
    EXPECT_EQ(contentType, "application/x-www-form-urlencoded");
    EXPECT_EQ(carCount, 2u);
    // The request handle gives the same reply as the callback, so code without a callback can read
    // it there.
    EXPECT_EQ(r.reply().body, got.body);
}

TEST_F(HttpClientTest, ErrorStatusIsAFailureThatKeepsTheBody) {
    http.server.Post("/cmd/findgame_ios", [](const httplib::Request&, httplib::Response& res) {
        res.status = 503;
        res.set_content("maintenance", "text/plain");
    });
    http.start();
    HttpRequest r = client->postForm(http.url("/cmd/findgame_ios"), {{"a", "b"}});
    pump(r);
    // The server did answer, so status and body are kept for the caller although ok is false.
    // Without a server reply the status is 0, as the next test shows.
    EXPECT_FALSE(r.reply().ok);
    EXPECT_EQ(r.reply().status, 503);
    EXPECT_EQ(r.reply().body, "maintenance");
    EXPECT_EQ(r.reply().error, "HTTP 503");
}

TEST_F(HttpClientTest, NothingListeningIsAnErrorText) {
    // Starting and stopping the server yields a port number that was free a moment ago and that
    // nothing listens on now. The join makes sure the listening thread has ended before the
    // request goes out.
    http.start();
    int port = http.port;
    http.server.stop();
    http.thread.join();
    HttpRequest r = client->postForm("http://127.0.0.1:" + std::to_string(port) + "/x", {});
    pump(r);
    EXPECT_FALSE(r.reply().ok);
    EXPECT_EQ(r.reply().status, 0);
    EXPECT_NE(r.reply().error.find("Connection"), std::string::npos) << r.reply().error;
}

TEST_F(HttpClientTest, DownloadReportsProgressOnTheMainThread) {
    // 3 << 20 is 3145728 bytes. Handed out in pieces of at most 64 KiB, that takes at least 48
    // writes, enough for progress to be reported along the way.
    const std::string payload(3 << 20, 'z');
    http.server.Get("/bundle/scene/desert.bundle", [&](const httplib::Request&, httplib::Response& res) {
        // httplib calls the provider again with a growing offset until the announced size has been
        // written, so one call need not send everything.
        res.set_content_provider(payload.size(), "application/octet-stream",
                                 [&](size_t offset, size_t length, httplib::DataSink& sink) {
                                     sink.write(payload.data() + offset, std::min<size_t>(length, 64 * 1024));
                                     return true;
                                 });
    });
    http.start();
    std::vector<std::pair<uint64_t, uint64_t>> steps;
    const std::thread::id mainThread = std::this_thread::get_id();
    bool offThread = false;
    // The empty second argument is the completion callback, left out here because the test reads
    // the reply from the handle.
    HttpRequest r =
        client->download(http.url("/bundle/scene/desert.bundle"), {}, [&](uint64_t received, uint64_t total) {
            steps.emplace_back(received, total);
            // Or-ing keeps a single call from the wrong thread on record, even if later calls come
            // from the right one.
            offThread |= std::this_thread::get_id() != mainThread;
        });
    pump(r);
    ASSERT_TRUE(r.reply().ok) << r.reply().error;
    EXPECT_EQ(r.reply().body.size(), payload.size());
    EXPECT_EQ(r.bytesTotal(), payload.size());
    EXPECT_FLOAT_EQ(r.progress(), 1.0f);
    ASSERT_FALSE(steps.empty());
    EXPECT_FALSE(offThread);
    // Progress may repeat a number but must not go backwards. The loop starts at 1 because it
    // compares each step with the one before.
    for (size_t i = 1; i < steps.size(); ++i) EXPECT_GE(steps[i].first, steps[i - 1].first);
    EXPECT_EQ(steps.back().second, payload.size());
}

TEST_F(HttpClientTest, RepliesOverTheSizeCapFail) {
    // This reply announces its 5000 bytes in the header, so its size is known before the body
    // arrives.
    http.server.Get("/sized", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(5000, 'a'), "text/plain");
    });
    // A chunked reply carries no total size, so the cap can be noticed only while the ten pieces
    // of 500 bytes come in.
    http.server.Get("/chunked", [](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
            for (int i = 0; i < 10; ++i) sink.write(std::string(500, 'b').data(), 500);
            sink.done();
            return true;
        });
    });
    http.server.Get("/small", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(1000, 'c'), "text/plain");
    });
    http.start();
    HttpSettings s;
    s.maxReplyBytes = 1000;
    makeClient(s);
    for (const char* path : {"/sized", "/chunked"}) {
        SCOPED_TRACE(path);
        HttpRequest r = client->download(http.url(path));
        pump(r);
        EXPECT_FALSE(r.reply().ok);
        EXPECT_NE(r.reply().error.find("larger than 1000"), std::string::npos) << r.reply().error;
        // A reply that went over the cap hands over nothing, so a cut-off body cannot be mistaken
        // for a whole one.
        EXPECT_TRUE(r.reply().body.empty());
    }
    // The limit is inclusive: 1000 bytes pass with maxReplyBytes at 1000.
    HttpRequest fits = client->download(http.url("/small"));
    pump(fits);
    EXPECT_TRUE(fits.reply().ok) << "exactly the cap is allowed: " << fits.reply().error;
}

TEST_F(HttpClientTest, ADownloadToAFileKeepsTheFileOnlyWhenItSucceeds) {
    const std::string payload(200000, 'k');
    http.server.Get("/whole", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(payload, "application/octet-stream");
    });
    http.server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("<html>no such bundle</html>", "text/html");
    });
    // Announces the whole payload, sends half and hangs up: the connection broke mid-download.
    http.server.Get("/broken", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(payload.size(), "application/octet-stream",
                                 [&](size_t offset, size_t, httplib::DataSink& sink) {
                                     // The first call sends 100000 of the announced 200000 bytes.
                                     // The second arrives with offset 100000 and returns false,
                                     // which makes httplib drop the connection.
                                     if (offset >= payload.size() / 2) return false;
                                     sink.write(payload.data() + offset, payload.size() / 2);
                                     return true;
                                 });
    });
    http.server.Get("/endless", [&](const httplib::Request&, httplib::Response& res) {
        // The stream has no end of its own, so the client has to stop it at the cap. Once the
        // client has hung up, write returns false and that ends the handler too.
        res.set_chunked_content_provider("application/octet-stream", [&](size_t, httplib::DataSink& sink) {
            return sink.write(payload.data(), 4096);
        });
    });
    http.start();
    const fs::path dir = testing_support::makeTempFolder("ks_download_");
    struct Case {
        const char* path;
        uint64_t cap;
        bool ok;
        const char* error;
    };
    // The same file is fetched with a cap of exactly its size and with one byte less, which pins
    // down the limit. The error page of the 404 must not end up on disk as if it were the bundle.
    const Case cases[] = {{"/whole", payload.size(), true, ""},
                          {"/missing", payload.size(), false, "HTTP 404"},
                          {"/broken", payload.size(), false, "request failed"},
                          {"/whole", payload.size() - 1, false, "larger than"},
                          {"/endless", payload.size(), false, "larger than"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " cap " + std::to_string(c.cap));
        // All cases share one file name, so the file is removed after a success; otherwise the
        // next failing case would find the old one and report a leftover part.
        const fs::path file = dir / "level.part";
        HttpRequest r = client->downloadToFile(http.url(c.path), file.string(), c.cap);
        pump(r);
        EXPECT_EQ(r.reply().ok, c.ok) << r.reply().error;
        // For the successful case the expected text is empty, which find reports at position 0, so
        // this check holds there without saying anything.
        EXPECT_NE(r.reply().error.find(c.error), std::string::npos) << r.reply().error;
        EXPECT_TRUE(r.reply().body.empty()) << "the bytes go to the file, not the reply";
        if (c.ok) {
            ASSERT_TRUE(fs::exists(file));
            EXPECT_EQ(fs::file_size(file), payload.size());
            fs::remove(file);
        } else {
            EXPECT_FALSE(fs::exists(file)) << "a failed download left its part behind";
        }
    }
    testing_support::removeTempFolder(dir);
}

TEST_F(HttpClientTest, ASilentServerTimesOut) {
    http.server.Get("/slow", [&](const httplib::Request&, httplib::Response& res) {
        // The handler stays silent for up to 500 x 10 ms = 5 s, far beyond the client's 0.2 s, but
        // checks release every round so the server need not sit out the rest.
        for (int i = 0; i < 500 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        res.set_content("late", "text/plain");
    });
    http.start();
    HttpSettings s;
    s.readTimeoutSeconds = 0.2;
    makeClient(s);
    HttpRequest r = client->download(http.url("/slow"));
    pump(r);
    // The client has given up by now, so the handler may finish and the server can shut down
    // quickly.
    release = true;
    EXPECT_FALSE(r.reply().ok);
    // The error has to tell a connection that was made and then went quiet from one that could not
    // be made at all.
    EXPECT_NE(r.reply().error.find("Read"), std::string::npos) << r.reply().error;
}

TEST_F(HttpClientTest, ShuttingDownAbandonsARequestTheServerNeverAnswers) {
    std::atomic<bool> waiting{false};
    http.server.Get("/never", [&](const httplib::Request&, httplib::Response& res) {
        waiting = true;
        // Up to ten seconds of silence. Together with the 30 s read timeout this means a client
        // that just waited would overshoot the three-second limit below.
        for (int i = 0; i < 1000 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        res.set_content("too late", "text/plain");
    });
    http.start();
    HttpSettings s;
    s.readTimeoutSeconds = 30;  // the wait a player quitting the game would sit through
    makeClient(s);
    bool calledBack = false;
    // The returned handle is dropped at once; the request goes on without it, as the wait for the
    // handler below shows.
    client->download(http.url("/never"), [&](const HttpReply&) { calledBack = true; });
    // The client must be destroyed while the server holds the request. Destroying it earlier could
    // end a request that had not been sent yet and prove nothing about waiting.
    for (int i = 0; i < 500 && !waiting; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(waiting) << "the request never reached the server";
    const auto before = std::chrono::steady_clock::now();
    client.reset();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
    EXPECT_LT(seconds, 3.0) << "quitting waited for a server that never answers";
    // If release were set, the handler could have answered, and a quick shutdown would not show
    // that the client let go by itself.
    EXPECT_FALSE(release.load()) << "the server was still silent when the client let go";
    // A reply still queued for delivery would arrive in these frames, so they run before the
    // callback flag is checked.
    Engine::get().runFrames(2);
    EXPECT_FALSE(calledBack);
}

TEST_F(HttpClientTest, ACancelledRequestNeverCallsBack) {
    http.server.Get("/slow", [&](const httplib::Request&, httplib::Response& res) {
        for (int i = 0; i < 500 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        res.set_content("late", "text/plain");
    });
    http.server.Get("/fast", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content("quick", "text/plain");
    });
    http.start();
    int callbacks = 0;
    // Cancelled while the server is still working on it.
    HttpRequest slow = client->download(http.url("/slow"), [&](const HttpReply&) { ++callbacks; });
    // Cancelling completes the handle at once, without a frame being run, and leaves the error
    // "cancelled" for whoever reads the reply.
    slow.cancel();
    EXPECT_TRUE(slow.ready()) << "a routine awaiting a cancelled request must not wait forever";
    EXPECT_EQ(slow.reply().error, "cancelled");
    release = true;
    // Cancelled after the reply arrived but before the frame that would deliver it.
    HttpRequest fast = client->download(http.url("/fast"), [&](const HttpReply&) { ++callbacks; });
    // Five bytes is the length of "quick", so the whole body has arrived when the loop ends early.
    // The loop runs no frames on purpose, since a frame could deliver the reply before it is
    // cancelled.
    for (int i = 0; i < 2000 && fast.bytesReceived() < 5; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    fast.cancel();
    // This request goes the whole way from the server to delivery. That and the five extra frames
    // give a wrongly kept callback of the cancelled ones ample chance to show up.
    HttpRequest marker = client->download(http.url("/fast"));
    pump(marker);
    Engine::get().runFrames(5);
    EXPECT_EQ(callbacks, 0);
    EXPECT_TRUE(marker.reply().ok);
}

TEST_F(HttpClientTest, PlainHttpOnlyReachesThisMachine) {
    struct Case {
        const char* url;
        const char* error;  // empty: allowed to go out
    };
    // The third address merely begins like a loopback address but is an ordinary host name. The
    // "not a valid" rows are refused for their form: another scheme, a user name, a space, a line
    // break that could smuggle in a header, a port above 65535 and a missing host.
    const Case cases[] = {
        {"http://example.com/cmd/sync_v3", "only allowed to this machine"},
        {"http://10.0.0.1/x", "only allowed to this machine"},
        {"http://127.0.0.1.example.com/x", "only allowed to this machine"},
        {"ftp://127.0.0.1/x", "not a valid"},
        {"https://user@example.com/x", "not a valid"},
        {"https://example.com/a b", "not a valid"},
        {"https://example.com/a\r\nX-Evil: 1", "not a valid"},
        {"https://example.com:99999/", "not a valid"},
        {"/relative", "not a valid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        HttpReply got;
        // A refused URL still reports through the callback and in a frame, so callers need no
        // second path for errors found before anything is sent.
        HttpRequest r = client->postForm(c.url, {}, [&](const HttpReply& reply) { got = reply; });
        pump(r);
        EXPECT_FALSE(got.ok);
        EXPECT_NE(got.error.find(c.error), std::string::npos) << got.error;
    }
}

TEST(HttpUrlTest, LocalhostIsLoopbackOnlyWhenEveryAddressItResolvesToIs) {
    struct Case {
        const char* host;
        std::vector<std::string> addresses;
        bool loopback;
    };
    const Case cases[] = {
        {"localhost", {"127.0.0.1", "::1"}, true},
        {"localhost", {"127.0.0.1", "192.168.1.20"}, false},
        {"localhost", {"::ffff:127.0.0.1"}, true},
        {"localhost", {"10.0.0.1"}, false},
        {"localhost", {}, false},
        {"gameserver", {"127.0.0.1"}, false},  // other names are never taken on trust
    };
    for (const Case& c : cases) {
        int lookups = 0;
        // The resolver is passed in, so the outcome does not depend on this machine's name
        // service, and it counts its calls for the check below.
        auto resolver = [&](const std::string&) {
            ++lookups;
            return c.addresses;
        };
        EXPECT_EQ(isLoopbackHost(c.host, resolver), c.loopback) << c.host << " -> " << c.addresses.size();
        // Other names are refused without a lookup, and "localhost" is looked up exactly once, so
        // a second answer cannot differ from the one that was judged.
        EXPECT_EQ(lookups, std::string(c.host) == "localhost" ? 1 : 0) << c.host;
    }
}

TEST(HttpUrlTest, LoopbackHostsAndUrlParts) {
    struct Host {
        const char* host;
        bool loopback;
    };
    // Everything in 127.x.x.x counts, as long as it is written as four plain numbers up to 255.
    // Short forms like "127.1" and leading zeros like "0127" are refused, since parsers disagree
    // about which address they mean.
    for (Host h : {Host{"localhost", true}, Host{"LOCALHOST", true}, Host{"127.0.0.1", true},
                   Host{"127.255.3.4", true}, Host{"::1", true}, Host{"::ffff:127.0.0.1", true},
                   Host{"128.0.0.1", false}, Host{"::ffff:10.0.0.1", false}, Host{"::2", false},
                   Host{"127.0.0.256", false}, Host{"127.0.0", false}, Host{"127.1", false},
                   Host{"127.0.0.1.nip.io", false}, Host{"0127.0.0.1", false},
                   Host{"localhost.example", false}, Host{"", false}}) {
        EXPECT_EQ(isLoopbackHost(h.host), h.loopback) << h.host;
    }
    // The scheme is lowercased while the host keeps its spelling. The port is filled in from https
    // as 443, the query stays in the target, and the fragment is dropped because it is not sent to
    // servers.
    auto p = HttpClient::parseUrl("HTTPS://Game.example.com/cmd/sync_v3?x=1#frag");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->scheme, "https");
    EXPECT_EQ(p->port, 443);
    EXPECT_EQ(p->target, "/cmd/sync_v3?x=1");
    EXPECT_EQ(p->schemeHostPort(), "https://Game.example.com:443");
    // The brackets around an IPv6 address are removed for host and put back in schemeHostPort,
    // where they keep the address apart from the port. An empty path becomes "/".
    auto v6 = HttpClient::parseUrl("http://[::1]:8080");
    ASSERT_TRUE(v6);
    EXPECT_EQ(v6->host, "::1");
    EXPECT_EQ(v6->target, "/");
    EXPECT_EQ(v6->schemeHostPort(), "http://[::1]:8080");
    // An unclosed bracket and a colon without a port number are both refused and not repaired.
    EXPECT_FALSE(HttpClient::parseUrl("http://[::1"));
    EXPECT_FALSE(HttpClient::parseUrl("http://host:"));
}

// ---- Awaiting a reply in a routine ----

class SyncBehaviour : public BehaviourOf<SyncBehaviour> {
  public:
    // Borrowed from the fixture, which keeps the client alive for the whole test. It has to be set
    // before start() runs, because the routine uses it straight away.
    HttpClient* client = nullptr;
    std::string url;
    std::string result;
    bool resumed = false;
    void start() override { startRoutine(sync()); }
    Routine sync() {
        HttpRequest r = client->postForm(url, {{"k", "v"}});
        // The routine is suspended here and goes on in a later frame once the reply was delivered,
        // so r.reply() below is complete. The results go into members because locals of the
        // routine are gone when it ends.
        co_await r;
        resumed = true;
        result = r.reply().ok ? r.reply().body : r.reply().error;
    }
};

TEST_F(HttpClientTest, ARoutineResumesWhenTheReplyArrives) {
    http.server.Post("/cmd/sync_v3", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content("got " + req.body, "text/plain");
    });
    http.start();
    auto& b = GameObject::create("sync").addComponent<SyncBehaviour>();
    // Filled in before the first frame is run below, as start() needs both the client and the
    // address.
    b.client = client.get();
    b.url = http.url("/cmd/sync_v3");
    // The request lives inside the routine, out of pump's reach, so the test runs its own frames
    // with the same limit and watches resumed.
    for (int i = 0; i < 3000 && !b.resumed; ++i) {
        Engine::get().runFrames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(b.resumed);
    EXPECT_EQ(b.result, "got k=v");
}

// ---- TLS ----

struct Certificate {
    // Paths of the two PEM files, not their contents. Being self-signed, the certificate can also
    // be given to a client as the issuer to trust.
    fs::path cert, key;
};

// A self-signed certificate for `host`, made with the openssl tool.
Certificate makeCertificate(const fs::path& folder, const std::string& name, const std::string& host) {
    Certificate c{folder / (name + ".pem"), folder / (name + ".key")};
    std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=" + host +
                      " -addext subjectAltName=DNS:" + host + ",IP:127.0.0.1 -keyout " + c.key.string() +
                      " -out " + c.cert.string() + " >/dev/null 2>&1";
    // A missing or failing openssl tool shows up here with the command, rather than later as a
    // puzzling TLS error.
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return c;
}

TEST_F(HttpClientTest, TlsVerifiesTheServerCertificate) {
    testing_support::TempFolder temp(false);
    Certificate good = makeCertificate(temp.path(), "good", "localhost");
    // A second valid certificate that has nothing to do with the server: trusting it must not make
    // the server acceptable.
    Certificate other = makeCertificate(temp.path(), "other", "elsewhere.example");
    Running<httplib::SSLServer> https(good.cert.c_str(), good.key.c_str());
    https.server.Post("/cmd/sync_v3", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("secure", "text/plain");
    });
    https.start();

    struct Case {
        const char* what;
        std::string caFile;
        std::string host;
        bool ok;
    };
    const Case cases[] = {
        {"unknown issuer", "", "localhost", false},
        {"trusted issuer", good.cert.string(), "localhost", true},
        {"trusted issuer, address in the certificate", good.cert.string(), "127.0.0.1", true},
        {"trusted for another certificate", other.cert.string(), "localhost", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts from the client's current settings and changes the issuer alone. Going from no
        // issuer to the right one and then to a wrong one shows that earlier trust is not carried
        // over to the next request.
        HttpSettings s = client->settings();
        s.caFile = c.caFile;
        client->setSettings(s);  // the same client trusts a different issuer from its next request on
        HttpRequest r = client->postForm(https.url("/cmd/sync_v3", c.host), {{"a", "1"}});
        pump(r);
        EXPECT_EQ(r.reply().ok, c.ok) << r.reply().error;
        // The error has to name SSL, so a case that failed for some other reason, such as a
        // refused connection, does not pass as a rejected certificate.
        if (c.ok)
            EXPECT_EQ(r.reply().body, "secure");
        else
            EXPECT_NE(r.reply().error.find("SSL"), std::string::npos) << r.reply().error;
    }
}

TEST_F(HttpClientTest, TlsChecksTheHostName) {
    testing_support::TempFolder temp(false);
    Certificate wrongName = makeCertificate(temp.path(), "wrong", "elsewhere.example");
    Running<httplib::SSLServer> https(wrongName.cert.c_str(), wrongName.key.c_str());
    https.server.Get(
        "/", [](const httplib::Request&, httplib::Response& res) { res.set_content("x", "text/plain"); });
    https.start();
    HttpSettings s;
    // The client trusts this very certificate, so the issuer check succeeds and the name is the
    // one thing left to refuse.
    s.caFile = wrongName.cert.string();
    makeClient(s);
    HttpRequest r = client->download(https.url("/", "localhost"));
    pump(r);
    EXPECT_FALSE(r.reply().ok) << "a trusted certificate for another host must not be accepted";
}

}  // namespace
}  // namespace ks
