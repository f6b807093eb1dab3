#include <benchmark/benchmark.h>

#include <sndfile.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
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

// The first level's music (65 s of 44.1 kHz mono Vorbis, 600 kB) loaded as a headless
// world reads it (measured from its Ogg pages, no decoder set up: argument 0), as a file
// already read and unchanged (1), decoded whole into memory (2), and measured as a
// headless world did before the pages were walked and as validating still does
// (libsndfile opens it and decodes its last frame: 3); bare: libsndfile opening the file
// and closing it. Arguments 0, 2 and 3 read a fresh copy each time, so no earlier
// reading helps.
static const std::filesystem::path kMusic = TAPLINE_SOURCE_DIR "/content/levels/first/music.ogg";

static void BM_OpenMusicBare(benchmark::State& state) {
    for (auto _ : state) {
        SF_INFO info{};
        SNDFILE* f = sf_open(kMusic.c_str(), SFM_READ, &info);
        if (!f) return state.SkipWithError("cannot open the music");
        benchmark::DoNotOptimize(info.frames);
        sf_close(f);
    }
}
BENCHMARK(BM_OpenMusicBare)->Unit(benchmark::kMillisecond);

static void BM_LoadMusic(benchmark::State& state) {
    const int how = static_cast<int>(state.range(0));
    const auto folder = std::filesystem::temp_directory_path() / ("tapline-bench-music-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::path file = kMusic;
        if (how != 1) {
            file = folder / ("music" + std::to_string(n++) + ".ogg");
            std::filesystem::copy_file(kMusic, file);
        }
        state.ResumeTiming();
        auto clip = AudioClip::load(file, how == 2 ? AudioClip::kMaxDecodedSamples : 0,
                                    how == 3 ? AudioClip::Check::Decoder : AudioClip::Check::WhatPlays);
        benchmark::DoNotOptimize(clip->frames());
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_LoadMusic)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
