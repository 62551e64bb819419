// What drawing costs: the placeholder race scene at 1280x720 off-screen against an empty frame (clear and
// read-back only) measured in the same run, so the ratio holds on any machine. Goal: the scene at most 3x.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "content/cars/player_cars.h"
#include "content/levels/level_scenes.h"
#include "content/placeholder/placeholder_scene.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/prefs/in_memory_preference_store.h"
#include "platform/prefs/preference_store.h"
#include "platform/render/components.h"
#include "platform/render/renderer.h"
#include "race/game_controller.h"
#include "race/input_controller.h"
#include "race/race_data.h"
#include "race/race_scene.h"
#include "race/race_state.h"
#include "vehicles/traffic_controller.h"

namespace {

using namespace ks;
using Clock = std::chrono::steady_clock;

std::map<std::string, double> g_meanSeconds;
// --pictures=DIR: each scene's last benchmarked frame as DIR/<scene>.png, to hold a change's pictures
// against the ones before it.
std::string g_picturesDir;

Renderer& renderer() {
    static std::unique_ptr<Renderer> r = [] {
        WindowOptions o;
        o.offscreen = true;
        return createGlRenderer(o);
    }();
    return *r;
}

void loadScene(const char* name) {
    SceneManager::loadScene(name);
    Engine::get().frame();
}

void drawFrames(benchmark::State& state, const char* name) {
    Renderer& r = renderer();
    // One buffer for every read-back, as the game keeps one: the frame's cost, not a 3.7 MB allocation's.
    std::vector<uint8_t> px;
    r.renderFrame(nullptr);  // uploads happen once, before timing
    r.readPixels(px);
    auto start = Clock::now();
    for (auto _ : state) {
        r.renderFrame(nullptr);
        r.readPixels(px);  // waits for the frame to finish
        benchmark::DoNotOptimize(px.data());
    }
    double mean =
        std::chrono::duration<double>(Clock::now() - start).count() / static_cast<double>(state.iterations());
    g_meanSeconds[name] = mean;
    if (!g_picturesDir.empty()) {
        std::string file = name;
        if (file.rfind("level ", 0) == 0) file = file.substr(6);
        r.saveScreenshot(g_picturesDir + "/" + file + ".png");
    }
    state.counters["draws"] = r.stats().drawCalls;
    state.counters["triangles"] = r.stats().triangles;
}

void BM_EmptyFrame(benchmark::State& state) {
    loadScene("empty");
    drawFrames(state, "empty");
}

void BM_PlaceholderScene(benchmark::State& state) {
    loadScene(PlaceholderScene::name);
    drawFrames(state, "scene");
}

BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PlaceholderScene)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// ---- each level with full traffic
// -------------------------------------------------------------------------- The level's race scene driven
// for a few seconds of free ride at full density (the cap of 14), so its road is streamed and its traffic is
// out, then drawn like the scenes above.
void loadLevelWithTraffic(const std::string& level) {
    ks::setPreferences(std::make_unique<ks::InMemoryPreferenceStore>());
    ks::RaceData::resetForTests();
    ks::resetRaceClassWideState();
    ks::RaceData::setControlMode(ks::ControlMode::JOYSTICK);
    ks::RaceData::setTutorialsPending(false);
    ks::RaceData::setSelectedCar("viper_gts");
    ks::RaceData::setSelectedLevel(level);
    ks::RaceData::setGameType(ks::GameType::FREE_RIDE);
    ks::RaceData::setLaneType(ks::LaneType::TWOLANES);
    ks::RaceScene::setSeed(42);
    loadScene(level.c_str());
    Engine::get().frame();
    if (auto* gc = ks::GameController::instance()) gc->freeModeSettingsCompleted(0.6f, 1.0f);
    if (auto* input = ks::InputController::instance()) input->readKeyboard = false;
    ks::InputController::isGasPressed = true;
    for (int i = 0; i < 600; ++i) Engine::get().frame();
}

void BM_LevelWithTraffic(benchmark::State& state, const std::string& level) {
    loadLevelWithTraffic(level);
    drawFrames(state, ("level " + level).c_str());
    ks::TrafficController* traffic = ks::TrafficController::instance();
    state.counters["traffic"] = traffic ? static_cast<double>(traffic->activeAI.size()) : 0;
}

void registerLevelBenchmarks() {
    ks::PlayerCars::registerPrefabs();
    ks::LevelScenes::registerContent();
    ks::RaceScene::registerAllLevels();
    for (const std::string& level : ks::LevelScenes::levelIds())
        benchmark::RegisterBenchmark(("BM_LevelWithTraffic/" + level).c_str(),
                                     [level](benchmark::State& st) { BM_LevelWithTraffic(st, level); })
            ->Unit(benchmark::kMillisecond)
            ->MinTime(2.0);
}

// The machine's load drifts during a run (other builds, other tests), and the benchmarks above measure
// the empty frame and the scene seconds apart. Rounds that take a few frames of each, back to back, give a
// ratio that drift hardly moves: the median round is the figure to hold against the goal.
struct Interleaved {
    double empty, scene, ratio;
};

double timeFrames(Renderer& r, int frames) {
    std::vector<uint8_t> px;
    r.renderFrame(nullptr);
    r.readPixels(px);
    auto start = Clock::now();
    for (int i = 0; i < frames; ++i) {
        r.renderFrame(nullptr);
        r.readPixels(px);
        benchmark::DoNotOptimize(px.data());
    }
    return std::chrono::duration<double>(Clock::now() - start).count() / frames;
}

Interleaved interleavedRounds(int rounds, int framesPerSide) {
    std::vector<double> empty, scene, ratio;
    for (int i = 0; i < rounds; ++i) {
        loadScene("empty");
        double e = timeFrames(renderer(), framesPerSide);
        loadScene(PlaceholderScene::name);
        double s = timeFrames(renderer(), framesPerSide);
        empty.push_back(e);
        scene.push_back(s);
        ratio.push_back(s / e);
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    return {median(empty), median(scene), median(ratio)};
}

}  // namespace

int main(int argc, char** argv) {
    Log::setEcho(false);
    const std::string picturesFlag = "--pictures=";
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).rfind(picturesFlag, 0) == 0) {
            g_picturesDir = std::string(argv[i]).substr(picturesFlag.size());
            for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
            --argc;
            break;
        }
    Engine::create();
    SceneManager::registerScene("empty", [] {
        auto& cam = GameObject::create("camera").addComponent<Camera>();
        cam.clearFlags = Camera::Clear::SolidColor;
    });
    PlaceholderScene::animate = false;
    PlaceholderScene::registerScene();
    WindowOptions probe;
    probe.offscreen = true;
    if (!createGlRenderer(probe)) {
        std::fprintf(stderr, "render_bench: no OpenGL context can be made here\n");
        return 1;
    }
    registerLevelBenchmarks();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_meanSeconds.count("empty") && g_meanSeconds.count("scene")) {
        double empty = g_meanSeconds["empty"], scene = g_meanSeconds["scene"];
        std::printf("\n1280x720 off-screen frame, mean of the run:\n");
        std::printf("  empty frame (clear + read-back)  %8.3f ms\n", empty * 1e3);
        std::printf("  placeholder race scene           %8.3f ms\n", scene * 1e3);
        std::printf("  scene / empty                    %8.2f x   (goal: at most 3x)\n", scene / empty);
        for (const auto& [name, seconds] : g_meanSeconds)
            if (name.rfind("level ", 0) == 0)
                std::printf("  %-22s full traffic   %8.3f ms   %6.2f x empty\n", name.c_str(), seconds * 1e3,
                            seconds / empty);
    }
    if (g_meanSeconds.count("empty") && g_meanSeconds.count("scene")) {
        Interleaved r = interleavedRounds(21, 10);
        std::printf("\nInterleaved, median of 21 rounds of 10 frames each:\n");
        std::printf("  empty frame (clear + read-back)  %8.3f ms\n", r.empty * 1e3);
        std::printf("  placeholder race scene           %8.3f ms\n", r.scene * 1e3);
        std::printf("  scene / empty                    %8.2f x   (goal: at most 3x)\n", r.ratio);
    }
    Engine::shutdown();
    return 0;
}
