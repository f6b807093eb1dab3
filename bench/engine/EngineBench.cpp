#include <benchmark/benchmark.h>

#include "engine/world/World.h"

using namespace tap;

namespace {

class Empty : public Behaviour {
    TAP_COMPONENT(Empty)
public:
    void onFrame() override {}
};

class Part : public Component {
    TAP_COMPONENT(Part)
public:
    SceneObject link;
    float value = 1;
};

}  // namespace

TAP_REGISTER(Empty, tap::Behaviour) {}
TAP_REGISTER(Part, tap::Component) {
    TAP_FIELD(link);
    TAP_FIELD(value);
}

// One frame of hook dispatch over 10,000 behaviours with an empty onFrame.
static void BM_FrameDispatch10k(benchmark::State& state) {
    World w;
    for (int i = 0; i < 10000; ++i) w.create("O").add<Empty>();
    w.step(0.016f);  // onBegin for all
    for (auto _ : state) w.step(0.016f);
    state.counters["ns_per_hook"] = benchmark::Counter(10000.0 * state.iterations(),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FrameDispatch10k)->Unit(benchmark::kMillisecond);

// Clone of a 3-object template with a reference inside it, then destroy at once.
static void BM_Clone3ObjectTemplate(benchmark::State& state) {
    World w;
    SceneObject tpl = w.scene().createTemplate("T");
    SceneObject a = w.scene().createTemplate("A", tpl);
    SceneObject b = w.scene().createTemplate("B", a);
    tpl.add<Part>().link = b;
    b.add<Part>();
    Vec3 at{1, 2, 3};
    Quat rot = Quat::fromEuler({0, 90, 0});
    for (auto _ : state) {
        SceneObject c = w.clone(tpl, at, rot);
        benchmark::DoNotOptimize(c);
        state.PauseTiming();
        c.destroyNow();
        w.scene().endOfFrame();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Clone3ObjectTemplate)->Unit(benchmark::kMicrosecond);

// Find-first-by-type with 10,000 other objects in the scene: an index lookup.
static void BM_FindFirstByType(benchmark::State& state) {
    World w;
    for (int i = 0; i < 10000; ++i) w.create("O").add<Empty>();
    w.create("P").add<Part>();
    for (auto _ : state) benchmark::DoNotOptimize(w.findFirst<Part>());
}
BENCHMARK(BM_FindFirstByType)->Unit(benchmark::kNanosecond);

BENCHMARK_MAIN();
