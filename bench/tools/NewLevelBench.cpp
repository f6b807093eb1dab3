// `tapline new-level` on a 3-minute song (drums and bass at 128 beats a minute, a mono
// 44.1 kHz WAV that tests/tools/make-song.sh makes with sox, with a two-bar break): the
// analysis alone, and the whole command with the check it runs by default (60 and 144
// fps, shifts in 10 ms steps to 100 ms, 10 runs with taps off by 20 ms) played on 1 and
// on 2 threads. Each run makes the level folder afresh and removes it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "engine/audio/AudioClip.h"
#include "studio/NewLevel.h"

namespace {

namespace fs = std::filesystem;

const fs::path& workDir() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("tapline-new-level-bench-" + std::to_string(getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

/// The song, made once (empty when sox could not make it).
const fs::path& song() {
    static const fs::path file = [] {
        const fs::path f = workDir() / "song.wav";
        // 96 bars of four beats at 128 beats a minute: 180 s.
        const std::string cmd = "sh '" + (fs::path(TAPLINE_SOURCE_DIR) / "tests/tools/make-song.sh").string() + "' '" +
                                f.string() + "' 128 96 48 0 44100";
        return std::system(cmd.c_str()) == 0 ? f : fs::path();
    }();
    return file;
}

void BM_AnalyseSong(benchmark::State& state) {
    if (song().empty()) return state.SkipWithError("sox could not make the song");
    auto clip = tap::AudioClip::load(song().string());
    if (!clip) return state.SkipWithError("the song does not load");
    size_t taps = 0;
    for (auto _ : state) {
        auto p = tap::game::proposeTaps(clip);
        taps = p.taps.size();
        benchmark::DoNotOptimize(p);
    }
    state.counters["taps"] = static_cast<double>(taps);
}
BENCHMARK(BM_AnalyseSong)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_NewLevel(benchmark::State& state) {
    if (song().empty()) return state.SkipWithError("sox could not make the song");
    tap::game::NewLevelRequest rq;
    rq.song = song();
    rq.name = "Bench Song";
    rq.content = TAPLINE_CONTENT_DIR;
    rq.out = workDir() / "level";
    rq.check.frameRates = {60, 144};
    rq.check.shiftStep = 0.010;
    rq.check.maxShift = 0.100;
    rq.check.jitters = {0.020};
    rq.check.seeds = 10;
    rq.check.threads = static_cast<int>(state.range(0));
    size_t turns = 0;
    for (auto _ : state) {
        fs::remove_all(rq.out);
        tap::game::NewLevelResult r = tap::game::makeNewLevel(rq);
        if (!r.problem.empty()) return state.SkipWithError(r.problem.c_str());
        turns = r.turns;
    }
    fs::remove_all(rq.out);
    state.counters["turns"] = static_cast<double>(turns);
}
BENCHMARK(BM_NewLevel)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(workDir());
    return 0;
}
