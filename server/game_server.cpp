// Sections: tuned httplib server · request notes for the access log · answers · routes · start and stop.
#include "server/game_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/net/loopback.h"
#include "server/form_fields.h"
#include "server/limits/abuse_limits.h"
#include "server/multiplayer/match_service.h"
#include "server/ops/server_metrics.h"
#include "server/pass_keeper.h"
#include "server/request_error.h"
#include "server/requests.h"
#include "server/settings_record.h"
#include "server/storage/storage.h"

namespace kestrune::server {
namespace {

// ---- tuned httplib server ----------------------------------------------------------------------------

// httplib's build listens with a backlog of 5, which overflows under a few dozen connecting clients and
// turns into second-long stalls; the listening socket is only reachable from a subclass.
template <class Base>
class TunedServer : public Base {
  public:
    using Base::Base;
    int listeningSocket() const { return this->svr_sock_; }
};

constexpr int kListenBacklog = 1024;
// Keep-alive connections would otherwise be closed every 5 requests.
constexpr std::size_t kKeepAliveMaxRequests = 100000;
constexpr std::size_t kMaxBundleBytes = 512u * 1024 * 1024;
constexpr std::size_t kMaxFormFields = 512;
constexpr auto kStopGrace = std::chrono::seconds(10);

// ---- request notes for the access log ------------------------------------------------------------------

// httplib runs the routing and the logger of one request on the same thread, so a thread-local note
// carries what only the route knows (the player, the reason of a refusal) to the log line.
struct RequestNote {
    std::chrono::steady_clock::time_point start{};
    bool started = false;
    std::atomic<int>* inFlight = nullptr;  // the server's count this request is part of, until answered
    std::int64_t userId = -1;
    std::size_t bodyBytes = 0;  // form routes read their body themselves; req.body stays empty for them
    std::string client;         // the player's address: the peer, or what a trusted proxy forwarded
    std::string reason;
};
thread_local RequestNote note;

// A request stops counting as in flight once its answer is written, or when its connection ends without
// one (httplib skips the logger when the write fails).
void endRequest() {
    if (note.inFlight) note.inFlight->fetch_sub(1);
    note = RequestNote{};
}

// httplib's thread pool, with each connection's end reported.
class ConnectionPool : public httplib::TaskQueue {
  public:
    explicit ConnectionPool(std::size_t threads) : pool_(threads) {}
    void enqueue(std::function<void()> connection) override {
        pool_.enqueue([connection = std::move(connection)] {
            connection();
            endRequest();
        });
    }
    void shutdown() override { pool_.shutdown(); }

  private:
    httplib::ThreadPool pool_;
};

// Paths are outside input: keep log lines single and printable.
std::string printable(std::string_view text, std::size_t max) {
    std::string out;
    for (char c : text.substr(0, max)) out.push_back(c >= 0x20 && c < 0x7f ? c : '?');
    if (text.size() > max) out += "...";
    return out;
}

std::string utcNow() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buffer;
}

// ---- answers ------------------------------------------------------------------------------------------

// Refusals are shaped so that a game reading them as the route's record sees nothing to act on: a sync
// refusal is an object without settings, id or pass; a matchmaking refusal is JSON null, which the game
// reads as "no game".
enum class RefusalShape { Object, Null };

void refuse(httplib::Response& res, int status, const std::string& reason, RefusalShape shape) {
    res.status = status;
    res.set_header("X-Kestrune-Error", reason);
    if (shape == RefusalShape::Null) {
        res.set_content("null", "application/json");
    } else {
        nlohmann::json body;
        body["error"] = reason;
        res.set_content(body.dump(), "application/json");
    }
    note.reason = reason;
}

bool isFormPost(const httplib::Request& req) {
    const std::string type = req.get_header_value("Content-Type");
    constexpr std::string_view form = "application/x-www-form-urlencoded";
    if (type.compare(0, form.size(), form) != 0) return false;
    return type.size() == form.size() || type[form.size()] == ';' || type[form.size()] == ' ';
}

bool isBundleName(const std::string& name) {
    if (name.empty() || name.size() > 128 || name[0] == '.') return false;
    if (name.find("..") != std::string::npos) return false;
    return matchesCharset(name, Charset::LowerName);
}

}  // namespace

struct GameServer::Impl {
    ServerConfig config;
    std::unique_ptr<SettingsRecord> settings;
    std::unique_ptr<Storage> storage;
    std::unique_ptr<PassKeeper> passes;
    std::unique_ptr<MatchService> matches;
    ServerMetrics metrics;
    std::unique_ptr<AbuseLimits> limits;
    std::unique_ptr<httplib::Server> http;
    int listenSocket = -1;
    int boundPort = 0;
    bool tls = false;
    std::thread listener;
    std::atomic<bool> listenerDone{false};
    std::atomic<int> inFlight{0};  // requests between routing and their written answer
    bool stopped = false;

    // ---- routes -------------------------------------------------------------------------------------------

    // The player a form acts for, or a refusal. Unknown ids and wrong passes get the same answer so the
    // server never tells which ids exist. A locked-out address is refused before its pass is compared, so
    // a lucky guess is never confirmed.
    void authenticate(const Credentials& c) {
        note.userId = c.userId;
        limits->checkPassAttempt(c.userId, note.client);
        bool good = false;
        if (c.pass.size() == PassKeeper::kPassLength && matchesCharset(c.pass, Charset::Hex)) {
            if (auto stored = storage->passHash(c.userId)) good = passes->matches(c.pass, *stored);
        }
        if (!good) {
            limits->countWrongPass(c.userId, note.client);
            throw RequestError(403, "wrong user_id or pass");
        }
    }

    // Form routes read their own body: httplib's reader caps URL-encoded bodies at a fixed 8 KiB, below
    // what a run upload needs, and would parse every form a second time.
    FormFields formOf(const httplib::Request& req, const httplib::ContentReader& reader, std::string& body) {
        if (!isFormPost(req)) throw RequestError(415, "expected a URL-encoded form");
        bool fits = true;
        bool read = reader([&](const char* data, std::size_t length) {
            if (body.size() + length > config.maxBodyBytes) {
                fits = false;
                return false;
            }
            body.append(data, length);
            return true;
        });
        // httplib skips a body whose Content-Length is over the cap and reports only a failed read.
        if (!fits || (!read && req.get_header_value<std::uint64_t>("Content-Length") > config.maxBodyBytes))
            throw RequestError(413, "body too large");
        if (!read) throw RequestError(400, "incomplete body");
        note.bodyBytes = body.size();
        return FormFields::parse(body, kMaxFormFields);
    }

    void sync(const httplib::Request& req, const httplib::ContentReader& reader, httplib::Response& res) {
        std::string body;
        SyncRequest sync = readSyncRequest(formOf(req, reader, body));
        std::string issuedPass;
        std::int64_t userId = sync.credentials.userId;
        if (userId == 0) {
            limits->countNewAccount(note.client);
            issuedPass = passes->issue();
            userId = storage->createPlayer(passes->hash(issuedPass), sync.profile);
            note.userId = userId;
        } else {
            authenticate(sync.credentials);
            if (!storage->updatePlayer(userId, sync.profile))
                throw RequestError(403, "wrong user_id or pass");
        }
        // The settings text is serialised once at start; the reply only wraps it.
        std::string reply;
        reply.reserve(settings->text().size() + 128);
        reply += "{\"settings\":";
        reply += settings->text();
        reply += ",\"userID\":";
        reply += std::to_string(userId);
        if (!issuedPass.empty()) {
            reply += ",\"pass\":\"";
            reply += issuedPass;
            reply += '"';
        }
        reply += '}';
        res.set_content(reply, "application/json");
    }

    void findGame(const httplib::Request& req, const httplib::ContentReader& reader, httplib::Response& res) {
        std::string body;
        FindGameRequest find = readFindGameRequest(formOf(req, reader, body), *settings);
        authenticate(find.credentials);
        res.set_content(matches->findGame(find), "application/json");
        metrics.countGameIssued();
    }

    void cancelGame(const httplib::Request& req, const httplib::ContentReader& reader,
                    httplib::Response& res) {
        std::string body;
        CancelGameRequest cancel = readCancelGameRequest(formOf(req, reader, body));
        authenticate(cancel.credentials);
        matches->cancelGame(cancel.credentials.userId, cancel.gameId);
        res.set_content("{}", "application/json");
    }

    void saveGame(const httplib::Request& req, const httplib::ContentReader& reader, httplib::Response& res) {
        std::string body;
        SaveGameRequest save = readSaveGameRequest(formOf(req, reader, body), *settings, config.maxBodyBytes);
        authenticate(save.credentials);
        try {
            res.set_content(matches->saveGame(save), "application/json");
        } catch (const RequestError& e) {
            constexpr std::string_view refused = "run refused: ";
            std::string_view reason = e.what();
            if (reason.starts_with(refused)) metrics.countRunRefused(reason.substr(refused.size()));
            throw;
        }
        metrics.countGameSaved();
    }

    void bundle(const httplib::Request& req, httplib::Response& res) {
        std::string name = req.matches.size() > 1 ? std::string(req.matches[1]) : std::string();
        if (!isBundleName(name)) throw RequestError(404, "no such bundle");
        if (config.bundleDir.empty()) throw RequestError(404, "no such bundle");
        std::string data;
        if (!readBundle(std::filesystem::path(config.bundleDir) / name, data))
            throw RequestError(404, "no such bundle");
        res.set_content(std::move(data), "application/octet-stream");
    }

    // A bundle is a regular file whose real path lies inside the bundle folder: a symbolic link out of the
    // folder is not served. The check is made on the opened file itself, so a link swapped in between
    // cannot slip past it.
    bool readBundle(const std::filesystem::path& file, std::string& data) {
        std::error_code ec;
        const std::filesystem::path folder = std::filesystem::canonical(config.bundleDir, ec);
        if (ec) return false;
        int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) return false;
        struct CloseFd {
            int fd;
            ~CloseFd() { ::close(fd); }
        } closer{fd};
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
            static_cast<std::uint64_t>(st.st_size) > kMaxBundleBytes)
            return false;
        const std::filesystem::path real =
            std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
        if (ec || real.parent_path() != folder) return false;
        data.resize(static_cast<std::size_t>(st.st_size));
        std::size_t got = 0;
        while (got < data.size()) {
            ssize_t n = ::read(fd, data.data() + got, data.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            got += static_cast<std::size_t>(n);
        }
        return true;
    }

    // The operator hears of each storage fault once, not once per refused request.
    std::mutex faultMutex;
    std::string lastFault;
    void noteStorageFault(const std::string& what) {
        std::lock_guard lock(faultMutex);
        if (what == lastFault || !config.accessLog) return;
        lastFault = what;
        config.accessLog(utcNow() + " storage fault: " + printable(what, 400));
    }

    // Runs a game route once its client is within the request rate; refusals become 4xx answers, storage
    // faults 503, and nothing escapes to httplib.
    template <class Handler, class... Args>
    void guarded(Handler handler, RefusalShape shape, httplib::Response& res, Args&&... args) {
        try {
            countRequest();
            (this->*handler)(std::forward<Args>(args)..., res);
        } catch (const LimitExceeded& e) {
            metrics.countLimitTrip(e.limit());
            refuse(res, e.status(), e.what(), shape);
            res.set_header("Retry-After", std::to_string(e.retryAfterSeconds()));
        } catch (const RequestError& e) {
            if (e.status() == 413) metrics.countLimitTrip("body_size");
            refuse(res, e.status(), e.what(), shape);
        } catch (const StorageError& e) {
            noteStorageFault(e.what());
            refuse(res, 503, "storage unavailable", shape);
        } catch (const std::exception&) {
            refuse(res, 500, "internal error", shape);
        }
    }

    // A database that cannot count does not stop the routes that need no database (bundles); those that
    // do are answered 503 by their own storage call.
    void countRequest() {
        try {
            limits->countRequest(note.client);
        } catch (const StorageError& e) {
            noteStorageFault(e.what());
        }
    }

    using FormRoute = void (Impl::*)(const httplib::Request&, const httplib::ContentReader&,
                                     httplib::Response&);
    httplib::Server::HandlerWithContentReader formRoute(FormRoute handler, RefusalShape shape) {
        return [this, handler, shape](const httplib::Request& req, httplib::Response& res,
                                      const httplib::ContentReader& reader) {
            guarded(handler, shape, res, req, reader);
        };
    }
    using GetRoute = void (Impl::*)(const httplib::Request&, httplib::Response&);
    httplib::Server::Handler getRoute(GetRoute handler, RefusalShape shape) {
        return [this, handler, shape](const httplib::Request& req, httplib::Response& res) {
            guarded(handler, shape, res, req);
        };
    }

    // X-Forwarded-For is read only from the operator's own proxies; its header lines are joined in order.
    std::string clientOf(const httplib::Request& req) {
        if (limits->trustedProxies().empty()) return req.remote_addr;
        std::string forwarded;
        const std::size_t lines = req.get_header_value_count("X-Forwarded-For");
        for (std::size_t i = 0; i < lines; ++i) {
            if (i > 0) forwarded.push_back(',');
            forwarded += req.get_header_value("X-Forwarded-For", i);
        }
        return clientAddress(req.remote_addr, forwarded, limits->trustedProxies());
    }

    void installRoutes() {
        httplib::Server& s = *http;
        s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
            endRequest();  // whatever an earlier request on this thread left behind
            note.start = std::chrono::steady_clock::now();
            note.started = true;
            note.inFlight = &inFlight;
            ++inFlight;
            note.client = clientOf(req);
            // httplib would read chunked or compressed bodies without the size cap; the game sends neither.
            if (req.has_header("Transfer-Encoding")) {
                refuse(res, 411, "send the body with a Content-Length", RefusalShape::Object);
                return httplib::Server::HandlerResponse::Handled;
            }
            std::string encoding = req.get_header_value("Content-Encoding");
            if (!encoding.empty() && encoding != "identity") {
                refuse(res, 415, "compressed bodies are not accepted", RefusalShape::Object);
                return httplib::Server::HandlerResponse::Handled;
            }
            return httplib::Server::HandlerResponse::Unhandled;
        });

        s.Post("/cmd/sync_v3", formRoute(&Impl::sync, RefusalShape::Object));
        s.Post("/cmd/findgame_ios", formRoute(&Impl::findGame, RefusalShape::Null));
        s.Post("/cmd/savegame2", formRoute(&Impl::saveGame, RefusalShape::Null));
        s.Post("/cmd/cancelgame", formRoute(&Impl::cancelGame, RefusalShape::Null));
        s.Get(R"(/bundle/scene/(.*))", getRoute(&Impl::bundle, RefusalShape::Object));
        s.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("hello\n", "text/plain");
        });

        auto wrongMethod = [](const char* allowed) {
            return [allowed](const httplib::Request&, httplib::Response& res) {
                refuse(res, 405, std::string("use ") + allowed, RefusalShape::Object);
                res.set_header("Allow", allowed);
            };
        };
        for (const char* pattern : {"/cmd/.*"}) {
            s.Get(pattern, wrongMethod("POST"));
            s.Put(pattern, wrongMethod("POST"));
            s.Delete(pattern, wrongMethod("POST"));
            s.Patch(pattern, wrongMethod("POST"));
        }
        for (const char* pattern : {"/bundle/.*", "/hello"}) {
            s.Post(pattern, wrongMethod("GET"));
            s.Put(pattern, wrongMethod("GET"));
            s.Delete(pattern, wrongMethod("GET"));
            s.Patch(pattern, wrongMethod("GET"));
        }

        // Answers httplib makes itself (unknown path, 413, bad request line) get a short reason too.
        s.set_error_handler(
            httplib::Server::HandlerWithResponse([this](const httplib::Request&, httplib::Response& res) {
                if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
                if (res.status == 413) metrics.countLimitTrip("body_size");
                const char* reason = res.status == 404   ? "not found"
                                     : res.status == 413 ? "body too large"
                                     : res.status == 400 ? "bad request"
                                                         : "refused";
                refuse(res, res.status, reason, RefusalShape::Object);
                return httplib::Server::HandlerResponse::Handled;
            }));
        s.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
            refuse(res, 500, "internal error", RefusalShape::Object);
        });

        // httplib calls its logger once a response is written: the one hook after every request.
        s.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
            if (config.accessLog) {
                // Never the body or the query: forms carry the player's pass.
                std::ostringstream line;
                line << utcNow() << ' ' << printable(note.client.empty() ? req.remote_addr : note.client, 64);
                if (!note.client.empty() && note.client != req.remote_addr)
                    line << " via " << printable(req.remote_addr, 64);
                line << ' ' << printable(req.method, 16) << ' ' << printable(req.path, 200) << ' '
                     << res.status << ' ' << std::max(req.body.size(), note.bodyBytes) << "B>"
                     << res.body.size() << 'B';
                if (note.started) {
                    auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now() - note.start);
                    line << ' ' << us.count() << "us";
                }
                if (note.userId >= 0) line << " user=" << note.userId;
                if (!note.reason.empty()) line << " \"" << printable(note.reason, 120) << '"';
                config.accessLog(line.str());
            }
            endRequest();
        });
    }

    // ---- start and stop -----------------------------------------------------------------------------------

    void start() {
        // Past a file-size limit a write would otherwise kill the whole process; ignored, the write fails
        // with EFBIG and the request is answered 503 "storage unavailable", as on a full disk.
        ::signal(SIGXFSZ, SIG_IGN);
        const bool wantTls = !config.tlsCert.empty() || !config.tlsKey.empty();
        if (wantTls && (config.tlsCert.empty() || config.tlsKey.empty()))
            throw ServerStartError(
                "HTTPS needs both a certificate (--tls-cert) and a private key (--tls-key)");
        if (!wantTls && !ks::isLoopbackHost(config.host))
            throw ServerStartError(
                "refusing plain HTTP on the non-loopback address " + config.host +
                ": players' passes would cross the network in clear; give --tls-cert and --tls-key");
        if (config.port < 0 || config.port > 65535) throw ServerStartError("port must be 0..65535");
        if (config.workerThreads < 1 || config.workerThreads > 4096)
            throw ServerStartError("worker threads must be 1..4096");
        if (config.settingsFile.empty()) throw ServerStartError("no settings file given (--settings FILE)");

        try {
            settings = std::make_unique<SettingsRecord>(
                SettingsRecord::load(config.settingsFile, config.countryCode));
        } catch (const SettingsError& e) {
            throw ServerStartError(std::string("bad settings file: ") + e.what());
        }
        try {
            storage = openStorage(config.database, config.durableCommits);
        } catch (const StorageError& e) {
            throw ServerStartError(e.what());
        }
        try {
            std::string defaultKey = defaultKeyFileFor(config.database).value_or("");
            passes = std::make_unique<PassKeeper>(loadServerKey(config.serverKey, config.serverKeyFile,
                                                                defaultKey, storage->playerCount() == 0));
        } catch (const std::exception& e) {
            throw ServerStartError(e.what());
        }
        checkServerKey();
        try {
            limits = std::make_unique<AbuseLimits>(*storage, config, [this](const std::string& line) {
                if (config.accessLog) config.accessLog(utcNow() + " " + line);
            });
        } catch (const std::invalid_argument& e) {
            throw ServerStartError(std::string("bad limit settings: ") + e.what());
        }
        try {
            matches = std::make_unique<MatchService>(*storage, *settings, config);
        } catch (const std::exception& e) {
            throw ServerStartError(e.what());
        }

        if (wantTls) {
            auto server = std::make_unique<TunedServer<httplib::SSLServer>>(config.tlsCert.c_str(),
                                                                            config.tlsKey.c_str());
            if (!server->is_valid())
                throw ServerStartError("cannot load the TLS certificate " + config.tlsCert + " or key " +
                                       config.tlsKey);
            http = std::move(server);
            tls = true;
        } else {
            http = std::make_unique<TunedServer<httplib::Server>>();
        }
        const int threads = config.workerThreads;
        // httplib owns the queue it gets from this factory and deletes it when the server stops.
        http->new_task_queue = [threads] { return new ConnectionPool(static_cast<std::size_t>(threads)); };
        http->set_tcp_nodelay(true);
        http->set_keep_alive_max_count(kKeepAliveMaxRequests);
        http->set_payload_max_length(config.maxBodyBytes);
        installRoutes();

        bool bound = config.port == 0 ? (boundPort = http->bind_to_any_port(config.host)) > 0
                                      : http->bind_to_port(config.host, config.port);
        if (!bound)
            throw ServerStartError("cannot listen on " + config.host + ":" + std::to_string(config.port) +
                                   " (address in use or not local)");
        if (config.port != 0) boundPort = config.port;
        listenSocket = tls ? static_cast<TunedServer<httplib::SSLServer>&>(*http).listeningSocket()
                           : static_cast<TunedServer<httplib::Server>&>(*http).listeningSocket();
        ::listen(listenSocket, kListenBacklog);

        listener = std::thread([this] {
            http->listen_after_bind();
            listenerDone = true;
        });
    }

    // A valid key that is not this database's would lock every player out without a word: the database
    // keeps a check value of its key, written when it first starts without one.
    void checkServerKey() {
        const PassHash check = passes->keyCheck();
        try {
            if (auto stored = storage->keyCheck()) {
                if (!passes->sameKeyCheck(*stored, check))
                    throw ServerStartError(
                        "the server key is not this database's (its check value differs): every player "
                        "would be locked out; start with the key the database was created with");
                return;
            }
            const std::int64_t players = storage->playerCount();
            storage->storeKeyCheck(check);
            // Servers started together on one new database race to store theirs; the first one stored
            // stands, and any other key is refused here as it would be at a later start.
            auto stored = storage->keyCheck();
            if (!stored || !passes->sameKeyCheck(*stored, check))
                throw ServerStartError(
                    "the server key is not this database's (another server stored a different check value "
                    "at the same time): start every server with the same key");
            if (players > 0 && config.accessLog)
                config.accessLog("stored the check value of the server key in the database (" +
                                 std::to_string(players) + " players); another key is refused from now on");
        } catch (const StorageError& e) {
            throw ServerStartError(e.what());
        }
    }

    bool waitUntilReady(std::chrono::milliseconds timeout) {
        if (!http) return false;
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!http->is_running()) {
            if (listenerDone || std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // httplib keeps an idle keep-alive connection waiting for its next request for up to 5 s, even once
    // the server is stopped, and offers no way to end it. Its sockets are the only ones in the process
    // whose local port is the server's, so they are found by that and shut down; each worker then sees
    // the connection end and closes it itself.
    void closeIdleConnections() {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
            int fd = std::atoi(entry.path().filename().c_str());
            sockaddr_storage local{}, peer{};
            socklen_t localLength = sizeof local, peerLength = sizeof peer;
            int type = 0;
            socklen_t typeLength = sizeof type;
            if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeLength) != 0 || type != SOCK_STREAM) continue;
            if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0) continue;
            if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0) continue;
            int port = local.ss_family == AF_INET    ? ntohs(reinterpret_cast<sockaddr_in&>(local).sin_port)
                       : local.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6&>(local).sin6_port)
                                                     : -1;
            if (port == boundPort) ::shutdown(fd, SHUT_RDWR);
        }
    }

    void stop() {
        if (stopped) return;
        stopped = true;
        if (listener.joinable()) {
            // A stop() before the accept loop runs is lost in this httplib; wait until it runs (or has
            // ended).
            while (!listenerDone && !http->is_running())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (!listenerDone) http->stop();
            // Requests already being answered finish first (bounded: httplib's read and write time-outs end
            // stuck ones well within the grace).
            auto deadline = std::chrono::steady_clock::now() + kStopGrace;
            while (inFlight > 0 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            closeIdleConnections();
            listener.join();
        }
        http.reset();
        matches.reset();
        limits.reset();
        storage.reset();  // the writer finishes everything it was given before it closes
    }
};

GameServer::GameServer(ServerConfig config) : impl_(std::make_unique<Impl>()) {
    impl_->config = std::move(config);
}

GameServer::~GameServer() { stop(); }

void GameServer::start() {
    if (impl_->http || impl_->stopped) throw ServerStartError("a GameServer starts once");
    try {
        impl_->start();
    } catch (...) {
        impl_->http.reset();
        impl_->matches.reset();
        impl_->limits.reset();
        impl_->storage.reset();
        impl_->stopped = true;
        throw;
    }
}

bool GameServer::waitUntilReady(std::chrono::milliseconds timeout) { return impl_->waitUntilReady(timeout); }

void GameServer::stop() { impl_->stop(); }

int GameServer::port() const { return impl_->boundPort; }

bool GameServer::usesTls() const { return impl_->tls; }

std::string GameServer::baseUrl() const {
    const std::string& host = impl_->config.host;
    std::string shown = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    return std::string(impl_->tls ? "https://" : "http://") + shown + ":" + std::to_string(impl_->boundPort);
}

}  // namespace kestrune::server
