// One engine frame with 1,000 active behaviours and 200 running routines, against the 16.7 ms a 60 Hz
// frame may take. The frame_budget counter is the share of that budget one frame spends.
#include <benchmark/benchmark.h>

#include <chrono>

#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/routine.h"
#include "platform/engine/time.h"

namespace {

constexpr double kFrameBudgetSeconds = 1.0 / 60.0;

// Roughly what a traffic car does per frame: read the clock, move along the road.
class Mover : public ks::BehaviourOf<Mover> {
  public:
    float speed = 20;
    void update() override {
        ks::Vec3 p = transform().localPosition;
        p.z += speed * ks::Time::deltaTime();
        transform().localPosition = p;
    }
};

class Ticker : public ks::BehaviourOf<Ticker> {
  public:
    int ticks = 0;
    ks::Routine loop() {
        for (;;) {
            co_await ks::NextFrame{};
            ++ticks;
        }
    }
};

void BM_EngineFrame(benchmark::State& state) {
    ks::Log::setEcho(false);
    ks::Engine& engine = ks::Engine::create();
    for (int i = 0; i < 1000; ++i) ks::GameObject::create("car").addComponent<Mover>().speed = 10.0f + i % 7;
    for (int i = 0; i < 200; ++i) {
        auto& t = ks::GameObject::create("ticker").addComponent<Ticker>();
        t.startRoutine(t.loop());
    }
    engine.frame();  // start() for everyone happens once, outside the measurement
    double total = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        engine.frame();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["frame_budget"] = (total / static_cast<double>(state.iterations())) / kFrameBudgetSeconds;
    ks::Engine::shutdown();
}
BENCHMARK(BM_EngineFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
