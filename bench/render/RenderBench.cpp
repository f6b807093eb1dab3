// BM_FirstLevelLights, BM_FirstLevelLightsInTurn: the first level drawn with 1, 4 and 8
// lights at 1280 x 720 (see below).
// Drawing a level: 20,000 static blocks with fog, one shadowed directional light, a
// trail of 200 segments and a UI. Counts draw calls and the CPU time to gather and
// submit a frame (the GPU's work, llvmpipe here, is waited for outside the timing).
// The second argument of the frame benchmarks moves one trail segment every frame
// (the line's head), so the kept instances are brought up to date each frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>

#include <filesystem>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/app/Screenshot.h"
#include "engine/app/Window.h"
#include "engine/io/SceneFile.h"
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

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

/// Moves the first trail segment a little each frame, to and fro.
void moveHead(World& world, int64_t frame) {
    static SceneObject head;
    if (!head || head.node().scene != &world.scene()) head = world.scene().find("Body");
    head.setPosition({static_cast<float>(frame % 40) * 0.05f - 5, 1, 0});
}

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
    bool moving = state.range(0) == 1;
    DrawList list;
    int64_t frame = 0;
    if (moving) moveHead(*world, frame++);
    list.build(world->scene(), view, &shadow);
    bool spawning = state.range(0) == 2;
    SceneObject last;
    for (auto _ : state) {
        if (moving) moveHead(*world, frame++);
        if (spawning) {
            // A new trail segment each frame and the one before it gone: the packed
            // array is laid out anew every frame.
            if (last) last.destroyNow();
            last = world->create("Spawned");
            last.setPosition({0, 1, static_cast<float>(frame++ % 100)});
            auto& r = last.add<MeshRenderer>();
            r.mesh = Mesh::builtIn(Primitive::Cube);
            r.sharedMaterial = std::make_shared<Material>(Rgba{1, 0, 0, 1});
        }
        list.build(world->scene(), view, &shadow);
        benchmark::DoNotOptimize(list.opaque().data());
    }
    state.counters["batches"] = static_cast<double>(list.opaque().size());
    state.counters["culled"] = static_cast<double>(list.culled());
    state.counters["streamed"] = static_cast<double>(list.stream().size());
}
BENCHMARK(BM_GatherLevel)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

/// The first frame of a level: every instance laid out and culled from nothing.
void BM_GatherLevelFirstFrame(benchmark::State& state) {
    auto world = makeLevel();
    Camera& cam = *Camera::main(world->scene());
    View view = View::ofCamera(cam, 16.f / 9);
    View shadow = View::make(Vec3{view.position.x, view.position.y - 60, view.position.z}, Quat::fromEuler({50, 30, 0}), glm::ortho(-30.f, 30.f, -30.f, 30.f, 0.f, 120.f));
    for (auto _ : state) {
        DrawList list;
        list.build(world->scene(), view, &shadow);
        benchmark::DoNotOptimize(list.opaque().data());
    }
}
BENCHMARK(BM_GatherLevelFirstFrame)->Unit(benchmark::kMicrosecond);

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
    bool moving = state.range(1) != 0;
    int64_t frame = 0;
    if (moving) moveHead(*world, frame++);  // into the chunk it then moves in
    renderer.draw(320, 180);                // the first frame lays everything out
    glFinish();
    double cpu = 0, gather = 0, uploaded = 0;
    for (auto _ : state) {
        if (moving) moveHead(*world, frame++);
        auto t0 = std::chrono::steady_clock::now();
        double c0 = threadSeconds();
        renderer.draw(320, 180);
        ui.draw(*world, 320, 180);
        double c1 = threadSeconds();
        auto t1 = std::chrono::steady_clock::now();
        glFinish();  // the software GPU's work is not the CPU's submit time
        double s = std::chrono::duration<double>(t1 - t0).count();
        cpu += c1 - c0;
        gather += renderer.stats().gatherMilliseconds;
        uploaded += static_cast<double>(renderer.stats().uploadedInstances);
        state.SetIterationTime(s);
    }
    auto n = static_cast<double>(state.iterations());
    // gather_ms: our own work before the first GL call (lights, culling, batching,
    // the frame's instance copies); submit_cpu_ms: the calling thread's CPU time for
    // the whole submit, which under llvmpipe holds the driver's vertex work too.
    state.counters["gather_ms"] = gather / n;
    state.counters["submit_cpu_ms"] = cpu * 1000 / n;
    state.counters["uploaded"] = uploaded / n;
    state.counters["drawCalls"] = renderer.stats().drawCalls;
    state.counters["instances"] = static_cast<double>(renderer.stats().instances);
    state.counters["culled"] = static_cast<double>(renderer.stats().culled);
    state.counters["casters"] = static_cast<double>(renderer.stats().shadowCasters);
}
BENCHMARK(BM_DrawLevelFrame)->Args({3, 0})->Args({3, 1})->Args({5, 0})->UseManualTime()->Unit(benchmark::kMillisecond);

/// The first level's scene with `count` lights: its own soft-shadowed sun (1); a cool
/// directional fill with hard shadows, a warm spot with soft shadows and a point light
/// with hard shadows (4: four shadow maps, the point light's a cube); four more point
/// lights along the road without shadows (8).
std::unique_ptr<World> firstLevelLit(int count, std::string& error) {
    WorldOptions o;
    o.headless = false;
    auto world = std::make_unique<World>(o);
    auto loaded = loadSceneFile(*world, std::filesystem::path(TAPLINE_SOURCE_DIR) / "content/levels/first/level.json");
    if (!loaded.ok()) {
        error = problemsText(loaded.problems);
        return nullptr;
    }
    world->setScene(std::move(loaded.scene));
    auto add = [&](LightKind kind, Vec3 at, Vec3 euler, Rgba color, float intensity, Shadows shadows) -> Light& {
        SceneObject s = world->create("Bench Light");
        s.setPosition(at);
        s.setEulerAngles(euler);
        auto& l = s.add<Light>();
        l.kind = kind;
        l.color = color;
        l.intensity = intensity;
        l.shadows = shadows;
        l.range = 8;
        return l;
    };
    if (count >= 4) {
        add(LightKind::Directional, {}, {35, 150, 0}, {0.6f, 0.7f, 1, 1}, 0.5f, Shadows::Hard);
        Light& spot = add(LightKind::Spot, {3, 6, 8}, {59, -56, 0}, {1, 0.8f, 0.5f, 1}, 1.5f, Shadows::Soft);
        spot.range = 15;
        spot.spotAngle = 50;
        add(LightKind::Point, {1.5f, 2, 4}, {}, {1, 0.5f, 0.3f, 1}, 1.5f, Shadows::Hard);
    }
    if (count >= 8) {
        const Vec3 along[] = {{-1.5f, 1.5f, 12}, {1.5f, 1.5f, 18}, {5, 1.5f, 21.5f}, {10, 1.5f, 24}};
        const Rgba colours[] = {{0.3f, 1, 0.5f, 1}, {0.4f, 0.5f, 1, 1}, {1, 0.3f, 0.8f, 1}, {1, 1, 0.4f, 1}};
        for (int i = 0; i < 4; ++i) add(LightKind::Point, along[i], {}, colours[i], 1.2f, Shadows::None);
    }
    world->service<Screen>().width = 1280;
    world->service<Screen>().height = 720;
    world->step(1.f / 60);
    return world;
}

/// A frame of the first level at 1280 x 720 with 1, 4 or 8 lights at the default
/// quality: the frame's time to the last pixel (the benchmark's time); gather_ms, our
/// own work before the first GL call (the lights and their shadow views, culling and
/// batching for the camera and every shadow view); submit_cpu_ms, the calling thread's
/// CPU time in draw() (llvmpipe's vertex work included); gpu_ms, a timer query around
/// the frame (llvmpipe's rasteriser threads here).
void BM_FirstLevelLights(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    const int lights = static_cast<int>(state.range(0));
    Window window;
    std::string error;
    if (!window.open({1280, 720, false, false, true, "bench"}, &error)) return state.SkipWithError(error.c_str());
    auto world = firstLevelLit(lights, error);
    if (!world) return state.SkipWithError(error.c_str());
    GlRenderer renderer(*world);
    renderer.draw(1280, 720);
    glFinish();
    writePng(readFramebuffer(1280, 720),
             std::filesystem::temp_directory_path() / ("tapline_bench_lights_" + std::to_string(lights) + ".png"));
    GLuint query = 0;
    glGenQueries(1, &query);
    double cpu = 0, gpu = 0, gather = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        glBeginQuery(GL_TIME_ELAPSED, query);
        double c0 = threadSeconds();
        renderer.draw(1280, 720);
        cpu += (threadSeconds() - c0) * 1000;
        glEndQuery(GL_TIME_ELAPSED);
        gather += renderer.stats().gatherMilliseconds;
        glFinish();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        GLuint64 ns = 0;
        glGetQueryObjectui64v(query, GL_QUERY_RESULT, &ns);
        gpu += static_cast<double>(ns) * 1e-6;
    }
    glDeleteQueries(1, &query);
    auto n = static_cast<double>(state.iterations());
    state.counters["gather_ms"] = gather / n;
    state.counters["submit_cpu_ms"] = cpu / n;
    state.counters["gpu_ms"] = gpu / n;
    state.counters["lights"] = renderer.stats().lights;
    state.counters["shadowMaps"] = renderer.stats().shadowMaps;
    state.counters["drawCalls"] = renderer.stats().drawCalls;
}
BENCHMARK(BM_FirstLevelLights)->Arg(1)->Arg(4)->Arg(8)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

/// The same three scenes drawn in turn, frame after frame, so that each meets the same
/// load on a shared machine: the median frame time of each and the ratio of the 8-light
/// frame to the one-sun frame (the benchmark's time is the three frames together).
void BM_FirstLevelLightsInTurn(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    Window window;
    std::string error;
    if (!window.open({1280, 720, false, false, true, "bench"}, &error)) return state.SkipWithError(error.c_str());
    struct Scene {
        std::unique_ptr<World> world;
        std::unique_ptr<GlRenderer> renderer;
        std::vector<double> ms;
    };
    Scene scenes[3];
    const int counts[3] = {1, 4, 8};
    for (int i = 0; i < 3; ++i) {
        scenes[i].world = firstLevelLit(counts[i], error);
        if (!scenes[i].world) return state.SkipWithError(error.c_str());
        scenes[i].renderer = std::make_unique<GlRenderer>(*scenes[i].world);
        scenes[i].renderer->draw(1280, 720);
        glFinish();
    }
    for (auto _ : state) {
        double total = 0;
        for (Scene& sc : scenes) {
            auto t0 = std::chrono::steady_clock::now();
            sc.renderer->draw(1280, 720);
            glFinish();
            double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            sc.ms.push_back(s * 1000);
            total += s;
        }
        state.SetIterationTime(total);
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[v.size() / 2];
    };
    double m[3];
    for (int i = 0; i < 3; ++i) m[i] = median(scenes[i].ms);
    state.counters["frame_ms_1"] = m[0];
    state.counters["frame_ms_4"] = m[1];
    state.counters["frame_ms_8"] = m[2];
    state.counters["ratio_8_to_1"] = m[0] > 0 ? m[2] / m[0] : 0;
}
BENCHMARK(BM_FirstLevelLightsInTurn)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(5);

}  // namespace

BENCHMARK_MAIN();
