// The cost of the synthesised sound: music made as it plays (the share of real time its synthesis takes on
// the game thread) and the clips made on first use (what a race's first near pass or crash costs).
#include <benchmark/benchmark.h>

#include <vector>

#include "content/synth/effect_sounds.h"
#include "content/synth/music_stream.h"

namespace {

// One stream buffer of the mixer (about 93 ms of sound): cpu_per_sound_second is the game thread's time
// spent per second of music (0.01 s: one per cent of a core).
void BM_MusicBuffer(benchmark::State& state) {
    const auto style = static_cast<ks::sounds::MusicStyle>(state.range(0));
    ks::sounds::MusicStream music(style, 7001, "bench");
    constexpr size_t frames = 4096;
    std::vector<float> out(frames * 2);
    music.skip(44100 * 30);  // into the verses, where every part plays
    for (auto _ : state) {
        music.read(out.data(), frames);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["cpu_per_sound_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * frames / 44100.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MusicBuffer)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_RenderCrash(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ks::sounds::renderCrash(0));
}
BENCHMARK(BM_RenderCrash)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
