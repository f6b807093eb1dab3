// Deep trees: a scene whose objects are each the parent of the next, loaded, switched
// off and on at its root, taken down, and written. Each should cost what the object count does,
// not its square.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/io/SceneFile.h"
#include "engine/world/World.h"

namespace {

// Builds the scene text for n objects, each naming the one before it as parent, so the depth
// equals n. For n = 3: o0 has no parent, o1 names o0, o2 names o1. A parent's entry comes before
// its child's.
std::string chain(int64_t n) {
    std::string s = R"({"objects": [)";
    for (int64_t i = 0; i < n; ++i) {
        s += (i ? ",{" : "{") + std::string(R"("id": "o)") + std::to_string(i) + "\"";
        if (i) s += R"(, "parent": "o)" + std::to_string(i - 1) + "\"";
        s += "}";
    }
    return s + "]}";
}

void BM_LoadDeepChain(benchmark::State& state) {
    const std::string text = chain(state.range(0));
    tap::World world;
    for (auto _ : state) {
        tap::SceneLoadResult r = tap::loadScene(world, text);
        if (!r.ok()) state.SkipWithError(tap::problemsText(r.problems).c_str());
        state.PauseTiming();
        // The teardown is kept off the clock here; the next benchmark times it.
        r.scene.reset();
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
}
// Runs n = 1000, 10000 and 100000 and fits a growth curve: linear cost rises about tenfold a step,
// quadratic about a hundredfold.
BENCHMARK(BM_LoadDeepChain)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_SwitchAndTakeDownDeepChain(benchmark::State& state) {
    const std::string text = chain(state.range(0));
    tap::World world;
    for (auto _ : state) {
        state.PauseTiming();
        tap::SceneLoadResult r = tap::loadScene(world, text);
        // o0 is the only object without a parent, so switching it concerns the whole chain below.
        tap::SceneObject root = r.scene->roots().front();
        state.ResumeTiming();
        root.setActive(false);
        root.setActive(true);
        // Inside the timed part, so the figure covers both switches and the teardown.
        r.scene.reset();
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SwitchAndTakeDownDeepChain)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_WriteDeepChain(benchmark::State& state) {
    const std::string text = chain(state.range(0));
    tap::World world;
    // Loaded once before the loop, so only the writing is timed.
    tap::SceneLoadResult r = tap::loadScene(world, text);
    for (auto _ : state) benchmark::DoNotOptimize(tap::writeSceneText(*r.scene));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_WriteDeepChain)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace

BENCHMARK_MAIN();
