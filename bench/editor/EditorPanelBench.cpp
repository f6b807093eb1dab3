// The editor panel's frame (laying the panel out and drawing it) over scenes of 1,000 and
// 10,000 blocks under one parent: with the tree closed and one block's components shown,
// and with a filter that opens the tree on every block. Run with
// SDL_VIDEODRIVER=offscreen; the frame is drawn by Mesa's llvmpipe on the CPU.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "engine/app/Window.h"
#include "engine/editor/EditorPanel.h"
#include "engine/physics/BoxCollider.h"
#include "engine/render/gl/Gl.h"
#include "engine/world/World.h"

using namespace tap;

namespace {

// The window the panel is drawn in: offscreen unless the caller chose a driver.
bool openWindow(Window& window, benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    std::string error;
    if (window.open({.width = 1280, .height = 720, .vsync = false, .hidden = true}, &error)) return true;
    state.SkipWithError(error.c_str());
    return false;
}

void panelFrame(benchmark::State& state, bool filtered) {
    Window window;
    if (!openWindow(window, state)) return;
    World world;
    SceneObject track = world.create("Track");
    SceneObject some;
    for (int64_t i = 0; i < state.range(0); ++i) {
        SceneObject b = world.create("Block " + std::to_string(i), track);
        b.add<BoxCollider>();
        if (i == 7) some = b;
    }
    EditorPanel panel(world);
    panel.attach(window);
    panel.select(some);
    panel.draw(world, 1280, 720);
    if (filtered) panel.setFilter("Block");
    for (auto _ : state) {
        panel.draw(world, 1280, 720);
        glFinish();
    }
    panel.detach();
}

// Opening the panel: ImGui's context, its backends' GL objects and the font atlas (the
// system font with the common Chinese glyphs), and the first frame drawn.
void BM_PanelOpen(benchmark::State& state) {
    Window window;
    if (!openWindow(window, state)) return;
    World world;
    world.create("Track");
    for (auto _ : state) {
        EditorPanel panel(world);
        panel.attach(window);
        panel.draw(world, 1280, 720);
        glFinish();
        panel.detach();
    }
}

void BM_PanelFrame(benchmark::State& state) { panelFrame(state, false); }
void BM_PanelFrameFiltered(benchmark::State& state) { panelFrame(state, true); }

}  // namespace

BENCHMARK(BM_PanelOpen)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PanelFrame)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanelFrameFiltered)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
