// Settings sync throughput of the game server on loopback, against its trivial /hello route measured in
// the same run: with keep-alive and with a new connection per request, on all cores and pinned to two.
// Then matchmaking: find game and save game (a realistic 3 km run, checked and stored) mixed with syncs.
// Prints requests per second, the sync/hello ratio and latency percentiles. Request counts are fixed and
// every phase also ends at a deadline, so a run is bounded either way.

#include <httplib.h>
#include <libpq-fe.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "multiplayer/car_position_data.h"
#include "multiplayer/ingame_data.h"
#include "platform/json/base64.h"
#include "server/game_server.h"
#include "server/storage/storage.h"
#include "server_hold.h"
#include "server_load.h"
#include "tests/support/child_program.h"

#ifndef KESTRUNE_SERVER_SETTINGS
#error "KESTRUNE_SERVER_SETTINGS must name the settings file"
#endif

namespace {

using namespace kestrune::bench;
using Clock = std::chrono::steady_clock;
using kestrune::server::GameServer;
using kestrune::server::ServerConfig;

constexpr int kClients = 32;
constexpr int kKeepAliveRequests = 64000;  // per route and phase
constexpr int kFreshConnectionRequests = 8000;
constexpr int kRounds = 4;
constexpr auto kPhaseDeadline = std::chrono::seconds(10);  // per round

// CPU time of the whole process, or of the calling thread.
double cpuSeconds(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

struct Result {
    int failed = 0;
    double seconds = 0;
    double serverCpuSeconds = 0;  // the process's CPU time less the clients' own
    std::vector<float> latenciesMs;
    double rate() const { return seconds > 0 ? latenciesMs.size() / seconds : 0; }
    double perServerCpuSecond() const {
        return serverCpuSeconds > 0 ? latenciesMs.size() / serverCpuSeconds : 0;
    }
    double percentile(double p) const {
        if (latenciesMs.empty()) return 0;
        std::vector<float> sorted = latenciesMs;
        std::sort(sorted.begin(), sorted.end());
        return sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(sorted.size() * p))];
    }
    void add(const Result& other) {
        failed += other.failed;
        seconds += other.seconds;
        serverCpuSeconds += other.serverCpuSeconds;
        latenciesMs.insert(latenciesMs.end(), other.latenciesMs.begin(), other.latenciesMs.end());
    }
};

enum class Route { Hello, Sync };

void noLinger(socket_t sock) {
    // Each fresh connection would otherwise sit in TIME_WAIT and a run could use up the local ports.
    linger l{1, 0};
    setsockopt(sock, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    int one = 1;
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

Result run(int port, Route route, bool keepAlive, int requests, const std::vector<Player>& players) {
    std::vector<std::vector<float>> latencies(kClients);
    std::vector<double> clientCpu(kClients);
    std::atomic<int> failed{0};
    auto deadline = Clock::now() + kPhaseDeadline;
    auto start = Clock::now();
    const double processCpuAtStart = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    std::vector<std::thread> threads;
    for (int t = 0; t < kClients; ++t) {
        threads.emplace_back([&, t] {
            struct OwnCpu {
                double& into;
                double start = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
                ~OwnCpu() { into = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - start; }
            } ownCpu{clientCpu[t]};
            const std::string body = syncBody(players[t]);
            int mine = requests / kClients;
            latencies[t].reserve(mine);
            httplib::Client kept("127.0.0.1", port);
            kept.set_keep_alive(true);
            kept.set_tcp_nodelay(true);
            for (int i = 0; i < mine && Clock::now() < deadline; ++i) {
                auto begin = Clock::now();
                auto send = [&](httplib::Client& c) {
                    return route == Route::Hello
                               ? c.Get("/hello")
                               : c.Post("/cmd/sync_v3", body, "application/x-www-form-urlencoded");
                };
                bool ok;
                if (keepAlive) {
                    auto res = send(kept);
                    ok = res && res->status == 200;
                } else {
                    httplib::Client fresh("127.0.0.1", port);
                    fresh.set_socket_options(noLinger);
                    auto res = send(fresh);
                    ok = res && res->status == 200;
                }
                auto end = Clock::now();
                if (!ok) {
                    ++failed;
                    continue;
                }
                latencies[t].push_back(std::chrono::duration<float, std::milli>(end - begin).count());
            }
        });
    }
    for (auto& th : threads) th.join();
    Result r;
    r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    r.serverCpuSeconds = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - processCpuAtStart;
    for (double c : clientCpu) r.serverCpuSeconds -= c;
    for (auto& l : latencies) r.latenciesMs.insert(r.latenciesMs.end(), l.begin(), l.end());
    r.failed = failed;
    return r;
}

// One player per client thread; client t talks to ports[t % ports.size()], and so does its player's creation.
std::vector<Player> createPlayers(const std::vector<int>& ports, int count = kClients) {
    std::vector<Player> players;
    for (int i = 0; i < count; ++i) {
        httplib::Client c("127.0.0.1", ports[i % ports.size()]);
        auto res = c.Post("/cmd/sync_v3", syncBody({0, ""}), "application/x-www-form-urlencoded");
        if (!res || res->status != 200) {
            std::fprintf(stderr, "server_bench: cannot create a player\n");
            std::exit(1);
        }
        auto reply = nlohmann::json::parse(res->body);
        players.push_back({reply["userID"].get<long long>(), reply["pass"].get<std::string>()});
    }
    return players;
}

ServerConfig benchConfig(const std::filesystem::path& database) {
    ServerConfig config;
    config.host = "127.0.0.1";
    config.port = 0;
    config.database = "sqlite:" + database.string();
    config.settingsFile = KESTRUNE_SERVER_SETTINGS;
    config.workerThreads = kClients + 16;
    // Every client here is one loopback address: the limits count as in a deployment but never trip.
    config.maxRequests = 1'000'000'000;
    config.maxAccountsPerHour = 1'000'000'000;
    return config;
}

void startOrExit(GameServer& server) {
    server.start();
    if (!server.waitUntilReady()) {
        std::fprintf(stderr, "server_bench: the server did not start\n");
        std::exit(1);
    }
}

// ---- matchmaking ----

constexpr int kMatchCycles = 1500;  // per round: find game, save game, and a sync every other cycle
constexpr long long kRetention = 200;
struct MatchResult {
    Result find, save, sync;
};

MatchResult runMatches(const std::vector<int>& ports, const std::vector<Player>& players, bool withMatches,
                       int cycles) {
    static const auto run = realisticRun();
    // The same run every time: encoded once, so the clients' own work takes less of the cores the server
    // is measured on.
    static const std::string carForm = formEncode(kFullGolf);
    static const std::string runForm =
        "&car_positions=" + formEncode(run.first) + "&ingame_data=" + formEncode(run.second);
    const int clients = static_cast<int>(players.size());  // one client thread per player
    std::vector<MatchResult> perClient(players.size());
    std::atomic<int> failed{0};
    auto deadline = Clock::now() + kPhaseDeadline;
    auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < clients; ++t) {
        threads.emplace_back([&, t] {
            const Player& p = players[t];
            const std::string sync = syncBody(p);
            const std::string credentials = "user_id=" + std::to_string(p.id) + "&pass=" + p.pass;
            httplib::Client c("127.0.0.1", ports[t % ports.size()]);
            c.set_keep_alive(true);
            c.set_tcp_nodelay(true);
            auto timed = [&](Result& into, const char* path, const std::string& body) -> httplib::Result {
                auto begin = Clock::now();
                auto res = c.Post(path, body, "application/x-www-form-urlencoded");
                if (!res || res->status != 200) {
                    ++into.failed;
                    return res;
                }
                into.latenciesMs.push_back(
                    std::chrono::duration<float, std::milli>(Clock::now() - begin).count());
                return res;
            };
            MatchResult& mine = perClient[t];
            for (int i = 0; i < cycles / clients && Clock::now() < deadline; ++i) {
                if (!withMatches || i % 2 == 0) timed(mine.sync, "/cmd/sync_v3", sync);
                if (!withMatches) continue;
                auto found =
                    timed(mine.find, "/cmd/findgame_ios", credentials + "&room_id=3&car_data=" + carForm);
                if (!found || found->status != 200) continue;
                // Only the head of the reply: the client's parse of the whole run is not the server's cost.
                auto game =
                    nlohmann::json::parse(found->body.substr(0, found->body.find(",\"Opponent\"")) + "}");
                const std::string save =
                    credentials + "&version=72&game_id=" + std::to_string(game["GameID"].get<long long>()) +
                    "&room_id=3&seed=" + seedOf(found->body) +
                    "&is_P1=" + (game["IsPlayer1"].get<bool>() ? "1" : "0") +
                    "&did_win=0&did_finish=1&car_data=" + carForm + runForm;
                timed(mine.save, "/cmd/savegame2", save);
            }
        });
    }
    for (auto& th : threads) th.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    MatchResult total;
    for (auto& m : perClient) {
        total.find.add(m.find);
        total.save.add(m.save);
        total.sync.add(m.sync);
    }
    total.find.seconds = total.save.seconds = total.sync.seconds = seconds;
    (void)failed;
    return total;
}

struct MatchPhase {
    const char* cores;
    Result syncAlone;  // syncs only, the baseline of the same run
    MatchResult mixed;
};

void runMatchPhase(const char* cores, const std::filesystem::path& dir, std::vector<MatchPhase>& phases) {
    ServerConfig config = benchConfig(dir / (std::string(cores) + "-match.sqlite"));
    config.catalogueFile = KESTRUNE_SERVER_CATALOGUE;
    config.runRetention = kRetention;
    config.bootstrapDir =
        (std::filesystem::path(KESTRUNE_SERVER_SETTINGS).parent_path() / "bootstrap_runs").string();
    config.workerThreads = kClients + 16;
    GameServer server(config);
    server.start();
    if (!server.waitUntilReady()) {
        std::fprintf(stderr, "server_bench: the server did not start\n");
        std::exit(1);
    }
    const std::vector<int> ports{server.port()};
    auto players = createPlayers(ports);
    MatchPhase phase{cores, {}, {}};
    // The first round of saves fills the room, so later finds are served players' runs.
    runMatches(ports, players, true, kClients * 4);
    for (int round = 0; round < kRounds; ++round) {
        MatchResult alone = runMatches(ports, players, false, kMatchCycles);
        phase.syncAlone.add(alone.sync);
        MatchResult mixed = runMatches(ports, players, true, kMatchCycles);
        phase.mixed.find.add(mixed.find);
        phase.mixed.save.add(mixed.save);
        phase.mixed.sync.add(mixed.sync);
    }
    phases.push_back(phase);
}

void printMatchPhases(const std::vector<MatchPhase>& phases) {
    std::printf("matchmaking (keep-alive; a 3 km run per save; %lld runs kept per room and version)\n",
                kRetention);
    std::printf("%-5s | %10s | %8s %8s | %8s %8s | %8s %8s | %6s | %s\n", "cores", "sync alone/s", "find/s",
                "p99 ms", "save/s", "p99 ms", "sync/s", "p99 ms", "ratio", "failed");
    for (const auto& p : phases) {
        const double ratio = p.syncAlone.rate() > 0 ? p.mixed.save.rate() / p.syncAlone.rate() : 0;
        std::printf("%-5s | %10.0f | %8.0f %8.2f | %8.0f %8.2f | %8.0f %8.2f | %6.2f | %d\n", p.cores,
                    p.syncAlone.rate(), p.mixed.find.rate(), p.mixed.find.percentile(0.99),
                    p.mixed.save.rate(), p.mixed.save.percentile(0.99), p.mixed.sync.rate(),
                    p.mixed.sync.percentile(0.99), ratio,
                    p.mixed.find.failed + p.mixed.save.failed + p.mixed.sync.failed);
    }
    std::printf("goals: saves >= 0.25x syncs alone; p99 of every route < 25 ms\n");
    for (const auto& p : phases) {
        const double ratio = p.syncAlone.rate() > 0 ? p.mixed.save.rate() / p.syncAlone.rate() : 0;
        const double worst = std::max(
            {p.mixed.find.percentile(0.99), p.mixed.save.percentile(0.99), p.mixed.sync.percentile(0.99)});
        std::printf("  %s cores: ratio %.2f %s, worst p99 %.2f ms %s\n", p.cores, ratio,
                    ratio >= 0.25 ? "met" : "MISSED", worst, worst < 25 ? "met" : "MISSED");
    }
}

struct Phase {
    const char* cores;
    bool keepAlive;
    Result hello, sync;
};

void runPhases(const char* cores, const std::filesystem::path& dir, std::vector<Phase>& phases) {
    GameServer server(benchConfig(dir / (std::string(cores) + ".sqlite")));
    startOrExit(server);
    auto players = createPlayers({server.port()});
    for (bool keepAlive : {true, false}) {
        int n = keepAlive ? kKeepAliveRequests : kFreshConnectionRequests;
        Phase p{cores, keepAlive, {}, {}};
        run(server.port(), Route::Hello, keepAlive, n / 8, players);  // warm-up
        // Alternating rounds, so a change in the machine's load during the run weighs on both routes alike.
        for (int round = 0; round < kRounds; ++round) {
            p.hello.add(run(server.port(), Route::Hello, keepAlive, n / kRounds, players));
            p.sync.add(run(server.port(), Route::Sync, keepAlive, n / kRounds, players));
        }
        phases.push_back(p);
    }
}

bool pinToTwoCores(int& first, int& second) {
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (sched_getaffinity(0, sizeof mask, &mask) != 0) return false;
    std::vector<int> cpus;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &mask)) cpus.push_back(c);
    if (cpus.size() < 2) return false;
    first = cpus[0];
    second = cpus[1];
    cpu_set_t two;
    CPU_ZERO(&two);
    CPU_SET(first, &two);
    CPU_SET(second, &two);
    // Threads inherit the mask of the thread that creates them: server and clients started after this all
    // run on the two cores.
    return sched_setaffinity(0, sizeof two, &two) == 0;
}

// ---- several server processes on one PostgreSQL ----
//
// The same mixed load (syncs, find games, saves) against one kestrune-server process and against four,
// all on one PostgreSQL database; client t talks to process t % N, as a load balancer would spread them.
// Both sets run side by side on a scratch database of their own and take turns, so a change in the
// machine's load weighs on both alike.

constexpr int kScalingCycles = 6000;  // per round and set
constexpr int kScalingRounds = 3;
// Enough clients to keep four processes busy: the load is closed-loop, so too few would measure the
// clients' wait, not the servers.
constexpr int kScalingClients = 128;

// CPU seconds a process has used (user and system) from /proc/PID/stat, and its command name; 0 once gone.
double processCpuSeconds(const std::string& pid, std::string* command = nullptr) {
    std::ifstream in("/proc/" + pid + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) return 0;
    if (command) *command = stat.substr(open + 1, close - open - 1);
    // Fields after the command name (which may hold spaces): state is the 3rd, utime and stime the 14th
    // and 15th.
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i >= 14) ticks += std::stod(field);
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A kestrune-server program with its output read until it says where it listens.
class ServerProgram {
  public:
    explicit ServerProgram(std::vector<std::string> args) {
        auto child = ks::testing_support::startChildProgram(KESTRUNE_SERVER_PROGRAM, std::move(args));
        pid_ = child.pid;
        output_ = child.output;
    }
    ~ServerProgram() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        close(output_);
    }
    ServerProgram(const ServerProgram&) = delete;
    ServerProgram& operator=(const ServerProgram&) = delete;

    /// The port it listens on, or 0 when it did not start within 20 s (its output then says why).
    int port() {
        const std::string prefix = "listening on http://127.0.0.1:";
        auto deadline = Clock::now() + std::chrono::seconds(20);
        while (Clock::now() < deadline) {
            std::size_t at = text_.find(prefix);
            if (at != std::string::npos && text_.find('\n', at) != std::string::npos)
                return std::atoi(text_.c_str() + at + prefix.size());
            pollfd p{output_, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char buffer[1024];
            ssize_t n = read(output_, buffer, sizeof buffer);
            if (n <= 0) break;
            text_.append(buffer, static_cast<std::size_t>(n));
        }
        return 0;
    }
    const std::string& output() const { return text_; }
    /// CPU seconds the program has used so far (user and system).
    double cpuSeconds() const { return processCpuSeconds(std::to_string(pid_)); }
    pid_t pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
    int output_ = -1;
    std::string text_;
};

// The URL with its database (the path) replaced by `name`.
std::string withDatabase(const std::string& url, const std::string& name) {
    const std::size_t authority = url.find("://") + 3;
    const std::size_t path = url.find('/', authority);
    const std::size_t query = url.find('?', authority);
    const std::string tail = query == std::string::npos ? "" : url.substr(query);
    const std::size_t end = path != std::string::npos && (query == std::string::npos || path < query)
                                ? path
                                : (query == std::string::npos ? url.size() : query);
    return url.substr(0, end) + "/" + name + tail;
}

bool runSql(const std::string& url, const std::string& sql) {
    PGconn* c = PQconnectdb(url.c_str());
    bool ok = PQstatus(c) == CONNECTION_OK;
    if (ok) {
        PGresult* r = PQexec(c, sql.c_str());
        ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        if (!ok) std::fprintf(stderr, "server_bench: %s\n", PQresultErrorMessage(r));
        PQclear(r);
    } else {
        std::fprintf(stderr, "server_bench: cannot connect to %s: %s\n",
                     kestrune::server::redactDatabaseUrl(url).c_str(), PQerrorMessage(c));
    }
    PQfinish(c);
    return ok;
}

// The database processes serving the scratch database: the servers' pooled connections, all open after
// the first round.
std::vector<std::string> backendPids(const std::string& url, const std::string& database) {
    std::vector<std::string> pids;
    PGconn* c = PQconnectdb(url.c_str());
    const char* values[] = {database.c_str()};
    PGresult* r = PQexecParams(c, "SELECT pid FROM pg_stat_activity WHERE datname = $1", 1, nullptr, values,
                               nullptr, nullptr, 0);
    if (PQresultStatus(r) == PGRES_TUPLES_OK)
        for (int i = 0; i < PQntuples(r); ++i) pids.push_back(PQgetvalue(r, i, 0));
    PQclear(r);
    PQfinish(c);
    return pids;
}

double cpuSecondsOf(const std::vector<std::string>& pids) {
    double sum = 0;
    for (const auto& pid : pids) sum += processCpuSeconds(pid);
    return sum;
}

unsigned usableCores() {
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (sched_getaffinity(0, sizeof mask, &mask) != 0) return std::thread::hardware_concurrency();
    return static_cast<unsigned>(CPU_COUNT(&mask));
}

struct ScalingSet {
    int processes = 0;
    std::vector<std::unique_ptr<ServerProgram>> programs;
    std::vector<int> ports;
    std::vector<Player> players;
    MatchResult total;
    double seconds = 0;
    double serverCpu = 0;    // CPU seconds its processes used during its rounds
    double databaseCpu = 0;  // and the database's, over the same rounds
    double requests() const {
        return static_cast<double>(total.find.latenciesMs.size() + total.save.latenciesMs.size() +
                                   total.sync.latenciesMs.size());
    }
    double rate() const { return seconds > 0 ? requests() / seconds : 0; }
    double cpu() const {
        double sum = 0;
        for (const auto& p : programs) sum += p->cpuSeconds();
        return sum;
    }
    int failed() const { return total.find.failed + total.save.failed + total.sync.failed; }
};

int runPostgresScaling(const std::string& url, const std::filesystem::path& dir) {
    const std::string scratch = "kestrune_bench_" + std::to_string(getpid());
    if (!runSql(url, "CREATE DATABASE " + scratch)) {
        std::fprintf(stderr,
                     "server_bench: cannot create the scratch database %s (the user needs CREATEDB)\n",
                     scratch.c_str());
        return 1;
    }
    const std::string benchUrl = withDatabase(url, scratch);
    const std::string keyFile = (dir / "server.key").string();
    {
        unsigned char key[32];
        std::random_device random;
        for (auto& b : key) b = static_cast<unsigned char>(random());
        FILE* f = std::fopen(keyFile.c_str(), "w");
        for (unsigned char b : key) std::fprintf(f, "%02x", b);
        std::fclose(f);
        chmod(keyFile.c_str(), 0600);
    }
    const std::string assets = std::filesystem::path(KESTRUNE_SERVER_SETTINGS).parent_path().string();
    // The URL reaches the servers through their environment, so its password shows in no process list.
    setenv("KESTRUNE_DB", benchUrl.c_str(), 1);
    // The limits count as in a deployment but never trip on the bench's one address.
    auto args = [&] {
        return std::vector<std::string>{"--listen",
                                        "127.0.0.1:0",
                                        "--server-key-file",
                                        keyFile,
                                        "--settings",
                                        KESTRUNE_SERVER_SETTINGS,
                                        "--catalogue",
                                        KESTRUNE_SERVER_CATALOGUE,
                                        "--bootstrap-dir",
                                        assets + "/bootstrap_runs",
                                        "--run-retention",
                                        std::to_string(kRetention),
                                        "--max-requests",
                                        "1000000000",
                                        "--max-accounts-per-hour",
                                        "1000000000",
                                        "--threads",
                                        std::to_string(kScalingClients + 16),
                                        "--no-access-log"};
    };
    ScalingSet sets[2];
    sets[0].processes = 1;
    sets[1].processes = 4;
    int status = 0;
    for (auto& set : sets) {
        for (int i = 0; i < set.processes && status == 0; ++i) {
            set.programs.push_back(std::make_unique<ServerProgram>(args()));
            const int port = set.programs.back()->port();
            if (port == 0) {
                std::fprintf(stderr, "server_bench: a server did not start:\n%s\n",
                             set.programs.back()->output().c_str());
                status = 1;
            }
            set.ports.push_back(port);
        }
    }
    if (status == 0) {
        for (auto& set : sets) {
            set.players = createPlayers(set.ports, kScalingClients);
            runMatches(set.ports, set.players, true, kScalingClients * 4);  // fills the room with runs
        }
        for (int round = 0; round < kScalingRounds; ++round) {
            for (auto& set : sets) {
                auto start = Clock::now();
                const auto backends = backendPids(url, scratch);
                const double cpuBefore = set.cpu(), databaseBefore = cpuSecondsOf(backends);
                MatchResult r = runMatches(set.ports, set.players, true, kScalingCycles);
                set.seconds += std::chrono::duration<double>(Clock::now() - start).count();
                set.serverCpu += set.cpu() - cpuBefore;
                set.databaseCpu += cpuSecondsOf(backends) - databaseBefore;
                set.total.find.add(r.find);
                set.total.save.add(r.save);
                set.total.sync.add(r.sync);
            }
        }
        const unsigned cores = usableCores();
        std::printf(
            "PostgreSQL (%s): %d client threads, %u cores used by clients, servers and the database\n",
            kestrune::server::redactDatabaseUrl(url).c_str(), kScalingClients, cores);
        std::printf("%-9s | %10s | %8s %8s | %8s %8s | %8s %8s | %12s | %9s | %s\n", "processes",
                    "requests/s", "find/s", "p99 ms", "save/s", "p99 ms", "sync/s", "p99 ms", "server us/req",
                    "db us/req", "failed");
        for (auto& set : sets) {
            // Route rates over the set's own measured time, not the sum of per-round times.
            for (Result* r : {&set.total.find, &set.total.save, &set.total.sync}) r->seconds = set.seconds;
            // Server CPU per request shows whether more processes cost more per request (contention in
            // the database), which a busy machine's requests per second cannot tell apart from its load.
            const double perRequest = set.requests() > 0 ? 1e6 / set.requests() : 0;
            std::printf("%-9d | %10.0f | %8.0f %8.2f | %8.0f %8.2f | %8.0f %8.2f | %12.0f | %9.0f | %d\n",
                        set.processes, set.rate(), set.total.find.rate(), set.total.find.percentile(0.99),
                        set.total.save.rate(), set.total.save.percentile(0.99), set.total.sync.rate(),
                        set.total.sync.percentile(0.99), set.serverCpu * perRequest,
                        set.databaseCpu * perRequest, set.failed());
        }
        const double ratio = sets[0].rate() > 0 ? sets[1].rate() / sets[0].rate() : 0;
        std::printf("goal: 4 processes >= 3x one on 8 or more cores; ratio %.2f ", ratio);
        if (cores < 8)
            std::printf("(not measurable on %u cores)\n", cores);
        else
            std::printf("%s\n", ratio >= 3 ? "met" : "MISSED");
    }
    for (auto& set : sets) set.programs.clear();  // the servers let go of their connections first
    runSql(url, "DROP DATABASE IF EXISTS " + scratch + " WITH (FORCE)");
    return status;
}

}  // namespace

// The HTTP side's figures against a kestrune-server program of this build on a scratch database.
int runHoldAgainstOwnServer(const std::filesystem::path& dir) {
    ServerProgram program({"--listen", "127.0.0.1:0", "--db", "sqlite:" + (dir / "hold.sqlite").string(),
                           "--settings", KESTRUNE_SERVER_SETTINGS, "--catalogue", KESTRUNE_SERVER_CATALOGUE,
                           "--no-access-log"});
    const int port = program.port();
    if (port == 0) {
        std::fprintf(stderr, "server_bench: kestrune-server did not start:\n%s\n", program.output().c_str());
        return 1;
    }
    return kestrune::bench::runHoldFigures(port, program.pid());
}

int main(int argc, char** argv) {
    std::string postgresUrl;
    // --only sync or --only match runs that half alone (profiling one of them).
    bool syncs = true, matches = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--db" && i + 1 < argc) {
            postgresUrl = argv[++i];
        } else if (arg == "--hold-against" && i + 2 < argc) {
            // Only the HTTP side's figures, against a server already running (another build's, say).
            const int port = std::atoi(argv[++i]);
            const pid_t pid = static_cast<pid_t>(std::atoi(argv[++i]));
            return kestrune::bench::runHoldFigures(port, pid);
        } else if (arg == "--hold") {
            std::string scratch =
                (std::filesystem::temp_directory_path() / "kestrune-server-bench-XXXXXX").string();
            if (!mkdtemp(scratch.data())) return 1;
            const int status = runHoldAgainstOwnServer(scratch);
            std::filesystem::remove_all(scratch);
            return status;
        } else if (arg == "--only" && i + 1 < argc &&
                   (argv[i + 1] == std::string("sync") || argv[i + 1] == std::string("match"))) {
            syncs = argv[++i] == std::string("sync");
            matches = !syncs;
        } else {
            std::fprintf(stderr,
                         "usage: server_bench [--db postgresql://USER:PASS@HOST:PORT/DATABASE] "
                         "[--only sync|match]\n"
                         "       server_bench --hold                  only the HTTP side's figures\n"
                         "       server_bench --hold-against PORT PID  the same against a running server\n");
            return 2;
        }
    }
    if (!postgresUrl.empty() && postgresUrl.rfind("postgres", 0) != 0) {
        std::fprintf(stderr, "server_bench: --db takes a postgresql:// URL; the SQLite figures always run\n");
        return 2;
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrune-server-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return 1;
    std::filesystem::path dir = pattern;

    cpu_set_t allCores;  // the two-core phases pin the process; the PostgreSQL one runs on every core again
    CPU_ZERO(&allCores);
    sched_getaffinity(0, sizeof allCores, &allCores);
    std::vector<Phase> phases;
    std::vector<MatchPhase> matchPhases;
    unsigned cores = std::thread::hardware_concurrency();
    if (syncs) runPhases("all", dir, phases);
    if (matches) runMatchPhase("all", dir, matchPhases);
    int a = -1, b = -1;
    bool pinned = pinToTwoCores(a, b);
    if (pinned) {
        if (syncs) runPhases("two", dir, phases);
        if (matches) runMatchPhase("two", dir, matchPhases);
    }
    std::filesystem::remove_all(dir);

    std::printf("server_bench: %d client threads on loopback, %u cores%s\n", kClients, cores,
                pinned ? "" : " (could not pin to two)");
    std::printf("%-5s %-10s | %10s %8s %8s | %10s %8s %8s | %6s | %s\n", "cores", "connection", "hello/s",
                "p50 ms", "p99 ms", "sync/s", "p50 ms", "p99 ms", "ratio", "failed");
    for (const auto& p : phases) {
        std::printf("%-5s %-10s | %10.0f %8.2f %8.2f | %10.0f %8.2f %8.2f | %6.2f | %d\n", p.cores,
                    p.keepAlive ? "keep-alive" : "new each", p.hello.rate(), p.hello.percentile(0.5),
                    p.hello.percentile(0.99), p.sync.rate(), p.sync.percentile(0.5), p.sync.percentile(0.99),
                    p.hello.rate() > 0 ? p.sync.rate() / p.hello.rate() : 0.0,
                    p.hello.failed + p.sync.failed);
    }
    std::printf(
        "goals: sync >= 0.5x hello with keep-alive, on all cores and on two; >= 10000 syncs/s on two cores; "
        "sync p99 < 25 ms\n");
    for (const auto& p : phases) {
        if (!p.keepAlive) continue;
        double ratio = p.hello.rate() > 0 ? p.sync.rate() / p.hello.rate() : 0;
        double p99 = p.sync.percentile(0.99);
        std::printf("  %s cores: ratio %.2f %s, p99 %.2f ms %s", p.cores, ratio,
                    ratio >= 0.5 ? "met" : "MISSED", p99, p99 < 25 ? "met" : "MISSED");
        if (std::string(p.cores) == "two")
            std::printf(", %.0f syncs/s %s", p.sync.rate(), p.sync.rate() >= 10000 ? "met" : "MISSED");
        const double perCpu = p.sync.perServerCpuSecond();
        std::printf(", %.0f syncs per second of server CPU (goal >= 20000) %s\n", perCpu,
                    perCpu >= 20000 ? "met" : "MISSED");
    }
    printMatchPhases(matchPhases);
    sched_setaffinity(0, sizeof allCores, &allCores);
    {
        std::string scratch =
            (std::filesystem::temp_directory_path() / "kestrune-server-bench-XXXXXX").string();
        if (!mkdtemp(scratch.data())) return 1;
        runHoldAgainstOwnServer(scratch);
        std::filesystem::remove_all(scratch);
    }
    if (!postgresUrl.empty()) {
        std::string scratch =
            (std::filesystem::temp_directory_path() / "kestrune-server-bench-XXXXXX").string();
        if (!mkdtemp(scratch.data())) return 1;
        sched_setaffinity(0, sizeof allCores, &allCores);
        const int status = runPostgresScaling(postgresUrl, scratch);
        std::filesystem::remove_all(scratch);
        return status;
    }
    return 0;
}
