// What the abuse limits cost a request on SQLite: a game request counted through the process's tally
// (what every /cmd/ and /bundle/ request pays), the same hit written through the database and waited for
// (what the tally saves), and the wrong-pass check every pass comparison pays.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include "server/limits/abuse_limits.h"
#include "server/storage/sqlite_storage.h"

namespace {

using namespace kestrune::server;

struct Bench {
    std::filesystem::path dir;
    std::unique_ptr<SqliteStorage> storage;
    ServerConfig config;
    std::unique_ptr<AbuseLimits> limits;

    Bench() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kestrune-limits-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        dir = pattern;
        storage = std::make_unique<SqliteStorage>((dir / "players.sqlite").string(), false);
        config.maxRequests = 1'000'000'000;  // counted, never tripped
        limits = std::make_unique<AbuseLimits>(*storage, config, nullptr);
    }
    ~Bench() {
        limits.reset();
        storage.reset();
        std::filesystem::remove_all(dir);
    }
};

Bench& bench() {
    static Bench b;
    return b;
}

// Clients spread over many addresses, as real traffic is.
std::string addressOf(int thread, int i) {
    return "198.51." + std::to_string(thread) + "." + std::to_string(i % 200);
}

void RequestCountedInTally(benchmark::State& state) {
    int i = 0;
    for (auto _ : state) bench().limits->countRequest(addressOf(state.thread_index(), i++));
}
BENCHMARK(RequestCountedInTally)->Threads(1)->Threads(8)->UseRealTime();

void RequestWrittenThroughTheDatabase(benchmark::State& state) {
    int i = 0;
    for (auto _ : state) {
        LimitWindow w{"request", addressOf(state.thread_index(), i++), 1'800'000'000, 1'800'000'120};
        benchmark::DoNotOptimize(bench().storage->countLimitHit(w, 1));
    }
}
BENCHMARK(RequestWrittenThroughTheDatabase)->Threads(1)->Threads(8)->UseRealTime();

void WrongPassCheck(benchmark::State& state) {
    int i = 0;
    for (auto _ : state) {
        bench().limits->checkPassAttempt(1000 + i % 500, addressOf(state.thread_index(), i));
        ++i;
    }
}
BENCHMARK(WrongPassCheck)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
