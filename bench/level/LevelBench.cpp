// Levels played headless and drawn. BM_FirstLevelHeadless: the bundled first level
// with its own tap list, each tap stamped with its music time. BM_LongLevel*: the first
// level's plan and taps repeated 1, 10 and 50 times end to end, built by the level tool
// (the 50x level is 53 minutes long), played at 60 frames a second with the repeated
// taps. Their music is a silent clip of the level's length (1 kHz mono, mixed at
// 48 kHz like any clip), so that what grows with the length is the level and not the
// decoded music. Run with SDL_VIDEODRIVER=offscreen for the drawn benchmark.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "engine/app/LiveApp.h"
#include "engine/app/Window.h"
#include "engine/audio/AudioPlayer.h"
#include "engine/base/JsonText.h"
#include "engine/io/SceneFile.h"
#include "engine/render/Quality.h"
#include "engine/render/Screen.h"
#include "engine/render/gl/Gl.h"
#include "engine/render/gl/GlRenderer.h"
#include "engine/render/gl/GlResources.h"
#include "engine/ui/draw/UIRenderer.h"
#include "engine/world/World.h"
#include "game/core/ProgramState.h"
#include "game/line/MainLine.h"
#include "studio/HeadlessRun.h"
#include "studio/TrackBuilder.h"

using namespace tap;

namespace {
namespace fs = std::filesystem;
const fs::path kContent = fs::path(TAPLINE_SOURCE_DIR) / "content";
const fs::path kLevel = kContent / "levels/first";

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

// ------------------------------------------------------------------ long levels

struct LongLevel {
    game::LevelPlan plan;
    std::string text;  // the built scene
    size_t objects = 0;
};

/// The first level repeated `n` times, built once per run of the program.
const LongLevel* longLevel(int n, std::string* error) {
    static std::map<int, LongLevel> built;
    if (auto it = built.find(n); it != built.end()) return &it->second;
    game::PlanReadResult read = game::readLevelPlan(kLevel / "plan.json");
    if (!read.plan) {
        *error = problemsText(read.problems);
        return nullptr;
    }
    std::string baseText;
    if (!readTextFile(read.baseFile, baseText, *error)) return nullptr;
    LongLevel l;
    l.plan = game::repeatedPlan(*read.plan, n);
    game::BuiltLevel b = game::buildLevel({read.baseInProject, nlohmann::ordered_json::parse(baseText)}, l.plan);
    if (!b.problems.empty()) {
        *error = problemsText(b.problems);
        return nullptr;
    }
    l.objects = b.scene["objects"].size();
    l.text = jsonText(b.scene);
    return &built.emplace(n, std::move(l)).first->second;
}

/// Bytes the program's heap holds now.
double heapMegabytes() {
    struct mallinfo2 m = mallinfo2();
    return static_cast<double>(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

double residentMegabytes() {
    std::ifstream in("/proc/self/statm");
    long pages = 0, resident = 0;
    in >> pages >> resident;
    return static_cast<double>(resident) * 4096.0 / (1024.0 * 1024.0);
}

/// A world holding the level, with a silent music clip of its length.
std::unique_ptr<World> loadLongLevel(const LongLevel& level, std::string* error) {
    game::ProgramState::reset();
    WorldOptions wo;
    wo.projectFolder = kContent;
    auto world = std::make_unique<World>(wo);
    SceneReadOptions so;
    so.projectFolder = kContent;
    SceneLoadResult loaded = loadScene(*world, level.text, so);
    if (!loaded.ok()) {
        *error = problemsText(loaded.problems).substr(0, 400);
        return nullptr;
    }
    world->setScene(std::move(loaded.scene));
    auto line = world->findFirst<game::MainLine>();
    constexpr int kRate = 1000;
    const double seconds = level.plan.end + level.plan.runOut + 5;
    line->start_audio->setClip(
        AudioClip::fromSamples(kRate, 1, std::vector<float>(static_cast<size_t>(seconds * kRate), 0.f)));
    // The percentage timer reads the clip's length when the line begins: begin now.
    world->step(0);
    return world;
}

game::RunSummary playLong(World& world, const LongLevel& level, double seconds, std::function<void()> afterFrame = {}) {
    game::HeadlessRunOptions o;
    o.fps = 60;
    o.maxSeconds = seconds;
    o.afterFrame = std::move(afterFrame);
    return game::playHeadless(world, game::TapList{level.plan.taps}, o);
}

/// The whole level headless: the cost of a simulated second, and what it holds.
void BM_LongLevelHeadless(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::string error;
    const LongLevel* level = longLevel(n, &error);
    if (!level) return state.SkipWithError(error.c_str());
    double simulated = 0, wall = 0, heapLoaded = 0, heapEnd = 0, rssEnd = 0;
    bool won = true;
    for (auto _ : state) {
        state.PauseTiming();
        const double heapBefore = heapMegabytes();
        auto world = loadLongLevel(*level, &error);
        if (!world) return state.SkipWithError(error.c_str());
        heapLoaded = heapMegabytes() - heapBefore;
        state.ResumeTiming();
        game::RunSummary s = playLong(*world, *level, level->plan.end + 10);
        state.PauseTiming();
        won = won && s.won();
        simulated += s.simulatedSeconds;
        wall += s.wallSeconds;
        heapEnd = heapMegabytes() - heapBefore;
        rssEnd = residentMegabytes();
        world.reset();
        state.ResumeTiming();
    }
    if (!won) state.SkipWithError("the level was not won");
    state.counters["objects"] = static_cast<double>(level->objects);
    state.counters["music_s"] = level->plan.end;
    state.counters["ms_per_sim_s"] = simulated > 0 ? wall * 1000 / simulated : 0;
    state.counters["x_real_time"] = wall > 0 ? simulated / wall : 0;
    state.counters["heap_MB_loaded"] = heapLoaded;
    state.counters["heap_MB_end"] = heapEnd;
    state.counters["rss_MB"] = rssEnd;
}
// A run of the short level is over in milliseconds: more of them, for a steady figure.
BENCHMARK(BM_LongLevelHeadless)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_LongLevelHeadless)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LongLevelHeadless)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(1);

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

/// The level drawn offscreen: played headless to ten seconds into its last round, then
/// every frame of the next twenty seconds drawn (so that each level draws the same
/// stretch of track, with all the trail and pickups of the rounds before it).
void BM_LongLevelDrawn(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    const int n = static_cast<int>(state.range(0));
    std::string error;
    const LongLevel* level = longLevel(n, &error);
    if (!level) return state.SkipWithError(error.c_str());
    Window window;
    constexpr int kW = 320, kH = 180;
    if (!window.open({kW, kH, false, false, true, "bench"}, &error)) return state.SkipWithError(error.c_str());
    std::vector<double> gather, ui, step, total;
    double uploads = 0, kept = 0, spans = 0, relaid = 0, frames = 0, drawn = 0, seen = 0, chunks = 0, blocks = 0;
    for (auto _ : state) {
        auto world = loadLongLevel(*level, &error);
        if (!world) return state.SkipWithError(error.c_str());
        world->service<Screen>().width = kW;
        world->service<Screen>().height = kH;
        const double lastRound = level->plan.end - level->plan.end / n;
        playLong(*world, *level, lastRound + 10);
        GlRenderer renderer(*world);
        UIRenderer uiRenderer(renderer);
        renderer.draw(kW, kH);  // the first frame lays everything out
        uiRenderer.draw(*world, kW, kH);
        glFinish();
        double stepStart = threadSeconds();
        playLong(*world, *level, 20, [&] {
            const double t0 = threadSeconds();
            renderer.draw(kW, kH);
            const double t1 = threadSeconds();
            uiRenderer.draw(*world, kW, kH);
            const double t2 = threadSeconds();
            glFinish();  // the software GPU's work is not ours
            step.push_back((t0 - stepStart) * 1000);
            gather.push_back(renderer.stats().gatherMilliseconds);
            ui.push_back((t2 - t1) * 1000);
            total.push_back((t0 - stepStart) * 1000 + renderer.stats().gatherMilliseconds);
            uploads += static_cast<double>(renderer.stats().uploadedInstances);
            kept += static_cast<double>(renderer.stats().keptUploaded);
            spans += renderer.stats().uploadSpans;
            relaid += renderer.stats().relaid ? 1 : 0;
            drawn += static_cast<double>(renderer.stats().instances);
            seen += static_cast<double>(renderer.list().seenChunks());
            chunks = static_cast<double>(renderer.list().chunkCount());
            blocks = static_cast<double>(renderer.list().blockCount());
            frames += 1;
            stepStart = threadSeconds();
        });
    }
    auto mean = [](const std::vector<double>& v) {
        double s = 0;
        for (double x : v) s += x;
        return v.empty() ? 0 : s / static_cast<double>(v.size());
    };
    // ours_ms: the frame's step (the game and the engine's services) and the renderer's
    // work before its first GL call; gather_*: that renderer work alone; ui_ms: the
    // interface's drawing, GL calls included.
    state.counters["ours_ms"] = mean(total);
    state.counters["ours_p99_ms"] = percentile(total, 0.99);
    state.counters["step_ms"] = mean(step);
    state.counters["gather_ms"] = mean(gather);
    state.counters["gather_p95_ms"] = percentile(gather, 0.95);
    state.counters["gather_p99_ms"] = percentile(gather, 0.99);
    state.counters["ui_ms"] = mean(ui);
    // Instances sent to the GPU a frame: all of them (the kept array's changed spans, and
    // the frame's own copies of cut chunks and transparent objects), and the kept part.
    state.counters["uploaded_per_frame"] = frames > 0 ? uploads / frames : 0;
    state.counters["kept_uploaded_per_frame"] = frames > 0 ? kept / frames : 0;
    state.counters["spans_per_frame"] = frames > 0 ? spans / frames : 0;
    state.counters["relaid_frames"] = relaid;
    state.counters["frames"] = frames;
    state.counters["drawn_per_frame"] = frames > 0 ? drawn / frames : 0;
    state.counters["seen_chunks"] = frames > 0 ? seen / frames : 0;
    state.counters["chunks"] = chunks;
    state.counters["blocks"] = blocks;
}
BENCHMARK(BM_LongLevelDrawn)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(1);

// ------------------------------------------------------------------ start-up

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

/// A bare GL window that clears the screen once: what any start costs.
void BM_StartBareWindow(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    double heap = 0, rss = 0;
    for (auto _ : state) {
        const double heapBefore = heapMegabytes();
        const auto t0 = Clock::now();
        Window window;
        std::string error;
        if (!window.open({640, 360, false, false, true, "bare"}, &error)) return state.SkipWithError(error.c_str());
        glClearColor(0.2f, 0.3f, 0.4f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        window.swap();
        glFinish();
        state.SetIterationTime(msSince(t0) / 1000);
        heap = heapMegabytes() - heapBefore;
        rss = residentMegabytes();
    }
    // What the GL driver's context alone holds on the heap.
    state.counters["heap_MB"] = heap;
    state.counters["rss_MB"] = rss;
}
BENCHMARK(BM_StartBareWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

/// From nothing to the bundled first level's first frame on screen, as `tapline play`
/// starts: a world as play's (its audio started by the level's music, with whatever
/// driver SDL_AUDIODRIVER gives), the window opened while the level is read on another
/// thread (openWindowWhile) and, once the window is open, the renderer made (its
/// programs linked) and the interface's first draws done (UIRenderer::warm) while the
/// read goes on; then the first step and the first frame drawn and swapped. Argument 0: no program cache (every program compiled); 1:
/// programs loaded from a cache the run before filled; 2 and 3: the same at quality 0,
/// which `tapline play` takes on a software renderer until the player chooses one (the
/// scene drawn at half size and stretched over the window); play keeps its programs in
/// the cache, so 3 is its start after the first. window_ms: from the start until the
/// window was open; scene_ms: the level's read on its thread; programs_ms: the renderer
/// made and warmed on the window's; scene_done_ms and opened_ms: from the start until
/// the read was done, and until both sides were.
void BM_StartFirstFrame(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    // Without a sound device SDL probes ALSA and a sound server for about 100 ms before
    // it gives up; the dummy driver stands for a machine that has one.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const bool cached = state.range(0) % 2 == 1;
    const int quality = state.range(0) >= 2 ? 0 : 3;
    const fs::path cache = fs::temp_directory_path() / ("tapline-bench-programs-" + std::to_string(::getpid()));
    fs::remove_all(cache);
    setProgramCache(cached ? cache : fs::path());
    if (cached) {
        // Filled once, as by an earlier start.
        Window window;
        std::string error;
        if (!window.open({640, 360, false, false, true, "fill"}, &error)) return state.SkipWithError(error.c_str());
        World world;
        GlRenderer renderer(world);
        UIRenderer ui(renderer);
    }
    double window = 0, scene = 0, sceneDone = 0, opened = 0, programs = 0, first = 0, second = 0, heap = 0, rss = 0;
    for (auto _ : state) {
        game::ProgramState::reset();
        const double heapBefore = heapMegabytes();
        const auto t0 = Clock::now();
        WorldOptions options;
        options.headless = false;
        World world(options);
        Window w;
        std::unique_ptr<LiveDrawing> drawing;
        std::string error;
        bool loadedOk = false;
        double sceneMs = 0, sceneDoneMs = 0;
        const bool open = openWindowWhile(
            w, {640, 360, false, false, true, "start"},
            [&] {
                const auto t = Clock::now();
                auto loaded = loadSceneFile(world, kLevel / "level.json");
                if (!loaded.ok()) return;
                world.setScene(std::move(loaded.scene));
                world.service<Quality>().setLevel(quality);
                loadedOk = true;
                sceneMs = msSince(t);
                sceneDoneMs = msSince(t0);
            },
            &error,
            [&] {
                // As play: the renderer made and the interface's first draws done while
                // the level is still read.
                const auto t = Clock::now();
                window += msSince(t0);
                drawing = std::make_unique<LiveDrawing>(world);
                drawing->ui->warm(640, 360);
                programs += msSince(t);
            });
        if (!open) return state.SkipWithError(error.c_str());
        if (!loadedOk) return state.SkipWithError("the first level does not load");
        scene += sceneMs;
        sceneDone += sceneDoneMs;
        opened += msSince(t0);
        GlRenderer& renderer = *drawing->scene;
        UIRenderer& ui = *drawing->ui;
        auto t = Clock::now();
        world.step(1.f / 60);
        renderer.draw(640, 360);
        ui.draw(world, 640, 360);
        w.swap();
        glFinish();
        first += msSince(t);
        state.SetIterationTime(msSince(t0) / 1000);
        heap = heapMegabytes() - heapBefore;
        rss = residentMegabytes();
        // The same frame again, with every program the driver builds at a first draw
        // built: what drawing it costs.
        t = Clock::now();
        renderer.draw(640, 360);
        ui.draw(world, 640, 360);
        w.swap();
        glFinish();
        second += msSince(t);
    }
    setProgramCache({});
    fs::remove_all(cache);
    const auto n = static_cast<double>(state.iterations());
    state.counters["window_ms"] = window / n;
    state.counters["scene_ms"] = scene / n;
    state.counters["scene_done_ms"] = sceneDone / n;
    state.counters["opened_ms"] = opened / n;
    state.counters["programs_ms"] = programs / n;
    state.counters["first_frame_ms"] = first / n;
    state.counters["second_frame_ms"] = second / n;
    // The heap the window, the level and the renderer hold at the first frame (the
    // GL driver's own allocations included), and the process's resident memory.
    state.counters["heap_MB"] = heap;
    state.counters["rss_MB"] = rss;
}
BENCHMARK(BM_StartFirstFrame)->DenseRange(0, 3)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

static void BM_FirstLevelHeadless(benchmark::State& state) { playFirstLevel(state, static_cast<double>(state.range(0)), 0); }
BENCHMARK(BM_FirstLevelHeadless)->Arg(60)->Arg(144)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
