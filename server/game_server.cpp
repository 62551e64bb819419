// Sections: answers · routes · operations routes · the access log · start and stop.
#include "server/game_server.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/net/loopback.h"
#include "server/form_fields.h"
#include "server/http/http_listener.h"
#include "server/limits/abuse_limits.h"
#include "server/limits/client_address.h"
#include "server/multiplayer/match_service.h"
#include "server/ops/server_metrics.h"
#include "server/pass_keeper.h"
#include "server/request_error.h"
#include "server/requests.h"
#include "server/settings_record.h"
#include "server/storage/storage.h"

namespace kestrune::server {
namespace {

constexpr std::size_t kMaxBundleBytes = 512u * 1024 * 1024;
constexpr std::size_t kMaxFormFields = 512;
// Requests already being answered when the server is told to stop get this long to finish.
constexpr auto kStopGrace = std::chrono::seconds(10);
// The metrics route label of requests the transport refused before any route saw them.
constexpr const char* kTransportRoute = "transport";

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

void refuse(HttpResponse& res, int status, const std::string& reason, RefusalShape shape) {
    res.status = status;
    res.headers.clear();
    res.setHeader("X-Kestrune-Error", printable(reason, 200));
    res.contentType = "application/json";
    if (shape == RefusalShape::Null) {
        res.body = "null";
    } else {
        nlohmann::json body;
        body["error"] = reason;
        res.body = body.dump();
    }
    res.logDetail += " \"" + printable(reason, 120) + '"';
}

bool isFormPost(const HttpRequest& req) {
    const std::string* header = req.header("Content-Type");
    if (!header) return false;
    const std::string& type = *header;
    constexpr std::string_view form = "application/x-www-form-urlencoded";
    if (type.compare(0, form.size(), form) != 0) return false;
    return type.size() == form.size() || type[form.size()] == ';' || type[form.size()] == ' ';
}

bool isBundleName(const std::string& name) {
    if (name.empty() || name.size() > 128 || name[0] == '.') return false;
    if (name.find("..") != std::string::npos) return false;
    return matchesCharset(name, Charset::LowerName);
}

// Compares a presented secret with the configured one in a time that does not depend on how much of it
// is right.
bool sameSecret(std::string_view presented, std::string_view secret) {
    if (secret.empty()) return false;
    unsigned char diff = presented.size() == secret.size() ? 0 : 1;
    for (std::size_t i = 0; i < presented.size(); ++i)
        diff |= static_cast<unsigned char>(presented[i] ^ secret[i % secret.size()]);
    return diff == 0;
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
    std::unique_ptr<HttpListener> listener;
    int boundPort = 0;
    bool tls = false;
    bool stopped = false;

    // One request on its way through a route: what the route answers and who it acted for.
    struct Call {
        const HttpRequest& req;
        HttpResponse& res;
        std::string client;  // the player's address: the peer, or what a trusted proxy forwarded
        std::int64_t userId = -1;
    };

    // ---- routes -------------------------------------------------------------------------------------------

    // The player a form acts for, or a refusal. Unknown ids and wrong passes get the same answer so the
    // server never tells which ids exist. A locked-out address is refused before its pass is compared, so
    // a lucky guess is never confirmed.
    void authenticate(Call& call, const Credentials& c) {
        call.userId = c.userId;
        limits->checkPassAttempt(c.userId, call.client);
        bool good = false;
        if (c.pass.size() == PassKeeper::kPassLength && matchesCharset(c.pass, Charset::Hex)) {
            if (auto stored = storage->passHash(c.userId)) good = passes->matches(c.pass, *stored);
        }
        if (!good) {
            limits->countWrongPass(c.userId, call.client);
            throw RequestError(403, "wrong user_id or pass");
        }
    }

    FormFields formOf(const Call& call) {
        if (!isFormPost(call.req)) throw RequestError(415, "expected a URL-encoded form");
        return FormFields::parse(call.req.body, kMaxFormFields);
    }

    void sync(Call& call) {
        SyncRequest sync = readSyncRequest(formOf(call));
        std::string issuedPass;
        std::int64_t userId = sync.credentials.userId;
        if (userId == 0) {
            limits->countNewAccount(call.client);
            issuedPass = passes->issue();
            userId = storage->createPlayer(passes->hash(issuedPass), sync.profile);
            call.userId = userId;
        } else {
            authenticate(call, sync.credentials);
            if (!storage->updatePlayer(userId, sync.profile))
                throw RequestError(403, "wrong user_id or pass");
        }
        // The settings text is serialised once at start; the reply only wraps it.
        std::string& reply = call.res.body;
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
        call.res.contentType = "application/json";
    }

    void findGame(Call& call) {
        FindGameRequest find = readFindGameRequest(formOf(call), *settings);
        authenticate(call, find.credentials);
        call.res.body = matches->findGame(find);
        call.res.contentType = "application/json";
        metrics.countGameIssued();
    }

    void cancelGame(Call& call) {
        CancelGameRequest cancel = readCancelGameRequest(formOf(call));
        authenticate(call, cancel.credentials);
        matches->cancelGame(cancel.credentials.userId, cancel.gameId);
        call.res.body = "{}";
        call.res.contentType = "application/json";
    }

    void roomsOnline(Call& call) {
        authenticate(call, readRoomsOnlineRequest(formOf(call)));
        call.res.body = matches->roomsOnline();
        call.res.contentType = "application/json";
    }

    void saveGame(Call& call) {
        SaveGameRequest save = readSaveGameRequest(formOf(call), *settings, config.maxBodyBytes);
        authenticate(call, save.credentials);
        try {
            call.res.body = matches->saveGame(save);
        } catch (const RequestError& e) {
            constexpr std::string_view refused = "run refused: ";
            std::string_view reason = e.what();
            if (reason.starts_with(refused)) metrics.countRunRefused(reason.substr(refused.size()));
            throw;
        }
        call.res.contentType = "application/json";
        metrics.countGameSaved();
    }

    static constexpr std::string_view kBundlePrefix = "/bundle/scene/";

    void bundle(Call& call) {
        std::string name = call.req.path.substr(kBundlePrefix.size());
        if (!isBundleName(name)) throw RequestError(404, "no such bundle");
        if (config.bundleDir.empty()) throw RequestError(404, "no such bundle");
        if (!readBundle(std::filesystem::path(config.bundleDir) / name, call.res.body)) {
            call.res.body.clear();
            throw RequestError(404, "no such bundle");
        }
        call.res.contentType = "application/octet-stream";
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

    void hello(Call& call) { call.res.body = "hello\n"; }

    // ---- operations routes ------------------------------------------------------------------------------

    // For a load balancer's health check: 200 while the storage answers.
    void healthz(Call& call) {
        try {
            storage->ping();
            call.res.body = "ok";
        } catch (const StorageError& e) {
            noteStorageFault(e.what());
            call.res.status = 503;
            call.res.body = "storage unavailable";
            call.res.logDetail += " \"storage unavailable\"";
        }
    }

    // The counts are the operator's: from this machine, or with the operator's token. A request a proxy
    // forwarded comes from the proxy's (often loopback) address on behalf of someone else, so it needs the
    // token too.
    void metricsPage(Call& call) {
        const HttpRequest& req = call.req;
        const bool forwarded = req.header("X-Forwarded-For") || req.header("Forwarded");
        bool allowed = !forwarded && ks::isLoopbackHost(req.remoteAddress);
        if (!allowed && !config.metricsToken.empty()) {
            constexpr std::string_view bearer = "Bearer ";
            const std::string* auth = req.header("Authorization");
            allowed = auth && auth->size() > bearer.size() && auth->starts_with(bearer) &&
                      sameSecret(std::string_view(*auth).substr(bearer.size()), config.metricsToken);
        }
        if (!allowed) {
            if (!config.metricsToken.empty()) {
                refuse(call.res, 401, "metrics need the operator token", RefusalShape::Object);
                call.res.setHeader("WWW-Authenticate", "Bearer");
            } else {
                refuse(call.res, 403, "metrics are served to this machine only", RefusalShape::Object);
            }
            return;
        }
        std::optional<std::int64_t> accounts;
        try {
            accounts = storage->playerCount();
        } catch (const StorageError& e) {
            noteStorageFault(e.what());
        }
        call.res.body = metrics.prometheusText(accounts);
        call.res.contentType = "text/plain; version=0.0.4; charset=utf-8";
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

    // Runs a route (a game route once its client is within the request rate); refusals become 4xx
    // answers, storage faults 503, and nothing escapes to the transport.
    using Handler = void (Impl::*)(Call&);
    void guarded(Handler handler, RefusalShape shape, bool rateLimited, Call& call) {
        try {
            if (rateLimited) countRequest(call);
            (this->*handler)(call);
        } catch (const LimitExceeded& e) {
            metrics.countLimitTrip(e.limit());
            refuse(call.res, e.status(), e.what(), shape);
            call.res.setHeader("Retry-After", std::to_string(e.retryAfterSeconds()));
        } catch (const RequestError& e) {
            refuse(call.res, e.status(), e.what(), shape);
        } catch (const StorageError& e) {
            noteStorageFault(e.what());
            refuse(call.res, 503, "storage unavailable", shape);
        } catch (const std::exception&) {
            refuse(call.res, 500, "internal error", shape);
        }
    }

    // A database that cannot count does not stop the routes that need no database (bundles); those that
    // do are answered 503 by their own storage call.
    void countRequest(const Call& call) {
        try {
            limits->countRequest(call.client);
        } catch (const StorageError& e) {
            noteStorageFault(e.what());
        }
    }

    // X-Forwarded-For is read only from the operator's own proxies; its header lines are joined in order.
    std::string clientOf(const HttpRequest& req) const {
        if (!limits || limits->trustedProxies().empty()) return req.remoteAddress;
        std::string forwarded;
        for (const auto& [name, value] : req.headers) {
            if (!equalsIgnoringCase(name, "X-Forwarded-For")) continue;
            if (!forwarded.empty()) forwarded.push_back(',');
            forwarded += value;
        }
        return clientAddress(req.remoteAddress, forwarded, limits->trustedProxies());
    }

    struct Route {
        std::string_view method;
        std::string_view path;
        bool prefix;  // the path starts with `path` (a bundle name follows)
        Handler handler;
        RefusalShape shape;
        bool rateLimited;  // a game route, counted against its client's request rate
    };
    static constexpr Route kRoutes[] = {
        {"POST", "/cmd/sync_v3", false, &Impl::sync, RefusalShape::Object, true},
        {"POST", "/cmd/findgame_ios", false, &Impl::findGame, RefusalShape::Null, true},
        {"POST", "/cmd/savegame2", false, &Impl::saveGame, RefusalShape::Null, true},
        {"POST", "/cmd/cancelgame", false, &Impl::cancelGame, RefusalShape::Null, true},
        {"POST", "/cmd/rooms_online", false, &Impl::roomsOnline, RefusalShape::Object, true},
        {"GET", kBundlePrefix, true, &Impl::bundle, RefusalShape::Object, true},
        {"GET", "/hello", false, &Impl::hello, RefusalShape::Object, false},
        {"GET", "/healthz", false, &Impl::healthz, RefusalShape::Object, false},
        {"GET", "/metrics", false, &Impl::metricsPage, RefusalShape::Object, false},
    };

    void answer(const HttpRequest& req, HttpResponse& res) {
        Call call{req, res, clientOf(req)};
        res.route = "other";
        answerRoute(call);
        countAnswer(req, res);
        if (call.userId >= 0) res.logDetail.insert(0, " user=" + std::to_string(call.userId));
    }

    void answerRoute(Call& call) {
        const HttpRequest& req = call.req;
        // The game never compresses what it sends; a compressed body would reach the form reader as noise.
        if (const std::string* encoding = req.header("Content-Encoding");
            encoding && !encoding->empty() && *encoding != "identity")
            return refuse(call.res, 415, "compressed bodies are not accepted", RefusalShape::Object);

        const std::string_view method = req.method == "HEAD" ? std::string_view("GET") : req.method;
        const std::string_view path = req.path;
        for (const Route& route : kRoutes) {
            if (route.prefix ? !path.starts_with(route.path) : path != route.path) continue;
            call.res.route = std::string(route.path);
            if (method != route.method) return wrongMethod(call.res, route.method);
            return guarded(route.handler, route.shape, route.rateLimited, call);
        }
        // Any other command is still only ever posted, and bundles only fetched.
        if (path.starts_with("/cmd/") && method != "POST") return wrongMethod(call.res, "POST");
        if (path.starts_with("/bundle/") && method != "GET") return wrongMethod(call.res, "GET");
        refuse(call.res, 404, "not found", RefusalShape::Object);
    }

    static void wrongMethod(HttpResponse& res, std::string_view allowed) {
        refuse(res, 405, "use " + std::string(allowed), RefusalShape::Object);
        res.setHeader("Allow", std::string(allowed));
    }

    // Counted once the answer is ready, before it is sent: a client that reads it and then asks for the
    // metrics finds it counted.
    void countAnswer(const HttpRequest& req, const HttpResponse& res) {
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - req.started).count();
        metrics.countRequest(res.route.empty() ? kTransportRoute : res.route, res.status, seconds);
    }

    // ---- the access log -----------------------------------------------------------------------------------

    // One line per request, written once its answer is sent. Never the body, the query or the headers:
    // forms carry the player's pass, and headers the operator's token.
    void answered(const HttpRequest& req, const HttpResponse& res) {
        if (!config.accessLog) return;
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - req.started).count();
        const std::string client = clientOf(req);
        std::ostringstream line;
        line << utcNow() << ' ' << printable(client, 64);
        if (client != req.remoteAddress) line << " via " << printable(req.remoteAddress, 64);
        line << ' ' << (req.method.empty() ? std::string("-") : printable(req.method, 16)) << ' '
             << (req.path.empty() ? std::string("-") : printable(req.path, 200)) << ' ' << res.status << ' '
             << req.body.size() << "B>" << res.body.size() << "B " << static_cast<long long>(seconds * 1e6)
             << "us id=" << printable(req.requestId, 64) << res.logDetail;
        config.accessLog(line.str());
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
            throw ServerStartError("refusing plain HTTP on the non-loopback address " + config.host +
                                   ": players' passes would cross the network in clear; give --tls-cert and "
                                   "--tls-key");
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

        HttpLimits bounds;
        bounds.maxBodyBytes = config.maxBodyBytes;
        bounds.maxHeaderBytes = config.maxHeaderBytes;
        bounds.maxHeaderCount = config.maxHeaderCount;
        bounds.requestDeadline = config.requestDeadline;
        bounds.idleTimeout = config.idleTimeout;
        HttpHandlers handlers;
        handlers.answer = [this](const HttpRequest& req, HttpResponse& res) { answer(req, res); };
        handlers.refuse = [this](const HttpRequest& req, int status, const std::string& reason,
                                 HttpResponse& res) {
            if (status == 413) metrics.countLimitTrip("body_size");
            if (status == 408) metrics.countLimitTrip("request_deadline");
            res.route = kTransportRoute;
            refuse(res, status, reason, RefusalShape::Object);
            countAnswer(req, res);
        };
        handlers.answered = [this](const HttpRequest& req, const HttpResponse& res) { answered(req, res); };
        handlers.notice = [this](const std::string& line) {
            if (config.accessLog) config.accessLog(utcNow() + " " + line);
        };
        listener = std::make_unique<HttpListener>(bounds, std::move(handlers), config.workerThreads);
        try {
            listener->start(config.host, config.port, config.tlsCert, config.tlsKey);
        } catch (const HttpListenError& e) {
            throw ServerStartError(e.what());
        }
        boundPort = listener->port();
        tls = wantTls;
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

    bool waitUntilReady(std::chrono::milliseconds) const { return listener && listener->running(); }

    void stop() {
        if (stopped) return;
        stopped = true;
        if (listener) listener->stop(kStopGrace);  // requests being answered finish first
        listener.reset();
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
    if (impl_->listener || impl_->stopped) throw ServerStartError("a GameServer starts once");
    try {
        impl_->start();
    } catch (...) {
        impl_->listener.reset();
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
