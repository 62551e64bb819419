// Settings sync throughput of the game server on loopback, against its trivial /hello route measured in
// the same run: with keep-alive and with a new connection per request, on all cores and pinned to two.
// Prints requests per second, the sync/hello ratio and latency percentiles. Request counts are fixed and
// every phase also ends at a deadline, so a run is bounded either way.

#include <httplib.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "server/game_server.h"

#ifndef KESTRUNE_SERVER_SETTINGS
#error "KESTRUNE_SERVER_SETTINGS must name the settings file"
#endif

namespace {

using Clock = std::chrono::steady_clock;
using kestrune::server::GameServer;
using kestrune::server::ServerConfig;

constexpr int kClients = 32;
constexpr int kKeepAliveRequests = 64000;  // per route and phase
constexpr int kFreshConnectionRequests = 8000;
constexpr int kRounds = 4;
constexpr auto kPhaseDeadline = std::chrono::seconds(10);  // per round

struct Player {
    long long id;
    std::string pass;
};

std::string syncBody(const Player& p) {
    // The sync form a player with a few cars sends, 20 fields as the game orders them.
    return "user_id=" + std::to_string(p.id) + "&pass=" + p.pass +
           "&uuid=5f0c6a2e-7d4b-4c1e-9a8f-2b3c4d5e6f70&os=android&gpgs_id=g0812345&sync_type=ALL&name="
           "Player48213"
           "&wins=3&token=fcm%3AAPA91bH-x_y&launchcount=7&coins=12500&offer_app_completed=&tickets=4"
           "&cars%5B%5D=golf_r4&cars%5B%5D=pickup_v8&cars%5B%5D=rally_gt&minigame_spin_count=2&advertising_"
           "id="
           "&referrer=&language=en&version=72&quality=1";
}

struct Result {
    int failed = 0;
    double seconds = 0;
    std::vector<float> latenciesMs;
    double rate() const { return seconds > 0 ? latenciesMs.size() / seconds : 0; }
    double percentile(double p) const {
        if (latenciesMs.empty()) return 0;
        std::vector<float> sorted = latenciesMs;
        std::sort(sorted.begin(), sorted.end());
        return sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(sorted.size() * p))];
    }
    void add(const Result& other) {
        failed += other.failed;
        seconds += other.seconds;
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
    std::atomic<int> failed{0};
    auto deadline = Clock::now() + kPhaseDeadline;
    auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < kClients; ++t) {
        threads.emplace_back([&, t] {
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
    for (auto& l : latencies) r.latenciesMs.insert(r.latenciesMs.end(), l.begin(), l.end());
    r.failed = failed;
    return r;
}

std::vector<Player> createPlayers(int port) {
    std::vector<Player> players;
    httplib::Client c("127.0.0.1", port);
    for (int i = 0; i < kClients; ++i) {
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

struct Phase {
    const char* cores;
    bool keepAlive;
    Result hello, sync;
};

void runPhases(const char* cores, const std::filesystem::path& dir, std::vector<Phase>& phases) {
    ServerConfig config;
    config.host = "127.0.0.1";
    config.port = 0;
    config.database = "sqlite:" + (dir / (std::string(cores) + ".sqlite")).string();
    config.settingsFile = KESTRUNE_SERVER_SETTINGS;
    config.workerThreads = kClients + 16;
    GameServer server(config);
    server.start();
    if (!server.waitUntilReady()) {
        std::fprintf(stderr, "server_bench: the server did not start\n");
        std::exit(1);
    }
    auto players = createPlayers(server.port());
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

}  // namespace

int main() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrune-server-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return 1;
    std::filesystem::path dir = pattern;

    std::vector<Phase> phases;
    unsigned cores = std::thread::hardware_concurrency();
    runPhases("all", dir, phases);
    int a = -1, b = -1;
    bool pinned = pinToTwoCores(a, b);
    if (pinned) runPhases("two", dir, phases);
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
        "goals: sync >= 0.3x hello with keep-alive; >= 10000 syncs/s on two cores; sync p99 < 25 ms\n");
    for (const auto& p : phases) {
        if (!p.keepAlive) continue;
        double ratio = p.hello.rate() > 0 ? p.sync.rate() / p.hello.rate() : 0;
        double p99 = p.sync.percentile(0.99);
        std::printf("  %s cores: ratio %.2f %s, p99 %.2f ms %s", p.cores, ratio,
                    ratio >= 0.3 ? "met" : "MISSED", p99, p99 < 25 ? "met" : "MISSED");
        if (std::string(p.cores) == "two")
            std::printf(", %.0f syncs/s %s", p.sync.rate(), p.sync.rate() >= 10000 ? "met" : "MISSED");
        std::printf("\n");
    }
    return 0;
}
