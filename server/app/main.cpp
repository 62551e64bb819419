// kestrune-server: the game server as a program. Runs until SIGINT or SIGTERM, then finishes the requests
// in progress and exits 0.

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "server/game_server.h"
#include "server/storage/storage.h"

#ifndef KESTRUNE_VERSION
#define KESTRUNE_VERSION "0.0.0"
#endif
#ifndef KESTRUNE_DEFAULT_SETTINGS
#define KESTRUNE_DEFAULT_SETTINGS "server_settings.json"
#endif
#ifndef KESTRUNE_DEFAULT_CATALOGUE
#define KESTRUNE_DEFAULT_CATALOGUE "catalogue.json"
#endif
#ifndef KESTRUNE_DEFAULT_BOOTSTRAP
#define KESTRUNE_DEFAULT_BOOTSTRAP "bootstrap_runs"
#endif

namespace {

using kestrune::server::GameServer;
using kestrune::server::ServerConfig;

// Goes to stdout for --help and to stderr after a usage error. The defaults quoted here are plain
// text; most of the real ones sit in ServerConfig, so a change has to be made in both places.
const char* const kUsage =
    "usage: kestrune-server [options]\n"
    "  --listen HOST:PORT      address to serve (default 127.0.0.1:8750; [::1]:PORT for IPv6; port 0 = any)\n"
    "  --db URL                player database: sqlite:PATH, or postgresql://USER@HOST:PORT/DATABASE for\n"
    "                          several server processes on one database (else KESTRUNE_DB, else\n"
    "                          sqlite:kestrune-server.db); a password in the URL is never printed\n"
    "  --check-db              connect to the database, bring its schema up to date, say so and exit\n"
    "  --settings FILE         settings record: rooms, offers, tuning (default: the shipped one)\n"
    "  --country CODE          country reported to players (default US; must be named in the settings)\n"
    "  --tls-cert FILE         serve HTTPS with this PEM certificate chain (needs --tls-key)\n"
    "  --tls-key FILE          private key of the certificate\n"
    "  --server-key-file FILE  key of the pass hashes (64 hex digits, mode 0600); else KESTRUNE_SERVER_KEY,\n"
    "                          else a key file beside the database, created on first start\n"
    "  --bundle-dir DIR        folder of level bundles served under /bundle/scene/\n"
    "  --catalogue FILE        the game's car catalogue, limit of uploaded car stats (default: the shipped "
    "one)\n"
    "  --bootstrap-dir DIR     run files served from the bot account where no player has a run yet\n"
    "  --run-retention N       newest servable runs kept per room and game version (default 1000)\n"
    "  --max-body BYTES        largest request body accepted (default 1048576)\n"
    "  --threads N             request threads (default 64)\n"
    "  --max-wrong-passes N    wrong passes one address may send for one account per lockout window before\n"
    "                          that address is refused for it (default 10; 0 = no limit)\n"
    "  --pass-lockout SECONDS  length of that window; a lockout lasts one to two of them (default 900)\n"
    "  --max-requests N        game requests per client address per request window (default 1200; 0 = none)\n"
    "  --request-window SECONDS  (default 60)\n"
    "  --max-accounts-per-hour N  new accounts per client address per hour (default 60; 0 = no limit)\n"
    "  --trusted-proxy LIST    load balancers whose X-Forwarded-For names the client: addresses or CIDR\n"
    "                          blocks, comma-separated; may be repeated (default: none)\n"
    "  --request-timeout SECONDS  time a whole request may take to arrive, else 408 (default 30)\n"
    "  --idle-timeout SECONDS  time a keep-alive connection may wait for its next request (default 120)\n"
    "  --metrics-token-file FILE  operator token (first line of FILE; else KESTRUNE_METRICS_TOKEN) that\n"
    "                          opens /metrics to other machines as \"Authorization: Bearer TOKEN\"; without\n"
    "                          it /metrics answers this machine only\n"
    "  --no-access-log         do not log one line per request\n"
    "  --help, --version\n"
    "Plain HTTP is only served on loopback addresses; anything else needs --tls-cert and --tls-key.\n";

// Exit status 2 marks a bad command line; a failed start or database check gives 1. std::exit does
// not unwind main's locals, so every call has to come before the GameServer exists.
[[noreturn]] void usageError(const std::string& message) {
    std::cerr << "kestrune-server: " << message << "\n" << kUsage;
    std::exit(2);
}

// Splits at the last colon, or for a bracketed IPv6 host at the colon right after ']'.
// "[::1]:8750" has its ']' at index 4, so the host is the 3 characters from index 1. On false,
// host may already be overwritten, so the caller must not go on with it.
bool splitListen(const std::string& value, std::string& host, int& port) {
    std::size_t colon;
    if (!value.empty() && value[0] == '[') {
        std::size_t close = value.find(']');
        if (close == std::string::npos || close + 1 >= value.size() || value[close + 1] != ':') return false;
        host = value.substr(1, close - 1);
        colon = close + 1;
    } else {
        colon = value.rfind(':');
        if (colon == std::string::npos) return false;
        host = value.substr(0, colon);
    }
    std::string digits = value.substr(colon + 1);
    // Five digits are at most 99999, so std::stoi below cannot overflow and throw; the last test
    // then refuses 65536 to 99999.
    if (host.empty() || digits.empty() || digits.size() > 5) return false;
    for (char c : digits)
        if (c < '0' || c > '9') return false;
    port = std::stoi(digits);
    return port <= 65535;
}

long parseNumber(const std::string& option, const std::string& value, long min, long max) {
    char* end = nullptr;
    long n = std::strtol(value.c_str(), &end, 10);
    // "12x" is refused because strtol leaves end at the 'x'. An empty string needs its own test,
    // since end then points at the terminating zero as after a full read. A number too big for
    // long comes back as LONG_MAX, above each max that main passes.
    if (value.empty() || *end != '\0' || n < min || n > max)
        usageError(option + " needs a number from " + std::to_string(min) + " to " + std::to_string(max));
    return n;
}

// --check-db: one line, and exit 0 only when the database answers and has this server's schema.
int checkDatabase(const std::string& url) {
    const std::string shown = kestrune::server::redactDatabaseUrl(url);
    try {
        auto storage = kestrune::server::openStorage(url, true);
        const int version = storage->schemaVersion();
        const std::int64_t players = storage->playerCount();
        std::cout << "kestrune-server: database " << shown << " ok: schema version " << version << ", "
                  << players << " players" << std::endl;
        return 0;
    } catch (const std::exception& e) {
        // The text of a database error can quote the connection URL, so the password is cut out of
        // it as well.
        std::cerr << "kestrune-server: database " << shown << " failed its check: "
                  << kestrune::server::redactSecret(e.what(), kestrune::server::databaseUrlPassword(url))
                  << std::endl;
        return 1;
    }
}

// Serves as config.accessLog, which request threads may call at the same time; it holds no lock
// and no shared state. A failed write is dropped, so a closed stderr does not fail a request.
void logLine(const std::string& line) {
    std::string out = line + "\n";
    // One write per line keeps lines from different request threads whole.
    [[maybe_unused]] auto written = ::write(STDERR_FILENO, out.data(), out.size());
}

}  // namespace

// The configuration is complete before anything is opened, and signals are blocked before the
// server creates threads; the main thread then only waits for one. Returns 0 after a requested
// stop, help, version or a passed database check, and 1 when the check or the start fails.
int main(int argc, char** argv) {
    ServerConfig config;
    config.settingsFile = KESTRUNE_DEFAULT_SETTINGS;
    config.catalogueFile = KESTRUNE_DEFAULT_CATALOGUE;
    config.bootstrapDir = KESTRUNE_DEFAULT_BOOTSTRAP;
    config.accessLog = logLine;
    // Read before the options so that --db replaces it; a variable set to the empty text counts as
    // unset.
    if (const char* db = std::getenv("KESTRUNE_DB"); db && *db) config.database = db;
    bool checkDb = false;
    std::string metricsTokenFile;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Moves i onto the value, so the loop's own ++i goes on to the next option and does not
        // read the value as one.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) usageError(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (arg == "--version") {
            std::cout << "kestrune-server " << KESTRUNE_VERSION << "\n";
            return 0;
        } else if (arg == "--listen") {
            std::string v = value();
            if (!splitListen(v, config.host, config.port))
                usageError("--listen needs HOST:PORT, not \"" + v + "\"");
        } else if (arg == "--db") {
            config.database = value();
        } else if (arg == "--check-db") {
            checkDb = true;
        } else if (arg == "--settings") {
            config.settingsFile = value();
        } else if (arg == "--country") {
            config.countryCode = value();
        } else if (arg == "--tls-cert") {
            config.tlsCert = value();
        } else if (arg == "--tls-key") {
            config.tlsKey = value();
        } else if (arg == "--server-key-file") {
            config.serverKeyFile = value();
        } else if (arg == "--bundle-dir") {
            config.bundleDir = value();
        } else if (arg == "--catalogue") {
            config.catalogueFile = value();
        } else if (arg == "--bootstrap-dir") {
            config.bootstrapDir = value();
        } else if (arg == "--run-retention") {
            config.runRetention = parseNumber(arg, value(), 1, 100000000);
        } else if (arg == "--max-body") {
            config.maxBodyBytes = static_cast<std::size_t>(parseNumber(arg, value(), 1024, 1L << 30));
        } else if (arg == "--threads") {
            config.workerThreads = static_cast<int>(parseNumber(arg, value(), 1, 4096));
        } else if (arg == "--max-wrong-passes") {
            config.maxWrongPasses = static_cast<int>(parseNumber(arg, value(), 0, 1000000));
        } else if (arg == "--pass-lockout") {
            config.passLockoutSeconds = parseNumber(arg, value(), 1, 7 * 24 * 3600);
        } else if (arg == "--max-requests") {
            config.maxRequests = static_cast<int>(parseNumber(arg, value(), 0, 1000000000));
        } else if (arg == "--request-window") {
            config.requestWindowSeconds = parseNumber(arg, value(), 1, 24 * 3600);
        } else if (arg == "--max-accounts-per-hour") {
            config.maxAccountsPerHour = static_cast<int>(parseNumber(arg, value(), 0, 1000000000));
        } else if (arg == "--trusted-proxy") {
            std::string list = value();
            std::size_t start = 0;
            // The <= allows a last round at start == size, where a trailing comma shows up as an
            // empty entry: "a," has size 2, gives "a" with start 2, then "", which is refused.
            // "a,b" ends with start at 4, past its size 3.
            while (start <= list.size()) {
                std::size_t comma = list.find(',', start);
                if (comma == std::string::npos) comma = list.size();
                std::string entry = list.substr(start, comma - start);
                if (entry.empty()) usageError("--trusted-proxy has an empty entry in \"" + list + "\"");
                config.trustedProxies.push_back(entry);
                start = comma + 1;
            }
        } else if (arg == "--request-timeout") {
            config.requestDeadline = std::chrono::seconds(parseNumber(arg, value(), 1, 3600));
        } else if (arg == "--idle-timeout") {
            config.idleTimeout = std::chrono::seconds(parseNumber(arg, value(), 1, 24 * 3600));
        } else if (arg == "--metrics-token-file") {
            metricsTokenFile = value();
        } else if (arg == "--no-access-log") {
            // GameServer tests this function before it calls it, so null also turns off its
            // notices and storage fault lines, not only the request lines.
            config.accessLog = nullptr;
        } else {
            usageError("unknown option " + arg);
        }
    }
    // Decided after the loop so that a --db given after --check-db still counts, and before any
    // key or token is read, as the check needs neither.
    if (checkDb) return checkDatabase(config.database);
    // A key file named by option wins over the environment. With neither, GameServer::start falls
    // back to the default key file for the database.
    if (config.serverKeyFile.empty()) {
        if (const char* key = std::getenv("KESTRUNE_SERVER_KEY")) config.serverKey = key;
    }
    // The token is a secret: taken from a file or the environment, never from the command line that any
    // user of the machine can list.
    if (!metricsTokenFile.empty()) {
        std::ifstream file(metricsTokenFile);
        if (!file || !std::getline(file, config.metricsToken))
            usageError("cannot read the metrics token from " + metricsTokenFile);
    } else if (const char* token = std::getenv("KESTRUNE_METRICS_TOKEN")) {
        config.metricsToken = token;
    }
    // getline leaves the '\r' of a file with CRLF line ends, which would make every comparison
    // with a presented token fail. Trimming comes before the length test so that padding does not
    // count.
    while (!config.metricsToken.empty() &&
           (config.metricsToken.back() == '\r' || config.metricsToken.back() == ' '))
        config.metricsToken.pop_back();
    // With no file named, an empty token is accepted and means that no token opens /metrics. Once
    // a file is named, an empty first line stops the start instead of quietly leaving the token
    // off.
    if ((!metricsTokenFile.empty() || !config.metricsToken.empty()) && config.metricsToken.size() < 16)
        usageError("the metrics token is shorter than 16 characters: it would be easy to guess");

    // Signals are taken by sigwait below; every thread the server starts inherits the blocked mask, so
    // none of them is interrupted in the middle of a request.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Has to run before the server starts any thread. From here a SIGINT or SIGTERM stays pending,
    // so one that arrives during the start is picked up by sigwait instead of ending the process
    // half started.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // A client that hangs up during a reply then makes the write fail with an error; the default
    // action would end the whole process.
    signal(SIGPIPE, SIG_IGN);

    // The constructor only stores the configuration; start opens the storage and the listener. On
    // the early returns below, the destructor calls stop.
    GameServer server(config);
    try {
        server.start();
    } catch (const std::exception& e) {
        std::cerr << "kestrune-server: " << e.what() << "\n";
        return 1;
    }
    if (!server.waitUntilReady()) {
        std::cerr << "kestrune-server: the server did not start accepting connections\n";
        return 1;
    }
    // Printed after the start because with port 0 the number is known only once the listener is
    // bound; std::endl flushes it to a waiting reader.
    std::cout << "kestrune-server listening on " << server.baseUrl() << std::endl;

    int received = 0;
    sigwait(&signals, &received);
    std::cout << "kestrune-server: " << (received == SIGINT ? "SIGINT" : "SIGTERM") << ", shutting down"
              << std::endl;
    // Gives requests in progress up to ten seconds and closes the storage before the last line is
    // printed. The destructor's second stop returns at once.
    server.stop();
    std::cout << "kestrune-server: stopped" << std::endl;
    return 0;
}
