// Load through a load balancer in front of several kestrune-server processes, with one process killed
// part-way: each client plays as a game does (syncs that raise its coins, find game, save game) and keeps
// what the servers acknowledged; at the end the database must hold every acknowledged write. Prints the
// answers per second around the kill, so it shows the others kept serving. Run by
// scripts/multi_process_check.sh; not a test of make test.
//
// usage: failover_load --url http://HOST:PORT --db postgresql://… [--clients N] [--seconds S]
//                      [--kill PID --kill-after S]

#include <httplib.h>
#include <libpq-fe.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "server/storage/storage.h"
#include "server_load.h"

namespace {

using namespace kestrune::bench;
using Clock = std::chrono::steady_clock;

struct Options {
    std::string url, db;
    int clients = 16;
    int seconds = 12;
    int killPid = 0;
    int killAfter = 5;
};

// What one client was told was stored.
struct Acknowledged {
    long long playerId = 0;
    long long coins = -1;          // the coins of its last acknowledged sync
    std::vector<long long> saves;  // games whose upload was answered 200
};

struct Tally {
    std::mutex mutex;
    std::vector<int> okPerSecond, failedPerSecond;
    void add(int second, bool ok) {
        std::lock_guard lock(mutex);
        auto& v = ok ? okPerSecond : failedPerSecond;
        if (static_cast<int>(v.size()) <= second) v.resize(second + 1);
        ++v[second];
    }
};

std::string syncWithCoins(const Player& p, long long coins) {
    std::string body = syncBody(p);
    const std::string field = "&coins=12500";
    body.replace(body.find(field), field.size(), "&coins=" + std::to_string(coins));
    return body;
}

void client(const Options& o, Clock::time_point start, Tally& tally, Acknowledged& ack) {
    httplib::Client c(o.url);
    c.set_keep_alive(true);
    c.set_connection_timeout(2);
    c.set_read_timeout(5);
    const auto end = start + std::chrono::seconds(o.seconds);
    auto second = [&] {
        return static_cast<int>(std::chrono::duration<double>(Clock::now() - start).count());
    };
    auto post = [&](const char* path, const std::string& body) {
        auto res = c.Post(path, body, "application/x-www-form-urlencoded");
        const bool ok = res && res->status == 200;
        tally.add(second(), ok);
        return ok ? std::optional<std::string>(res->body) : std::nullopt;
    };
    static const auto run = realisticRun();
    Player me{0, ""};
    while (me.id == 0 && Clock::now() < end) {
        if (auto reply = post("/cmd/sync_v3", syncBody(me))) {
            auto j = nlohmann::json::parse(*reply);
            me = {j["userID"].get<long long>(), j["pass"].get<std::string>()};
        }
    }
    ack.playerId = me.id;
    const std::string credentials = "user_id=" + std::to_string(me.id) + "&pass=" + me.pass;
    for (long long coins = 1; me.id != 0 && Clock::now() < end; ++coins) {
        if (post("/cmd/sync_v3", syncWithCoins(me, coins))) ack.coins = coins;
        auto found = post("/cmd/findgame_ios", credentials + "&room_id=3&car_data=" + formEncode(kFullGolf));
        if (!found) continue;
        auto game = nlohmann::json::parse(found->substr(0, found->find(",\"Opponent\"")) + "}");
        const long long id = game["GameID"].get<long long>();
        const std::string save =
            credentials + "&version=72&game_id=" + std::to_string(id) + "&room_id=3&seed=" + seedOf(*found) +
            "&is_P1=" + (game["IsPlayer1"].get<bool>() ? "1" : "0") +
            "&did_win=0&did_finish=1&car_data=" + formEncode(kFullGolf) +
            "&car_positions=" + formEncode(run.first) + "&ingame_data=" + formEncode(run.second);
        if (post("/cmd/savegame2", save)) ack.saves.push_back(id);
    }
}

// Every acknowledged write, looked up in the database. Returns how many are missing.
long long lostWrites(const std::string& db, const std::vector<Acknowledged>& acks, long long& checked) {
    PGconn* c = PQconnectdb(db.c_str());
    if (PQstatus(c) != CONNECTION_OK) {
        std::fprintf(stderr, "failover_load: cannot connect to %s: %s",
                     kestrune::server::redactDatabaseUrl(db).c_str(), PQerrorMessage(c));
        std::exit(1);
    }
    long long lost = 0;
    auto query = [&](const std::string& sql, long long id) {
        const std::string text = std::to_string(id);
        const char* values[] = {text.c_str()};
        PGresult* r = PQexecParams(c, sql.c_str(), 1, nullptr, values, nullptr, nullptr, 0);
        std::string value =
            PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0 ? PQgetvalue(r, 0, 0) : "";
        PQclear(r);
        return value;
    };
    for (const auto& a : acks) {
        if (a.playerId == 0) continue;
        ++checked;
        const std::string coins = query("SELECT coins FROM players WHERE id = $1", a.playerId);
        // A sync the client never heard back from may still have been stored: more coins, never fewer.
        if (coins.empty() || std::stoll(coins) < a.coins) {
            std::fprintf(stderr, "lost: player %lld has coins %s, acknowledged %lld\n", a.playerId,
                         coins.empty() ? "(no player)" : coins.c_str(), a.coins);
            ++lost;
        }
        for (long long game : a.saves) {
            ++checked;
            // The result, not the run: only the newest runs of a room are kept, so old ones are trimmed.
            if (query("SELECT saved FROM games WHERE id = $1", game) != "t") {
                std::fprintf(stderr, "lost: the result of game %lld\n", game);
                ++lost;
            }
        }
    }
    PQfinish(c);
    return lost;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i], value = argv[i + 1];
        if (arg == "--url")
            o.url = value;
        else if (arg == "--db")
            o.db = value;
        else if (arg == "--clients")
            o.clients = std::stoi(value);
        else if (arg == "--seconds")
            o.seconds = std::stoi(value);
        else if (arg == "--kill")
            o.killPid = std::stoi(value);
        else if (arg == "--kill-after")
            o.killAfter = std::stoi(value);
    }
    if (o.url.empty() || o.db.empty()) {
        std::fprintf(stderr,
                     "usage: failover_load --url http://HOST:PORT --db postgresql://… [--clients N] "
                     "[--seconds S] [--kill PID --kill-after S]\n");
        return 2;
    }
    Tally tally;
    std::vector<Acknowledged> acks(o.clients);
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < o.clients; ++t) threads.emplace_back([&, t] { client(o, start, tally, acks[t]); });
    if (o.killPid > 0) {
        std::this_thread::sleep_until(start + std::chrono::seconds(o.killAfter));
        kill(o.killPid, SIGKILL);
        std::printf("killed server process %d at %d s, under load\n", o.killPid, o.killAfter);
    }
    for (auto& t : threads) t.join();

    std::printf("second | answered | failed\n");
    long long ok = 0, failed = 0;
    for (std::size_t s = 0; s < std::max(tally.okPerSecond.size(), tally.failedPerSecond.size()); ++s) {
        const int a = s < tally.okPerSecond.size() ? tally.okPerSecond[s] : 0;
        const int f = s < tally.failedPerSecond.size() ? tally.failedPerSecond[s] : 0;
        ok += a;
        failed += f;
        std::printf("%6zu | %8d | %6d%s\n", s, a, f,
                    o.killPid > 0 && static_cast<int>(s) == o.killAfter ? "   <- kill" : "");
    }
    long long checked = 0;
    const long long lost = lostWrites(o.db, acks, checked);
    std::printf(
        "requests answered %lld, failed %lld; acknowledged writes checked in the database %lld, lost %lld\n",
        ok, failed, checked, lost);
    int servingAfter = 0;
    for (std::size_t s = o.killAfter + 1; s < tally.okPerSecond.size(); ++s)
        servingAfter += tally.okPerSecond[s];
    std::printf("answered after the kill: %d\n", servingAfter);
    return lost == 0 && servingAfter > 0 ? 0 : 1;
}
