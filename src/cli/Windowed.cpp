#include "cli/Windowed.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

#include <CLI/CLI.hpp>

#include "cli/Options.h"
#include "cli/SceneLoad.h"
#include "engine/app/LiveApp.h"
#include "engine/app/Paths.h"
#include "engine/app/SceneWatch.h"
#include "engine/audio/MusicClock.h"
#include "engine/editor/EditorPanel.h"
#include "engine/prefs/Prefs.h"
#include "engine/render/gl/GlRenderer.h"
#include "engine/render/gl/GlResources.h"
#include "engine/ui/draw/UIRenderer.h"
#include "engine/world/World.h"
#include "game/menu/SettingsPanels.h"
#include "studio/HeadlessRun.h"
#include "studio/TimingCommands.h"

namespace tap::cli {

void addWindowOptions(CLI::App& cmd, WindowedOptions& w) {
    cmd.add_option("--width", w.width, "window width in pixels (default 1280, less on a smaller display)")
        ->check(CLI::Range(16, 16384));
    cmd.add_option("--height", w.height, "window height in pixels (default 720, less on a smaller display)")
        ->check(CLI::Range(16, 16384));
    cmd.add_flag("--fullscreen", w.fullscreen, "start in full screen (F11 switches)");
    cmd.add_flag("--no-vsync", w.noVsync, "do not wait for the display's refresh");
    cmd.add_option("--max-fps", w.maxFps,
                   "frames a second at most (default: the display's refresh rate, 60 when unknown; 0: no cap)")
        ->check(finiteIn(0.0, 10000.0));
    cmd.add_flag("--stats", w.stats, "print the frames, the mean and the 99th-percentile frame time at exit");
    if (cmd.get_name() != "edit")
        cmd.add_flag("--inspect", w.inspect, "open the editor panel beside the game (F1 shows and hides it)");
    cmd.add_option("--select", w.select, "with the editor panel: the object it opens on, by path (\"/Base/Line\")");
}

int runWindowed(const std::string& scene, const ScriptOptions& o, const WindowedOptions& w, bool scripted) {
    WorldOptions options;
    // A scripted run keeps its sound on frame time (no device), so that music time and
    // frames stay in step however long a frame takes to draw.
    options.headless = scripted;
    // A player's best results are kept in the user's data folder; scripted runs (tools,
    // tests) keep theirs in memory.
    if (!scripted) options.prefsFile = Prefs::defaultFolder() / "prefs.json";
    // In the editor the scene is shown and edited, and does not run.
    options.playing = !w.edit;
    World world(options);
    LiveOptions live;
    // Shader programs linked once are kept in the user's cache (where the driver can
    // hand them back as binaries), so later starts skip compiling them.
    if (std::filesystem::path cache = userCacheFolder(); !cache.empty()) live.programCache = cache / "tapline" / "programs";
    // A size given is kept as it is (screenshots); the default one fits the display.
    live.window.width = w.width ? w.width : w.height ? std::max(16, w.height * 16 / 9) : 1280;
    live.window.height = w.height ? w.height : w.width ? std::max(16, w.width * 9 / 16) : 720;
    live.window.fitDisplay = !w.width && !w.height;
    live.window.fullscreen = w.fullscreen;
    live.window.vsync = !w.noVsync && !scripted;
    const WindowSettings windowSettings = live.window;
    // What needs the world and no window: the scene's read, and what is set up from it.
    // It runs while the window opens (openWindowWhile), the world its own meanwhile.
    auto load = [&]() -> int {
        if (!loadNamedScene(world, scene, &live)) return 2;
        // A level maker playing a scene file or a project sees each save of it (and F5)
        // start the level over in the same window. A scripted run plays what it was given;
        // `edit` saves into the scene's own file and must not read it back over the edits.
        if (!scripted && !w.edit && scene != "demo") world.service<SceneWatch>().setWatching(true);
        // The quality the player chose in the menu's settings, over the project's default.
        game::QualitySetting::restoreChoice(world);
        // On a software renderer a player's session draws at the lowest level unless the
        // player chose one; scripted runs (screenshots) draw what they were set to.
        if (!scripted) live.softwareQuality = game::QualitySetting::softwareLevel(world);
        game::startRecording(world, w.recordFile);
        // Taps and screenshots of a level are given in music time.
        live.clock = [&world] { return world.service<MusicClock>().now(); };
        std::vector<double> taps = o.taps;
        if (!o.tapsFile.empty() && !readTapFile(o.tapsFile, taps)) return 2;
        // In a level the first tap starts the run and the music with it: the music's clock
        // stands at 0 until then, so the taps before the run go in as the level takes them,
        // as headless runs do, and the rest by music time.
        auto startTaps = std::make_shared<game::StartTaps>(taps, world);
        for (size_t i = startTaps->count(); i < taps.size(); ++i) live.script.stampedTapAt(taps[i] + o.tapOffsetMs / 1000.0);  // at its own time, not the frame's
        if (startTaps->count() > 0) live.beforeFrame = [startTaps](World& w) { startTaps->feed(w); };
        return 0;
    };
    // The editor panel, when there is one, outlives the window (it is declared first).
    std::unique_ptr<EditorPanel> panel;
    Window window;
    std::unique_ptr<LiveDrawing> drawing;
    LiveResult r;
    int loadCode = 0;
    bool opened = false;
    try {
        opened = openWindowWhile(
            window, windowSettings, [&] { loadCode = load(); }, &r.error,
            [&, programCache = live.programCache] {
                // While the scene is still read: the renderer's programs, and the
                // interface's first draws on a driver that builds programs at a draw.
                if (!programCache.empty()) setProgramCache(programCache);
                drawing = std::make_unique<LiveDrawing>(world);
                drawing->ui->warm(window.width(), window.height());
            });
    } catch (const std::exception& e) {
        if (loadCode) return loadCode;
        r.error = e.what();
        r.exitCode = 5;
    }
    if (loadCode) return loadCode;
    if (!opened && !r.exitCode) r.exitCode = 3;
    if (scripted) {
        // Scripted runs step a fixed frame time: the same taps give the same frames.
        live.fixedFps = o.fps;
        live.stopAfter = o.seconds;
    }
    if (!w.screenshot.empty()) {
        live.screenshotFile = w.screenshot;
        live.screenshotAt = std::max(0.0, w.at);
        live.stopAfter = std::max(live.stopAfter, *live.screenshotAt + 1);
    }
    if (w.maxFps >= 0) live.maxFps = w.maxFps;
    live.stats = w.stats;
    if (w.inspect || w.edit) {
        if (w.edit && !world.beginEditorBehaviours()) std::fprintf(stderr, "tapline edit: a component failed to start (see the log)\n");
        panel = std::make_unique<EditorPanel>(world);
        if (!w.select.empty()) {
            SceneObject o = world.scene().find(w.select[0] == '/' ? w.select.substr(1) : w.select);
            if (!o) {
                std::fprintf(stderr, "tapline: there is no object %s in the scene\n", w.select.c_str());
                return 2;
            }
            panel->select(o);
            if (panel->freeView()) panel->lookAt(o);
        }
        live.overlay = panel.get();
    }
    if (!r.exitCode) r = runLive(world, window, *drawing, std::move(live));
    drawing.reset();
    window.close();
    if (!game::finishRecording(world, w.recordFile)) return 1;
    if (w.stats) std::printf("%s\n", r.statsText().c_str());
    if (!r.error.empty()) std::fprintf(stderr, "tapline: %s\n", r.error.c_str());
    if (r.exitCode) return r.exitCode;
    if (!w.screenshot.empty() && !r.screenshotWritten) {
        std::fprintf(stderr, "tapline: the run ended before %g s: no screenshot was written\n", w.at);
        return 4;
    }
    return 0;
}

}  // namespace tap::cli
