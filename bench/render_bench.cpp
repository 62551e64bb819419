// What drawing costs: the placeholder race scene at 1280x720 off-screen against an empty frame (clear and
// read-back only) measured in the same run, so the ratio holds on any machine. Goal: the scene at most 3x.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "content/placeholder/placeholder_scene.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/render/components.h"
#include "platform/render/renderer.h"

namespace {

using namespace ks;
using Clock = std::chrono::steady_clock;

std::map<std::string, double> g_meanSeconds;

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
    r.renderFrame(nullptr);  // uploads happen once, before timing
    r.readPixels();
    auto start = Clock::now();
    for (auto _ : state) {
        r.renderFrame(nullptr);
        auto px = r.readPixels();  // waits for the frame to finish
        benchmark::DoNotOptimize(px.data());
    }
    double mean = std::chrono::duration<double>(Clock::now() - start).count() / static_cast<double>(state.iterations());
    g_meanSeconds[name] = mean;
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

}  // namespace

int main(int argc, char** argv) {
    Log::setEcho(false);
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
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_meanSeconds.count("empty") && g_meanSeconds.count("scene")) {
        double empty = g_meanSeconds["empty"], scene = g_meanSeconds["scene"];
        std::printf("\n1280x720 off-screen frame, mean of the run:\n");
        std::printf("  empty frame (clear + read-back)  %8.3f ms\n", empty * 1e3);
        std::printf("  placeholder race scene           %8.3f ms\n", scene * 1e3);
        std::printf("  scene / empty                    %8.2f x   (goal: at most 3x)\n", scene / empty);
    }
    Engine::shutdown();
    return 0;
}
