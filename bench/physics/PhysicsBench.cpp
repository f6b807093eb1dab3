// One physics step of a line over a track of static unit boxes, in the engine and in a
// bare Bullet world holding the same boxes, side by side.
//
//   Engine/Run/N      the line runs the whole track (boxes join and leave near it)
//   Engine/Shuttle/N  the line goes to and fro over the first ten boxes
//   Bare/Same/N       bare Bullet: exactly the boxes the engine holds for the shuttle
//   Bare/All/N        bare Bullet with every box (what a plain world costs)

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

#include "engine/log/Log.h"
#include "engine/physics/Physics.h"
#include "engine/world/World.h"

namespace {

using namespace tap;

constexpr float kStep = World::kFixedStep;
constexpr float kSpeed = 12;

struct EngineTrack {
    std::unique_ptr<World> world = std::make_unique<World>();
    SceneObject line;
    Physics* physics = nullptr;
    float dir = 1;

    explicit EngineTrack(int boxes) {
        for (int i = 0; i < boxes; ++i) {
            SceneObject b = world->create("Block");
            b.setPosition({float(i), 0, 0});
            b.add<BoxCollider>();
        }
        line = world->create("Line");
        line.setPosition({0, 1, 0});
        line.add<BoxCollider>();
        line.add<RigidBody>().setFreezeRotation(true);
        physics = &world->service<Physics>();
        for (int i = 0; i < 50; ++i) physics->physicsPhase(kStep);  // settle
    }
    // Code moves the line as the runner does, then one fixed step.
    void run(float length) {
        Vec3 p = line.position();
        if (p.x > length) p.x = 0;
        line.setPosition({p.x + kSpeed * kStep, p.y, 0});
        physics->physicsPhase(kStep);
    }
    void shuttle() {
        Vec3 p = line.position();
        if (p.x > 9) dir = -1;
        if (p.x < 1) dir = 1;
        line.setPosition({p.x + dir * kSpeed * kStep, p.y, 0});
        physics->physicsPhase(kStep);
    }
};

struct BareWorld {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    btBoxShape unit{btVector3(0.5f, 0.5f, 0.5f)};
    std::vector<std::unique_ptr<btCollisionObject>> statics;
    std::unique_ptr<btRigidBody> line;
    float dir = 1;

    explicit BareWorld(const std::vector<Vec3>& boxes) {
        world.setGravity({0, -9.81f, 0});
        world.setForceUpdateAllAabbs(false);
        for (Vec3 p : boxes) {
            auto co = std::make_unique<btCollisionObject>();
            co->setCollisionShape(&unit);
            co->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z)));
            co->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
            co->forceActivationState(ISLAND_SLEEPING);
            world.addCollisionObject(co.get(), 2, 1);
            statics.push_back(std::move(co));
        }
        btVector3 inertia;
        unit.calculateLocalInertia(1, inertia);
        line = std::make_unique<btRigidBody>(btRigidBody::btRigidBodyConstructionInfo(1, nullptr, &unit, inertia));
        line->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, 1, 0)));
        line->forceActivationState(DISABLE_DEACTIVATION);
        line->setAngularFactor(0);
        world.addRigidBody(line.get(), 1, 3);
        for (int i = 0; i < 50; ++i) world.stepSimulation(kStep, 0);
    }
    // The same work the engine must do at the least: move the line, step, read its pose.
    void shuttle() {
        btTransform t = line->getWorldTransform();
        if (t.getOrigin().x() > 9) dir = -1;
        if (t.getOrigin().x() < 1) dir = 1;
        t.getOrigin().setX(t.getOrigin().x() + dir * kSpeed * kStep);
        line->setWorldTransform(t);
        world.stepSimulation(kStep, 0);
        benchmark::DoNotOptimize(line->getWorldTransform().getOrigin().y());
    }
};

void quiet() { Log::instance().setEcho(false); }

void EngineRun(benchmark::State& state) {
    quiet();
    int n = int(state.range(0));
    EngineTrack track(n);
    for (auto _ : state) track.run(float(n - 2));
    state.counters["simulated"] = double(track.physics->stats().simulated);
}

void EngineShuttle(benchmark::State& state) {
    quiet();
    EngineTrack track(int(state.range(0)));
    for (auto _ : state) track.shuttle();
    state.counters["simulated"] = double(track.physics->stats().simulated);
}

void EngineRayCast(benchmark::State& state) {
    quiet();
    EngineTrack track(int(state.range(0)));
    for (auto _ : state) {
        track.run(float(state.range(0) - 2));
        benchmark::DoNotOptimize(track.physics->raycast(track.line.position(), Vec3::down(), 0.6f));
    }
}

void BareSame(benchmark::State& state) {
    quiet();
    // The boxes the engine keeps in its Bullet world for the same shuttle.
    EngineTrack track(int(state.range(0)));
    for (int i = 0; i < 200; ++i) track.shuttle();
    std::vector<Vec3> boxes;
    for (SceneObject o : track.physics->simulatedObjects())
        if (!(o == track.line)) boxes.push_back(o.position());
    BareWorld bare(boxes);
    for (auto _ : state) bare.shuttle();
    state.counters["simulated"] = double(boxes.size() + 1);
}

void BareAll(benchmark::State& state) {
    std::vector<Vec3> boxes;
    for (int i = 0; i < state.range(0); ++i) boxes.push_back({float(i), 0, 0});
    BareWorld bare(boxes);
    for (auto _ : state) bare.shuttle();
    state.counters["simulated"] = double(boxes.size() + 1);
}

}  // namespace

BENCHMARK(EngineRun)->Name("Engine/Run")->Arg(2000)->Arg(20000);
BENCHMARK(EngineShuttle)->Name("Engine/Shuttle")->Arg(2000)->Arg(20000);
BENCHMARK(BareSame)->Name("Bare/Same")->Arg(2000)->Arg(20000);
BENCHMARK(BareAll)->Name("Bare/All")->Arg(2000)->Arg(20000);
BENCHMARK(EngineRayCast)->Name("Engine/RunAndRayCast")->Arg(20000);

BENCHMARK_MAIN();
