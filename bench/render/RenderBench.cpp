// Drawing a level: 20,000 static blocks with fog, one shadowed directional light, a
// trail of 200 segments and a UI. Counts draw calls and the CPU time to gather and
// submit a frame (the GPU's work, llvmpipe here, is waited for outside the timing).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/app/Window.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Polyline.h"
#include "engine/render/Quality.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/Screen.h"
#include "engine/render/gl/Gl.h"
#include "engine/render/gl/GlRenderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UIGraphics.h"
#include "engine/ui/UIRect.h"
#include "engine/ui/draw/UIRenderer.h"
#include "engine/world/World.h"

namespace {

using namespace tap;

std::unique_ptr<World> makeLevel() {
    auto world = std::make_unique<World>();
    Scene& scene = world->scene();
    auto& rs = RenderSettings::of(scene);
    rs.fog = {true, FogMode::Linear, {0.8f, 0.6f, 0.7f, 1}, 0, 40, 160};
    SceneObject cam = world->create("Main Camera");
    cam.setTag("MainCamera");
    cam.setPosition({0, 12, -20});
    cam.setEulerAngles({25, 0, 0});
    cam.add<Camera>().farClip = 250;
    SceneObject sun = world->create("Sun");
    sun.setEulerAngles({50, 30, 0});
    auto& light = sun.add<Light>();
    light.shadows = Shadows::Soft;

    // The road: 20,000 blocks in a band 50 wide and 400 long, in four materials.
    std::shared_ptr<Material> looks[4];
    for (int i = 0; i < 4; ++i) looks[i] = std::make_shared<Material>(Rgba{0.2f * i, 0.5f, 0.8f, 1});
    auto cube = Mesh::builtIn(Primitive::Cube);
    for (int i = 0; i < 20000; ++i) {
        SceneObject b = world->create("Block");
        b.setPosition({static_cast<float>(i % 50) * 2 - 50, static_cast<float>((i * 7) % 3) * 0.5f - 1,
                       static_cast<float>(i / 50) * 1.0f});
        auto& r = b.add<MeshRenderer>();
        r.mesh = cube;
        r.sharedMaterial = looks[(i / 50) % 4];
    }
    // The trail: 200 body segments behind the line, and a tracer line through them.
    auto trail = std::make_shared<Material>(Rgba{1, 0.3f, 0.2f, 1});
    SceneObject tracer = world->create("Tracer");
    auto& line = tracer.add<Polyline>();
    for (int i = 0; i < 200; ++i) {
        SceneObject s = world->create("Body");
        Vec3 p{static_cast<float>((i / 20) % 2 ? i % 20 : 20 - i % 20) * 0.5f - 5, 1, static_cast<float>(i) * 0.5f};
        s.setPosition(p);
        s.setLocalScale({0.9f, 0.9f, 0.9f});
        auto& r = s.add<MeshRenderer>();
        r.mesh = cube;
        r.sharedMaterial = trail;
        line.points.push_back(p + Vec3{0, 1, 0});
    }
    // The UI: a panel, a progress bar and two texts.
    SceneObject canvas = world->create("Canvas");
    canvas.add<Canvas>();
    for (int i = 0; i < 3; ++i) {
        SceneObject e = world->create("Image", canvas);
        auto& rect = e.add<UIRect>();
        rect.anchorPosition = {0, 400 - 120.f * i};
        rect.size = {600, 80};
        e.add<UIImage>().color = {1, 1, 1, 0.6f};
    }
    for (const char* text : {"画质：极低", "87%"}) {
        SceneObject t = world->create("Text", canvas);
        t.add<UIRect>().size = {600, 80};
        t.add<UIText>().text = text;
    }
    world->service<Screen>().width = 1280;
    world->service<Screen>().height = 720;
    world->step(1.f / 60);
    return world;
}

void BM_GatherLevel(benchmark::State& state) {
    auto world = makeLevel();
    Camera& cam = *Camera::main(world->scene());
    View view = View::ofCamera(cam, 16.f / 9);
    View shadow = View::make(Vec3{view.position.x, view.position.y - 60, view.position.z}, Quat::fromEuler({50, 30, 0}), glm::ortho(-30.f, 30.f, -30.f, 30.f, 0.f, 120.f));
    DrawList list;
    for (auto _ : state) {
        list.build(world->scene(), view, &shadow);
        benchmark::DoNotOptimize(list.opaque().data());
    }
    state.counters["batches"] = static_cast<double>(list.opaque().size());
    state.counters["culled"] = static_cast<double>(list.culled());
}
BENCHMARK(BM_GatherLevel)->Unit(benchmark::kMicrosecond);

void BM_DrawLevelFrame(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    auto world = makeLevel();
    world->service<Quality>().setLevel(static_cast<int>(state.range(0)));
    Window window;
    std::string error;
    if (!window.open({320, 180, false, false, true, "bench"}, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    GlRenderer renderer(*world);
    UIRenderer ui(renderer);
    double cpu = 0, gather = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        renderer.draw(320, 180);
        ui.draw(*world, 320, 180);
        auto t1 = std::chrono::steady_clock::now();
        glFinish();  // the software GPU's work is not the CPU's submit time
        double s = std::chrono::duration<double>(t1 - t0).count();
        cpu += s;
        gather += renderer.stats().gatherMilliseconds;
        state.SetIterationTime(s);
    }
    state.counters["gather_ms"] = gather / static_cast<double>(state.iterations());
    state.counters["drawCalls"] = renderer.stats().drawCalls;
    state.counters["instances"] = static_cast<double>(renderer.stats().instances);
    state.counters["culled"] = static_cast<double>(renderer.stats().culled);
    state.counters["casters"] = static_cast<double>(renderer.stats().shadowCasters);
}
BENCHMARK(BM_DrawLevelFrame)->Arg(3)->Arg(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
