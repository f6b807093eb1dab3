// Thousands of colliders on one object (a shared level can hold them): loading the
// scene, a physics step with a body among them, and clearing the scene must grow
// linearly with their number. Each collider is a zone the body stands in, so every
// step brings an event for each.

#include <benchmark/benchmark.h>

#include <string>

#include "engine/io/SceneFile.h"
#include "engine/log/Log.h"
#include "engine/physics/Physics.h"
#include "engine/world/World.h"

namespace {

using namespace tap;

std::string sceneText(int colliders) {
    std::string s = R"({"objects": [{"id": "many", "name": "Many", "components": [)";
    for (int i = 0; i < colliders; ++i) {
        if (i) s += ',';
        s += R"({"type": "BoxCollider", "isTrigger": true, "center": [)" + std::to_string(i % 50 * 0.5) + ", 0, " +
             std::to_string(i / 50 * 0.5) + "]}";
    }
    s += R"(]}, {"id": "body", "name": "Body", "position": [12, 0.5, 12], "scale": [30, 1, 30], "components": [
             {"type": "BoxCollider"}, {"type": "RigidBody", "useGravity": false, "freezeRotationX": true,
              "freezeRotationY": true, "freezeRotationZ": true}]}]})";
    return s;
}

void load(World& world, const std::string& text) {
    SceneLoadResult r = loadScene(world, text);
    if (!r.ok()) throw std::runtime_error(problemsText(r.problems));
    world.setScene(std::move(r.scene));
}

void LoadAndClear(benchmark::State& state) {
    Log::instance().setEcho(false);
    const std::string text = sceneText(int(state.range(0)));
    for (auto _ : state) {
        World world;
        load(world, text);
        world.step(World::kFixedStep);
    }
}

void Step(benchmark::State& state) {
    Log::instance().setEcho(false);
    World world;
    load(world, sceneText(int(state.range(0))));
    world.step(World::kFixedStep);
    for (auto _ : state) world.step(World::kFixedStep);
}

}  // namespace

BENCHMARK(LoadAndClear)->Name("ManyColliders/LoadStepAndClear")->Arg(2500)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(Step)->Name("ManyColliders/Step")->Arg(2500)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
