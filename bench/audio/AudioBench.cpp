#include <benchmark/benchmark.h>

#include <vector>

#include "engine/audio/Mixer.h"

using namespace tap;

// One second of 48 kHz stereo output with 16 playing clips, in device-sized buffers.
// `resampled` clips are at 44.1 kHz (interpolated); the others at the mixer's rate.
static void mixSecond(benchmark::State& state, int clipRate, int channels) {
    Mixer m(48000);
    auto clip = AudioClip::fromSamples(clipRate, channels, std::vector<float>(size_t(clipRate) * channels * 30, 0.1f));
    for (int i = 0; i < 16; ++i) {
        VoiceId v = m.add(clip, 0.5f, true);
        m.play(v);
    }
    std::vector<float> out(2 * 256);
    for (auto _ : state) {
        for (int f = 0; f < 48000; f += 256) m.mix(out.data(), 256);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["playing"] = static_cast<double>(m.playingCount());
}
static void BM_Mix16ClipsOneSecond(benchmark::State& s) { mixSecond(s, 48000, 2); }
static void BM_Mix16MonoClipsOneSecond(benchmark::State& s) { mixSecond(s, 48000, 1); }
static void BM_Mix16ResampledClipsOneSecond(benchmark::State& s) { mixSecond(s, 44100, 2); }
BENCHMARK(BM_Mix16ClipsOneSecond)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mix16MonoClipsOneSecond)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mix16ResampledClipsOneSecond)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
