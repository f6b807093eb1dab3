// The bundled menu left alone in a 1280 x 720 window, played live as `tapline play`
// plays it: the cores the process keeps busy (its CPU time over the wall time, the
// software renderer's threads included) and the frames it draws a second. Run with
// SDL_VIDEODRIVER=offscreen (or under Xvfb) and SDL_AUDIODRIVER=dummy.
//
// The first argument is the frame cap: 0 for the default (the display's refresh rate,
// 60 when it does not say), else that many frames a second at most. The second is the
// quality level on the software renderer: -1 for a player's default (the lowest, when
// the player chose none), else that level.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>

#include "engine/app/LiveApp.h"
#include "engine/app/SceneList.h"
#include "engine/io/Project.h"
#include "engine/io/SceneFile.h"
#include "engine/log/Log.h"
#include "engine/world/World.h"

namespace {

using namespace tap;

double processSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void BM_IdleMenu(benchmark::State& state) {
    const std::filesystem::path content = std::filesystem::path(TAPLINE_SOURCE_DIR) / "content";
    auto project = readProject(content / "project.json");
    if (!project.project) {
        state.SkipWithError("the bundled project does not read");
        return;
    }
    constexpr double kSeconds = 4;
    for (auto _ : state) {
        WorldOptions wo;
        World world(wo);
        SceneReadOptions ro;
        ro.projectFolder = project.project->folder;
        ro.buildIndex = 0;
        auto loaded = loadSceneFile(world, project.project->scenePath(0), ro);
        if (!loaded.ok()) {
            state.SkipWithError("the menu does not load");
            return;
        }
        world.setScene(std::move(loaded.scene));
        world.service<SceneList>().setProject(*project.project);
        LiveOptions o;
        o.window = {1280, 720, false, true, false, "idle menu"};
        o.fontFile = project.project->fontFile;
        o.fontFace = project.project->fontFace;
        if (state.range(0) > 0) o.maxFps = static_cast<double>(state.range(0));
        o.softwareQuality = state.range(1) < 0 ? 0 : static_cast<int>(state.range(1));
        o.stopAfter = kSeconds;
        const double cpu0 = processSeconds();
        const auto wall0 = std::chrono::steady_clock::now();
        LiveResult r = runLive(world, o);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        const double cpu = processSeconds() - cpu0;
        if (r.exitCode) {
            state.SkipWithError(("no window: " + r.error).c_str());
            return;
        }
        state.counters["cores"] = cpu / wall;
        state.counters["fps"] = static_cast<double>(r.frames) / wall;
    }
}
BENCHMARK(BM_IdleMenu)
    ->Args({0, -1})
    ->Args({0, 3})
    ->Args({240, 3})
    ->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
