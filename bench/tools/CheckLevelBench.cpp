// check-level on the bundled first level: the whole report (22 frame rates, the shift
// search, 3 tap errors for each kind of player) with 10 seeds an error instead of 100,
// played on 1 and on 2 threads. Each run builds the level in a world of its own from
// files read and parsed once a check, as `tapline check-level` does.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "engine/io/SceneFile.h"
#include "engine/world/World.h"
#include "studio/LevelCheck.h"

namespace {

namespace fs = std::filesystem;
const fs::path kFirst = fs::path(TAPLINE_CONTENT_DIR) / "levels/first";

void BM_CheckFirstLevel(benchmark::State& state) {
    std::string error;
    auto taps = tap::game::TapList::read(kFirst / "taps.txt", &error);
    if (!taps) return state.SkipWithError(error.c_str());
    tap::SceneReadOptions shared;
    auto load = [&shared](tap::World& world) {
        auto r = tap::loadSceneFile(world, kFirst / "level.json", shared);
        if (!r.ok()) return false;
        world.setScene(std::move(r.scene));
        return true;
    };
    tap::game::LevelCheckOptions o;
    o.seeds = 10;
    o.threads = static_cast<int>(state.range(0));
    size_t runs = 0;
    for (auto _ : state) {
        shared.cache = std::make_shared<tap::SceneReadCache>();  // every check reads the files once
        auto report = tap::game::checkLevel(load, *taps, o);
        runs = report.rates.size();
        for (auto& j : report.jitter) runs += static_cast<size_t>(j.runs);
        benchmark::DoNotOptimize(report);
    }
    state.counters["runs"] = static_cast<double>(runs);
}
BENCHMARK(BM_CheckFirstLevel)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
