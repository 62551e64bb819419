// What the player data costs a frame: building a car's snapshot (CachedCarData) when a car object is
// prepared, reading the upgraded stats straight from the profile, and a coin change, which writes through to
// the preference store on disk. Each benchmark reports its mean time as a share of the 16.7 ms frame.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "data/cached_car_data.h"
#include "data/car_catalogue.h"
#include "data/data_controller.h"
#include "platform/engine/log.h"
#include "platform/prefs/sqlite_preference_store.h"

namespace {

using namespace ks;
using Clock = std::chrono::steady_clock;

constexpr double kFrameSeconds = 1.0 / 60.0;

// A profile on a real store in a private folder, with the shipped catalogue and some upgrades bought.
class Profile {
  public:
    Profile() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kestrune-bench-XXXXXX").string();
        folder_ = ::mkdtemp(pattern.data());
        Log::setEcho(false);
        setPreferences(std::make_unique<SqlitePreferenceStore>(folder_));
        DataController::resetInstance();
        auto loaded = CarCatalogue::loadFile(CarCatalogue::defaultFile());
        if (!loaded.ok()) throw std::runtime_error(loaded.error);
        cars_ = std::move(loaded.cars);
        DataController::setCatalogue(&cars_);
        CarData& car = cars_.front();
        car.increaseMaxSpeedUpgradeLevel();
        car.increaseHandlingUpgradeLevel();
        car.setLastSelectedTire(car.availableTires.back());
    }
    ~Profile() {
        DataController::setCatalogue(nullptr);
        DataController::resetInstance();
        setPreferences(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    CarData& car() { return cars_.front(); }

  private:
    std::filesystem::path folder_;
    std::vector<CarData> cars_;
};

// Per benchmark, the share of the frame of its last (longest) run, printed after all have run.
std::map<std::string, double>& frameShares() {
    static std::map<std::string, double> shares;
    return shares;
}

void reportFrameShare(benchmark::State& state, const char* name, Clock::duration elapsed) {
    const double perIteration =
        std::chrono::duration<double>(elapsed).count() / static_cast<double>(state.iterations());
    const double percent = perIteration / kFrameSeconds * 100.0;
    state.counters["frame_pct"] = percent;
    frameShares()[name] = percent;
}

void BM_BuildCachedCarData(benchmark::State& state) {
    Profile profile;
    const auto start = Clock::now();
    for (auto _ : state) {
        CachedCarData cached(profile.car());
        benchmark::DoNotOptimize(cached.upgradedMaxSpeed);
    }
    reportFrameShare(state, "BM_BuildCachedCarData", Clock::now() - start);
}
BENCHMARK(BM_BuildCachedCarData);

void BM_ReadUpgradedStats(benchmark::State& state) {
    Profile profile;
    const CarData& car = profile.car();
    const auto start = Clock::now();
    for (auto _ : state) {
        float sum = car.upgradedMaxSpeed() + car.upgradedBraking() + car.upgradedHandling() +
                    car.upgradedAcceleration() + car.upgradedNitro();
        benchmark::DoNotOptimize(sum);
    }
    reportFrameShare(state, "BM_ReadUpgradedStats", Clock::now() - start);
}
BENCHMARK(BM_ReadUpgradedStats);

// The race reads the snapshot, not the profile: this is what a frame actually pays per stat read.
void BM_ReadCachedStats(benchmark::State& state) {
    Profile profile;
    CachedCarData cached(profile.car());
    const auto start = Clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(cached);
        float sum = cached.upgradedMaxSpeed + cached.upgradedBraking + cached.upgradedHandling +
                    cached.upgradedAcceleration;
        benchmark::DoNotOptimize(sum);
    }
    reportFrameShare(state, "BM_ReadCachedStats", Clock::now() - start);
}
BENCHMARK(BM_ReadCachedStats);

void BM_CoinChangeWritesThrough(benchmark::State& state) {
    Profile profile;
    DataController& p = DataController::instance();
    int events = 0;
    Subscription sub = DataController::coinsChanged.subscribe([&] { ++events; });
    const auto start = Clock::now();
    for (auto _ : state) benchmark::DoNotOptimize(p.addCoins(1, CoinTransactionType::SINGLEPLAYER));
    reportFrameShare(state, "BM_CoinChangeWritesThrough", Clock::now() - start);
    benchmark::DoNotOptimize(events);
}
BENCHMARK(BM_CoinChangeWritesThrough);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nShare of the 16.7 ms frame (mean per call):\n");
    for (const auto& [name, percent] : frameShares())
        std::printf("  %-28s %10.5f %%\n", name.c_str(), percent);
    return 0;
}
