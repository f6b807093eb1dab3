// Loading a scene of 10,000 objects, next to parsing its JSON alone (nlohmann's parse,
// and the engine's own).
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "engine/base/JsonText.h"
#include "engine/io/SceneFile.h"
#include "engine/world/World.h"

#include "LevelText.h"

namespace {

void BM_ParseJsonOnly(benchmark::State& state) {
    const std::string& text = tap::bench::levelText();
    for (auto _ : state) {
        auto doc = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseJsonOnly)->Unit(benchmark::kMillisecond);

// The same text through the engine's own parse (the quick one, nlohmann's for what it
// declines): the load's parse alone, so what the load adds over it reads off too.
void BM_ParseJsonText(benchmark::State& state) {
    const std::string& text = tap::bench::levelText();
    for (auto _ : state) {
        nlohmann::json doc;
        std::string error;
        if (!tap::parseJsonText(text, doc, error)) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseJsonText)->Unit(benchmark::kMillisecond);

void BM_LoadScene10k(benchmark::State& state) {
    const std::string& text = tap::bench::levelText();
    tap::World world;
    for (auto _ : state) {
        tap::SceneLoadResult r = tap::loadScene(world, text);
        if (!r.ok()) state.SkipWithError(tap::problemsText(r.problems).c_str());
        state.PauseTiming();
        r.scene.reset();  // tearing the scene down is not loading it
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LoadScene10k)->Unit(benchmark::kMillisecond);

void BM_WriteScene10k(benchmark::State& state) {
    tap::World world;
    tap::SceneLoadResult r = tap::loadScene(world, tap::bench::levelText());
    for (auto _ : state) benchmark::DoNotOptimize(tap::writeSceneText(*r.scene));
}
BENCHMARK(BM_WriteScene10k)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
