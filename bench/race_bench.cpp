// One race frame against the 16.7 ms a 60 Hz frame may take: the race controller's clocks and the player
// car's driving (BM_RaceRules), and a whole engine frame of a race on the flat road with the HUD, the camera
// and every race screen (BM_RaceFrame). The frame_budget counter is the share of the budget one frame spends.
// BM_RaceFrameAllocations counts the heap allocations of steady race frames. BM_FullGameAutopilot plays a
// whole ten-minute race as fast as the machine goes.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>

#include "bench/allocation_counter.h"
#include "content/cars/player_cars.h"
#include "content/levels/level_scenes.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/time.h"
#include "platform/prefs/in_memory_preference_store.h"
#include "platform/prefs/preference_store.h"
#include "race/autopilot.h"
#include "race/game_controller.h"
#include "race/input_controller.h"
#include "race/race_data.h"
#include "race/race_launch.h"
#include "race/race_report.h"
#include "race/race_scene.h"
#include "race/race_state.h"
#include "vehicles/car_controller.h"
#include "vehicles/traffic_controller.h"

namespace {

constexpr double kFrameBudgetSeconds = 1.0 / 60.0;

/// A fresh engine over a fresh in-memory profile and clean race state, as every case starts from.
ks::Engine& freshRaceEngine() {
    ks::Log::setEcho(false);
    ks::setPreferences(std::make_unique<ks::InMemoryPreferenceStore>());
    ks::RaceData::resetForTests();
    ks::resetRaceClassWideState();
    ks::RaceScene::resetForTests();
    return ks::Engine::create();
}

/// A race on the flat road, past its countdown, with the car on the throttle and weaving.
ks::Engine& startRace() {
    ks::Engine& engine = freshRaceEngine();
    ks::RaceData::setControlMode(ks::ControlMode::JOYSTICK);
    ks::RaceData::setTutorialsPending(false);
    ks::RaceData::setSelectedCar("golf_r4");
    ks::RaceData::setSelectedLevel("desert");
    ks::PlayerCars::registerPrefabs();
    ks::RaceScene::registerRaceScene("desert");
    ks::SceneManager::loadScene("desert");
    for (int i = 0; i < 120; ++i) engine.frame();  // past "GO"
    if (auto* input = ks::InputController::instance()) input->readKeyboard = false;
    ks::InputController::isGasPressed = true;
    return engine;
}

void steer(int64_t frame) { ks::InputController::steeringAngle = (frame / 90) % 2 ? 0.6f : -0.6f; }

void BM_RaceRules(benchmark::State& state) {
    ks::Engine& engine = startRace();
    ks::GameController* gc = ks::GameController::instance();
    ks::CarController* car = ks::GameController::carController.get();
    const float dt = 1.0f / 60.0f;
    int64_t frame = 0;
    double total = 0;
    for (auto _ : state) {
        steer(++frame);
        auto t0 = std::chrono::steady_clock::now();
        gc->update();
        car->playerUpdate(dt);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // Keep the car on a long but finite road so the numbers stay in range.
        if (car->transform().position().z > 50000) car->resetPosition();
    }
    state.counters["frame_budget"] = (total / static_cast<double>(state.iterations())) / kFrameBudgetSeconds;
    (void)engine;
    ks::Engine::shutdown();
}
BENCHMARK(BM_RaceRules)->Unit(benchmark::kMicrosecond);

void BM_RaceFrame(benchmark::State& state) {
    ks::Engine& engine = startRace();
    int64_t frame = 0;
    double total = 0;
    for (auto _ : state) {
        steer(++frame);
        auto t0 = std::chrono::steady_clock::now();
        engine.frame();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["frame_budget"] = (total / static_cast<double>(state.iterations())) / kFrameBudgetSeconds;
    ks::Engine::shutdown();
}
BENCHMARK(BM_RaceFrame)->Unit(benchmark::kMicrosecond);

// ---- full traffic on a streamed level --------------------------------------------------------------------
// One frame of all race logic in a level with its road tiles streaming and the traffic at its cap of 14:
// every update, the traffic cars' distance keeping, lane changes and near-pass checks, the spawner, the road
// laying and recycling, the contact tests and the dark-zone triggers. No renderer is attached, so this is the
// rules' share of the frame. Free ride keeps the race going through crashes and holds the cap where it is
// set.
void BM_RaceFrameFullTraffic(benchmark::State& state) {
    ks::Engine& engine = freshRaceEngine();
    ks::RaceData::setControlMode(ks::ControlMode::JOYSTICK);
    ks::RaceData::setTutorialsPending(false);
    ks::RaceData::setSelectedCar("golf_r4");
    ks::RaceData::setSelectedLevel("desert");
    ks::RaceData::setGameType(ks::GameType::FREE_RIDE);
    ks::RaceData::setLaneType(ks::LaneType::TWOLANES);
    ks::PlayerCars::registerPrefabs();
    ks::LevelScenes::registerContent();
    ks::RaceScene::registerAllLevels();
    ks::RaceScene::setSeed(42);
    ks::SceneManager::loadScene("desert");
    engine.frame();
    engine.frame();
    if (auto* gc = ks::GameController::instance()) gc->freeModeSettingsCompleted(1.0f, 1.0f);
    for (int i = 0; i < 300; ++i) engine.frame();  // past "GO", traffic building up
    if (auto* input = ks::InputController::instance()) input->readKeyboard = false;
    ks::InputController::isGasPressed = true;
    ks::TrafficController* traffic = ks::TrafficController::instance();
    int64_t frame = 0;
    double total = 0, active = 0;
    for (auto _ : state) {
        steer(++frame);
        auto t0 = std::chrono::steady_clock::now();
        engine.frame();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        active += traffic ? static_cast<double>(traffic->activeAI.size()) : 0;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["frame_budget"] = (total / n) / kFrameBudgetSeconds;
    state.counters["traffic"] = active / n;
    state.counters["cap"] = traffic ? traffic->maxAICount : 0;
    ks::Engine::shutdown();
}
BENCHMARK(BM_RaceFrameFullTraffic)->Unit(benchmark::kMicrosecond);

// ---- heap allocations per frame ---------------------------------------------------------------------------
// A single-player race on the city level with the autopilot at the wheel and the traffic at full density,
// counted after its first second of racing: steady-state frames should allocate nothing (goal 0 per frame).
// allocs_per_frame is the mean over the measured frames, max_allocs_in_a_frame the worst single frame and
// frames_allocating how many of them allocated at all.
void BM_RaceFrameAllocations(benchmark::State& state) {
    ks::Engine& engine = freshRaceEngine();
    engine.setManualFrameSeconds(1.0 / 60.0);
    ks::RaceData::setGameType(ks::GameType::FREE_RIDE);
    ks::RaceData::setLaneType(ks::LaneType::FOURLANES);
    ks::RaceData::setSelectedCar("viper_gts");
    ks::RaceData::setSelectedLevel("city");
    ks::PlayerCars::registerPrefabs();
    ks::LevelScenes::registerContent();
    ks::RaceScene::registerAllLevels();
    ks::RaceScene::setSeed(9);
    ks::Autopilot::enabledForRaces = true;
    ks::SceneManager::loadScene("city");
    engine.frame();
    engine.frame();
    if (auto* gc = ks::GameController::instance()) gc->freeModeSettingsCompleted(0.5f, 1.0f);
    // The countdown, then the first second of racing.
    for (int i = 0; i < 400 && ks::GameController::gameStatus != ks::GameStatus::INGAME; ++i) engine.frame();
    for (int i = 0; i < 60; ++i) engine.frame();
    uint64_t total = 0, worst = 0, allocating = 0, frames = 0;
    for (auto _ : state) {
        const uint64_t before = ks::bench::allocationsSoFar();
        engine.frame();
        const uint64_t made = ks::bench::allocationsSoFar() - before;
        total += made;
        worst = std::max(worst, made);
        allocating += made > 0;
        ++frames;
    }
    state.counters["allocs_per_frame"] =
        static_cast<double>(total) / static_cast<double>(std::max<uint64_t>(1, frames));
    state.counters["max_allocs_in_a_frame"] = static_cast<double>(worst);
    state.counters["frames_allocating"] = static_cast<double>(allocating);
    ks::Autopilot::enabledForRaces = false;
    ks::Engine::shutdown();
}
BENCHMARK(BM_RaceFrameAllocations)->Iterations(3600)->Unit(benchmark::kMicrosecond);

// ---- the full game ----------------------------------------------------------------------------------------
// Ten minutes of an endless race at 60 frames a second of game time, every engine frame of it: the autopilot
// at the wheel on a real level, the traffic, road, HUD, camera and every race screen, a ticket continue
// after each crash so the one race lasts. game_s_per_wall_s is game seconds simulated per wall-clock second
// (goal: 2,000, shown as goal_share); peak_rss_mb is the process's peak memory.
void BM_FullGameAutopilot(benchmark::State& state) {
    for (auto _ : state) {
        ks::Engine& engine = freshRaceEngine();
        engine.setManualFrameSeconds(1.0 / 60.0);
        ks::RaceData::setGameType(ks::GameType::ENDLESS);
        ks::RaceData::setLaneType(ks::LaneType::TWOLANES);
        ks::RaceData::setSelectedCar("viper_gts");
        ks::RaceData::setSelectedLevel("city");
        ks::RaceData::setTickets(1000000);
        ks::GameController::ticketContinueLimit = 1000000;
        ks::PlayerCars::registerPrefabs();
        ks::LevelScenes::registerContent();
        ks::RaceScene::registerAllLevels();
        ks::RaceScene::setSeed(42);
        ks::Autopilot::enabledForRaces = true;
        ks::RaceReportOptions options;
        options.seconds = 600;
        ks::RaceReport& report = ks::RaceReport::install(options);
        ks::SceneManager::loadScene("city");
        const auto t0 = std::chrono::steady_clock::now();
        for (int64_t i = 0; i < 200000 && !report.written; ++i) engine.frame();
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const double raced = report.gameTimeSeconds;
        state.SetIterationTime(wall);
        state.counters["game_s"] = raced;
        state.counters["game_s_per_wall_s"] = raced / wall;
        state.counters["goal_share"] = raced / wall / 2000.0;
        state.counters["km"] = report.last.value("finalDistance", 0.0);
        state.counters["near_passes"] = report.last.value("finalNearPassCount", 0);
        state.counters["crashes"] = report.crashes;
        ks::Autopilot::enabledForRaces = false;
        ks::Engine::shutdown();
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_FullGameAutopilot)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- the command line's race, engine only
// ------------------------------------------------------------------- The race of `kestrune --headless
// --autopilot --level city --mode FREE_RIDE --free-speed 0.5
// --free-density 1 --seed 9 --dt 0.0166667 --seconds 600 --report json`, run in this process without the
// program around it (no start-up, window, interface or exit). bench/goals.sh holds the command line's own
// speed against this one, measured side by side.
void BM_CommandLineRaceEngineOnly(benchmark::State& state) {
    for (auto _ : state) {
        ks::Engine& engine = freshRaceEngine();
        engine.setManualFrameSeconds(0.0166667);
        ks::PlayerCars::registerPrefabs();
        ks::LevelScenes::registerContent();
        ks::Autopilot::enabledForRaces = true;
        ks::RaceReportOptions options;
        options.seconds = 600;
        ks::RaceReport& report = ks::RaceReport::install(options);
        ks::RaceLaunchRequest request;
        request.level = "city";
        request.mode = "FREE_RIDE";
        request.seed = 9;
        request.freeSpeed = 0.5f;
        request.freeDensity = 1.0f;
        ks::RaceLaunch::start(request);
        const auto t0 = std::chrono::steady_clock::now();
        for (int64_t i = 0; i < 200000 && !report.written; ++i) engine.frame();
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(wall);
        state.counters["game_s"] = report.gameTimeSeconds;
        state.counters["game_s_per_wall_s"] = report.gameTimeSeconds / wall;
        ks::Autopilot::enabledForRaces = false;
        ks::Engine::shutdown();
    }
}
BENCHMARK(BM_CommandLineRaceEngineOnly)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
