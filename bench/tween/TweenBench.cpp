#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "engine/tween/Tweens.h"
#include "engine/world/World.h"

using namespace tap;

namespace {
std::atomic<long> gAllocations{0};
}  // namespace

// Counting replacements of the global allocation functions (gcc sees malloc/free
// through the replaced new/delete and warns of a mismatch that is not there).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t n) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

// One tween step with 10,000 running tweens: position tweens on 10,000 objects
// (half world, half local), long enough that none ends during the run.
static void BM_Advance10kTransformTweens(benchmark::State& state) {
    World w;
    Tweens& tweens = w.service<Tweens>();
    for (int i = 0; i < 10000; ++i) {
        SceneObject o = w.create("O");
        tween::moveTo(o, {float(i), 1, 2}, 1e6f, i % 2 == 0);
    }
    for (auto _ : state) tweens.tweenPhase(0.001f);
    state.counters["tweens"] = static_cast<double>(tweens.running());
}
BENCHMARK(BM_Advance10kTransformTweens)->Unit(benchmark::kMillisecond);

// The same with rotation tweens (Euler angles to a quaternion every write).
static void BM_Advance10kRotationTweens(benchmark::State& state) {
    World w;
    Tweens& tweens = w.service<Tweens>();
    for (int i = 0; i < 10000; ++i) tween::rotateTo(w.create("O"), {0, float(i % 360), 0}, 1e6f);
    for (auto _ : state) tweens.tweenPhase(0.001f);
}
BENCHMARK(BM_Advance10kRotationTweens)->Unit(benchmark::kMillisecond);

// 10,000 tweens through std::function getters and setters.
static void BM_Advance10kValueTweens(benchmark::State& state) {
    World w;
    Tweens& tweens = w.service<Tweens>();
    std::vector<float> values(10000);
    for (int i = 0; i < 10000; ++i) {
        float* v = &values[i];
        tween::value<float>(w, TweenOwner::scene(), [v] { return *v; }, [v](float x) { *v = x; }, 1.f, 1e6f);
    }
    for (auto _ : state) tweens.tweenPhase(0.001f);
}
BENCHMARK(BM_Advance10kValueTweens)->Unit(benchmark::kMillisecond);

// Starting a tween once the pool is warm: time and heap allocations per start.
static void BM_StartTweenWarmPool(benchmark::State& state) {
    World w;
    Tweens& tweens = w.service<Tweens>();
    std::vector<SceneObject> objects;
    for (int i = 0; i < 1000; ++i) objects.push_back(w.create("O"));
    auto batch = [&] {
        for (auto& o : objects) tween::moveTo(o, {1, 2, 3}, 0.5f);
        tweens.killAll();
    };
    batch();  // grows the pool
    long before = gAllocations.load();
    int64_t starts = 0;
    for (auto _ : state) {
        batch();
        starts += static_cast<int64_t>(objects.size());
    }
    state.counters["allocs_per_start"] = static_cast<double>(gAllocations.load() - before) / static_cast<double>(starts);
    state.SetItemsProcessed(starts);
}
BENCHMARK(BM_StartTweenWarmPool)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
