// Preference store writes and reads against the 16.7 ms a 60 Hz frame may take. A write happens the moment
// a value changes (coins during a race, settings sliders), so the slowest write is what matters: goal, the
// slowest of 100,000 changing writes under 1 ms (no frame ever waits for a checkpoint).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "platform/engine/log.h"
#include "platform/prefs/sqlite_preference_store.h"

namespace {

constexpr double kFrameBudgetSeconds = 1.0 / 60.0;
constexpr int kSamples = 100000;

class TempStore {
  public:
    TempStore() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kestrune-bench-XXXXXX").string();
        folder_ = mkdtemp(pattern.data());
        store = std::make_unique<ks::SqlitePreferenceStore>(folder_);
    }
    ~TempStore() {
        store.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    std::unique_ptr<ks::SqlitePreferenceStore> store;

  private:
    std::filesystem::path folder_;
};

// Times `op(i)` kSamples times and reports the median, the 99.9th percentile and the maximum, each also
// as a share of the frame budget.
template <class Op>
void measure(benchmark::State& state, const char* what, Op op) {
    std::vector<double> seconds(kSamples);
    for (auto _ : state) {
        for (int i = 0; i < kSamples; ++i) {
            auto t0 = std::chrono::steady_clock::now();
            op(i);
            seconds[i] = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        }
    }
    std::sort(seconds.begin(), seconds.end());
    const double median = seconds[kSamples / 2];
    const double p999 = seconds[static_cast<size_t>(kSamples * 0.999)];
    const double max = seconds.back();
    state.counters["median_us"] = median * 1e6;
    state.counters["p99.9_us"] = p999 * 1e6;
    state.counters["max_us"] = max * 1e6;
    state.counters["max_frame_budget"] = max / kFrameBudgetSeconds;
    std::printf("%-28s median %8.2f us (%.5f of a frame)  p99.9 %8.2f us (%.5f)  max %8.2f us (%.5f)\n", what,
                median * 1e6, median / kFrameBudgetSeconds, p999 * 1e6, p999 / kFrameBudgetSeconds, max * 1e6,
                max / kFrameBudgetSeconds);
}

void BM_ChangingIntWrite(benchmark::State& state) {
    ks::Log::setEcho(false);
    TempStore t;
    measure(state, "changing int write", [&](int i) { t.store->setInt("coins", i); });
    state.counters["checkpoints"] = static_cast<double>(t.store->stats().checkpoints);
    state.counters["goal_met"] = state.counters["max_us"] < 1000 ? 1 : 0;
}
BENCHMARK(BM_ChangingIntWrite)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_UnchangedIntWrite(benchmark::State& state) {
    ks::Log::setEcho(false);
    TempStore t;
    t.store->setInt("coins", 7);
    measure(state, "unchanged int write", [&](int) { t.store->setInt("coins", 7); });
    state.counters["disk_writes"] = static_cast<double>(t.store->stats().diskWrites);
}
BENCHMARK(BM_UnchangedIntWrite)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_IntRead(benchmark::State& state) {
    ks::Log::setEcho(false);
    TempStore t;
    std::vector<std::string> keys;
    for (int k = 0; k < 200; ++k) {
        keys.push_back("key" + std::to_string(k));
        t.store->setInt(keys.back(), k);
    }
    int sum = 0;
    measure(state, "int read", [&](int i) { sum += t.store->getInt(keys[i % 200]); });
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_IntRead)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
