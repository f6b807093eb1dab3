// The first level played headless with its own tap list, each tap stamped with its
// music time: how many times faster than real time a run goes.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "engine/io/SceneFile.h"
#include "engine/world/World.h"
#include "game/core/ProgramState.h"
#include "game/tools/HeadlessRun.h"

using namespace tap;

namespace {
const std::filesystem::path kLevel = std::filesystem::path(TAPLINE_SOURCE_DIR) / "content/levels/first";

void playFirstLevel(benchmark::State& state, double fps, double jitter) {
    std::string error;
    auto taps = game::TapList::read(kLevel / "taps.txt", &error);
    if (!taps) {
        state.SkipWithError(error.c_str());
        return;
    }
    double simulated = 0, wall = 0;
    for (auto _ : state) {
        state.PauseTiming();
        game::ProgramState::reset();
        World world;
        auto loaded = loadSceneFile(world, kLevel / "level.json");
        if (!loaded.ok()) {
            state.SkipWithError("the first level does not load");
            return;
        }
        world.setScene(std::move(loaded.scene));
        state.ResumeTiming();
        game::HeadlessRunOptions o;
        o.fps = fps;
        o.jitter = jitter;
        game::RunSummary s = game::playHeadless(world, *taps, o);
        simulated += s.simulatedSeconds;
        wall += s.wallSeconds;
        benchmark::DoNotOptimize(s);
    }
    state.counters["x_real_time"] = wall > 0 ? simulated / wall : 0;
}
}  // namespace

static void BM_FirstLevelHeadless(benchmark::State& state) { playFirstLevel(state, static_cast<double>(state.range(0)), 0); }
BENCHMARK(BM_FirstLevelHeadless)->Arg(60)->Arg(144)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
