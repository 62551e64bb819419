// Settings sync throughput of the game server on loopback, against its trivial /hello route measured in
// the same run: with keep-alive and with a new connection per request, on all cores and pinned to two.
// Then matchmaking: find game and save game (a realistic 3 km run, checked and stored) mixed with syncs.
// Prints requests per second, the sync/hello ratio and latency percentiles. Request counts are fixed and
// every phase also ends at a deadline, so a run is bounded either way.

#include <httplib.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "multiplayer/car_position_data.h"
#include "multiplayer/ingame_data.h"
#include "platform/json/base64.h"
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
const char* kFullGolf =
    R"({"CarModel":"golf_r4","ColorID":1,"DecalID":0,"TireID":2,"MaxSpeed":189,"Braking":147.5,"Handling":157.5,"Acceleration":47,"Nitro":4})";

// A 3 km race at a steady 160 speed units, sampled every 0.1 s as the game records it, with the events a
// real run carries (near passes and nitro along the way, the finish).
std::pair<std::string, std::string> realisticRun() {
    std::vector<std::uint8_t> positions, events;
    float t = 0, z = 0;
    int n = 0;
    while (true) {
        ks::CarPositionData sample{t, (n / 40) % 2 ? 1.75f : -1.75f, z, 0, z * 2};
        auto bytes = sample.Serialize();
        positions.insert(positions.end(), bytes.begin(), bytes.end());
        if (n % 50 == 25) {
            auto e = ks::IngameDataMultiplierChanged(t, 1 + (n / 50) % 5).Serialize();
            events.insert(events.end(), e.begin(), e.end());
        }
        if (z >= 3000) break;
        t += 0.1f;
        z += 160 * 0.52f * 0.1f;
        ++n;
    }
    auto finish = ks::IngameDataFinished(t).Serialize();
    events.insert(events.end(), finish.begin(), finish.end());
    return {ks::base64Encode(positions), ks::base64Encode(events)};
}

std::string formEncode(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

// The seed ends the reply: "Seed":N}.
std::string seedOf(const std::string& reply) {
    const std::size_t at = reply.rfind("\"Seed\":");
    return at == std::string::npos ? "0" : reply.substr(at + 7, reply.size() - at - 8);
}

struct MatchResult {
    Result find, save, sync;
};

MatchResult runMatches(int port, const std::vector<Player>& players, bool withMatches, int cycles) {
    static const auto run = realisticRun();
    std::vector<MatchResult> perClient(kClients);
    std::atomic<int> failed{0};
    auto deadline = Clock::now() + kPhaseDeadline;
    auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < kClients; ++t) {
        threads.emplace_back([&, t] {
            const Player& p = players[t];
            const std::string sync = syncBody(p);
            const std::string credentials = "user_id=" + std::to_string(p.id) + "&pass=" + p.pass;
            httplib::Client c("127.0.0.1", port);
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
            for (int i = 0; i < cycles / kClients && Clock::now() < deadline; ++i) {
                if (!withMatches || i % 2 == 0) timed(mine.sync, "/cmd/sync_v3", sync);
                if (!withMatches) continue;
                auto found = timed(mine.find, "/cmd/findgame_ios",
                                   credentials + "&room_id=3&car_data=" + formEncode(kFullGolf));
                if (!found || found->status != 200) continue;
                // Only the head of the reply: the client's parse of the whole run is not the server's cost.
                auto game =
                    nlohmann::json::parse(found->body.substr(0, found->body.find(",\"Opponent\"")) + "}");
                const std::string save =
                    credentials + "&version=72&game_id=" + std::to_string(game["GameID"].get<long long>()) +
                    "&room_id=3&seed=" + seedOf(found->body) +
                    "&is_P1=" + (game["IsPlayer1"].get<bool>() ? "1" : "0") +
                    "&did_win=0&did_finish=1&car_data=" + formEncode(kFullGolf) +
                    "&car_positions=" + formEncode(run.first) + "&ingame_data=" + formEncode(run.second);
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
    auto players = createPlayers(server.port());
    MatchPhase phase{cores, {}, {}};
    // The first round of saves fills the room, so later finds are served players' runs.
    runMatches(server.port(), players, true, kClients * 4);
    for (int round = 0; round < kRounds; ++round) {
        MatchResult alone = runMatches(server.port(), players, false, kMatchCycles);
        phase.syncAlone.add(alone.sync);
        MatchResult mixed = runMatches(server.port(), players, true, kMatchCycles);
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
    std::vector<MatchPhase> matchPhases;
    unsigned cores = std::thread::hardware_concurrency();
    runPhases("all", dir, phases);
    runMatchPhase("all", dir, matchPhases);
    int a = -1, b = -1;
    bool pinned = pinToTwoCores(a, b);
    if (pinned) {
        runPhases("two", dir, phases);
        runMatchPhase("two", dir, matchPhases);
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
    printMatchPhases(matchPhases);
    return 0;
}
