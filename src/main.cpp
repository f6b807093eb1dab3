// The tapline command: plays and checks levels.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <filesystem>
#include <fstream>

#include "engine/app/LiveApp.h"
#include "engine/app/SceneCommand.h"
#include "engine/app/Paths.h"
#include "engine/audio/AudioPlayer.h"
#include "engine/audio/MusicClock.h"
#include "engine/app/SceneLoader.h"
#include "engine/app/SceneWatch.h"
#include "engine/editor/EditorPanel.h"
#include "engine/render/Quality.h"
#include "engine/io/Docs.h"
#include "engine/base/JsonText.h"
#include "engine/io/Project.h"
#include "engine/io/SceneFile.h"
#include "engine/io/Validate.h"
#include "engine/log/Log.h"
#include "engine/world/World.h"
#include "game/demo/DemoRunner.h"
#include "game/line/MainLine.h"
#include "game/menu/SettingsPanels.h"
#include "game/tools/HeadlessRun.h"
#include "game/tools/LevelCheck.h"
#include "game/tools/TimingCommands.h"
#include "game/tools/TrackBuilder.h"

namespace {

struct RunOptions {
    std::string scene = "demo";
    bool headless = false;
    double seconds = 10;
    double fps = 60;
    std::vector<double> taps;
    std::string tapFile;
    bool json = false;
    int continues = 0;
    double tapOffsetMs = 0;
    double jitterMs = 0;
    uint64_t seed = 1;
    std::string traceFile;
    std::string recordFile;
};

/// A number from `lo` to `hi`. CLI11's own checks let NaN through (every comparison
/// with it is false) and take infinities and 1e300, which no count of frames can hold.
CLI::Validator finiteIn(double lo, double hi) {
    std::ostringstream range;
    range << lo << " to " << hi;
    return CLI::Validator(
        [lo, hi, text = range.str()](std::string& s) -> std::string {
            double v = 0;
            const char* end = s.data() + s.size();
            auto [ptr, ec] = std::from_chars(s.data(), end, v);
            if (ec != std::errc() || ptr != end || !std::isfinite(v)) return "'" + s + "' is not a number";
            if (v < lo || v > hi) return s + " is out of range (" + text + ")";
            return {};
        },
        "NUMBER from " + range.str());
}

// A day of game time: the longest run an option can ask for.
constexpr double kMaxSeconds = 86400;

// --- playing in a window (`play`, and `run` without --headless)

struct WindowedOptions {
    std::string tapsFile;
    std::string screenshot;
    double at = -1;
    /// 0: not given (1280 x 720, shrunk to fit the display).
    int width = 0, height = 0;
    bool fullscreen = false;
    bool noVsync = false;
    /// Below 0: not given (the display's refresh rate).
    double maxFps = -1;
    bool stats = false;
    std::string recordFile;
    /// The inspector over the game (--inspect), or the scene in edit mode (`edit`).
    bool inspect = false;
    bool edit = false;
    /// The object the inspector opens on, by path ("/Base/Line").
    std::string select;
};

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
        cmd.add_flag("--inspect", w.inspect, "open the inspector beside the game (F1 shows and hides it)");
    cmd.add_option("--select", w.select, "with the inspector: the object it opens on, by path (\"/Base/Line\")");
}

/// The tap list of `file` appended to `out` (see TapList for the format).
bool readTapFile(const std::string& file, std::vector<double>& out) {
    std::string error;
    auto taps = tap::game::TapList::read(file, &error);
    if (!taps) {
        std::fprintf(stderr, "tapline: %s\n", error.c_str());
        return false;
    }
    out.insert(out.end(), taps->times.begin(), taps->times.end());
    return true;
}

/// Makes the scene a command names: "demo", a scene file, or a project file (its first scene).
bool buildScene(tap::World& world, const std::string& name, tap::LiveOptions* live) {
    using namespace tap;
    if (name == "demo") {
        world.setScene(game::makeDemoScene(world));
        return true;
    }
    std::filesystem::path file = name;
    if (std::filesystem::is_directory(file)) file /= "project.json";
    if (file.filename() == "project.json") {
        auto project = readProject(file);
        if (!project.project) {
            std::fprintf(stderr, "%s", problemsText(project.problems).c_str());
            return false;
        }
        if (project.project->sceneCount() == 0) {
            std::fprintf(stderr, "tapline: %s lists no scenes\n", file.string().c_str());
            return false;
        }
        if (live && !project.project->fontFile.empty()) {
            live->fontFile = project.project->fontFile;
            live->fontFace = project.project->fontFace;
        }
        SceneReadOptions ro;
        ro.projectFolder = project.project->folder;
        ro.buildIndex = 0;
        file = project.project->scenePath(0);
        auto loaded = loadSceneFile(world, file, ro);
        if (!loaded.ok()) {
            std::fprintf(stderr, "%s", problemsText(loaded.problems).c_str());
            return false;
        }
        world.setScene(std::move(loaded.scene));
        auto& loader = world.service<SceneLoader>();
        loader.setProject(*project.project);
        world.service<Quality>().setLevel(project.project->defaultQuality);
        if (live)  // Escape in a level goes back to the first scene (the menu); there it quits.
            live->back = [&world, &loader] { return world.scene().buildIndex() > 0 && loader.load(0); };
        return true;
    }
    // A scene inside a project names its files from the project folder (the reader
    // finds the project above the file), as when the project plays it.
    auto loaded = loadSceneFile(world, file);
    if (!loaded.ok()) {
        std::fprintf(stderr, "%s", problemsText(loaded.problems).c_str());
        return false;
    }
    world.setScene(std::move(loaded.scene));
    return true;
}

int runWindowed(const std::string& scene, const RunOptions& o, const WindowedOptions& w, bool scripted) {
    using namespace tap;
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
    if (!buildScene(world, scene, &live)) return 2;
    // A level maker playing a scene file or a project sees each save of it (and F5)
    // start the level over in the same window. A scripted run plays what it was given;
    // `edit` saves into the scene's own file and must not read it back over the edits.
    if (!scripted && !w.edit && scene != "demo") world.service<SceneWatch>().setWatching(true);
    // The quality the player chose in the menu's settings, over the project's default.
    game::QualitySetting::restoreChoice(world);
    // On a software renderer a player's session draws at the lowest level unless the
    // player chose one; scripted runs (screenshots) draw what they were set to.
    if (!scripted) live.softwareQuality = game::QualitySetting::softwareLevel(world);
    tap::game::startRecording(world, w.recordFile);
    // Taps and screenshots of a level are given in music time.
    live.clock = [&world] { return world.service<MusicClock>().now(); };
    // A size given is kept as it is (screenshots); the default one fits the display.
    live.window.width = w.width ? w.width : w.height ? std::max(16, w.height * 16 / 9) : 1280;
    live.window.height = w.height ? w.height : w.width ? std::max(16, w.width * 9 / 16) : 720;
    live.window.fitDisplay = !w.width && !w.height;
    live.window.fullscreen = w.fullscreen;
    live.window.vsync = !w.noVsync && !scripted;
    std::vector<double> taps = o.taps;
    if (!w.tapsFile.empty() && !readTapFile(w.tapsFile, taps)) return 2;
    // In a level the first tap starts the run and the music with it: the music's clock
    // stands at 0 until then, so the taps before the run go in as the level takes them,
    // as headless runs do, and the rest by music time.
    auto startTaps = std::make_shared<game::StartTaps>(taps, world);
    for (size_t i = startTaps->count(); i < taps.size(); ++i) live.script.stampedTapAt(taps[i] + o.tapOffsetMs / 1000.0);  // at its own time, not the frame's
    if (startTaps->count() > 0) live.beforeFrame = [startTaps](World& w) { startTaps->feed(w); };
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
    std::unique_ptr<EditorPanel> inspector;
    if (w.inspect || w.edit) {
        if (w.edit && !world.beginEditorBehaviours()) std::fprintf(stderr, "tapline edit: a component failed to start (see the log)\n");
        inspector = std::make_unique<EditorPanel>(world);
        if (!w.select.empty()) {
            SceneObject o = world.scene().find(w.select[0] == '/' ? w.select.substr(1) : w.select);
            if (!o) {
                std::fprintf(stderr, "tapline: there is no object %s in the scene\n", w.select.c_str());
                return 2;
            }
            inspector->select(o);
            if (inspector->freeView()) inspector->lookAt(o);
        }
        live.overlay = inspector.get();
    }
    LiveResult r = runLive(world, std::move(live));
    if (!tap::game::finishRecording(world, w.recordFile)) return 1;
    if (w.stats) std::printf("%s\n", r.statsText().c_str());
    if (!r.error.empty()) std::fprintf(stderr, "tapline: %s\n", r.error.c_str());
    if (r.exitCode) return r.exitCode;
    if (!w.screenshot.empty() && !r.screenshotWritten) {
        std::fprintf(stderr, "tapline: the run ended before %g s: no screenshot was written\n", w.at);
        return 4;
    }
    return 0;
}

// A level played with a tap list: prints how the run ended.
int runTapList(tap::World& world, const RunOptions& o) {
    std::string error;
    auto taps = tap::game::TapList::read(o.tapFile, &error);
    if (!taps) {
        std::fprintf(stderr, "tapline: %s\n", error.c_str());
        return 2;
    }
    if (!world.findFirst<tap::game::MainLine>()) {
        std::fprintf(stderr, "tapline: %s has no MainLine to play\n", o.scene.c_str());
        return 2;
    }
    tap::game::HeadlessRunOptions ho;
    ho.fps = o.fps;
    ho.maxSeconds = o.seconds;
    ho.continues = o.continues;
    ho.tapOffset = o.tapOffsetMs / 1000.0;
    ho.jitter = o.jitterMs / 1000.0;
    ho.seed = o.seed;
    std::ofstream trace;
    if (!o.traceFile.empty()) {
        trace.open(o.traceFile, std::ios::binary | std::ios::trunc);
        if (!trace) {
            std::fprintf(stderr, "tapline: cannot write the trace %s\n", o.traceFile.c_str());
            return 2;
        }
        ho.trace = &trace;
    }
    tap::game::startRecording(world, o.recordFile);
    tap::game::RunSummary s = tap::game::playHeadless(world, *taps, ho);
    if (!tap::game::finishRecording(world, o.recordFile)) return 1;
    std::printf("%s: %s\n", o.scene.c_str(), s.text().c_str());
    if (o.json) std::printf("%s\n", s.json().c_str());
    return s.won() ? 0 : 1;
}

int runHeadless(const RunOptions& o) {
    using namespace tap;
    WorldOptions options;
    options.headless = true;
    World world(options);
    if (o.scene == "demo") {
        world.setScene(game::makeDemoScene(world));
    } else {
        SceneLoadResult r = loadSceneFile(world, o.scene);
        if (!r.ok()) {
            std::fprintf(stderr, "%s", problemsText(r.problems).c_str());
            std::fprintf(stderr, "tapline: %s was not loaded (%zu problem%s)\n", o.scene.c_str(), r.problems.size(),
                         r.problems.size() == 1 ? "" : "s");
            return 2;
        }
        world.setScene(std::move(r.scene));
    }
    if (!o.tapFile.empty()) return runTapList(world, o);
    InputScript script;
    for (double t : o.taps) script.tapAt(t);
    uint64_t frames = 0;
    double dt = 1.0 / o.fps;
    uint64_t total = static_cast<uint64_t>(o.seconds * o.fps + 0.5);
    for (; frames < total && !world.quitRequested(); ++frames) {
        script.feed(world.input(), world.time() + dt);
        world.step(static_cast<float>(dt));
    }
    std::printf("scene: %s (%zu objects)\nframes: %llu at %g fps (%.3f s of game time)\n", o.scene.c_str(),
                world.scene().objectCount(), static_cast<unsigned long long>(frames), o.fps, world.time());
    if (auto runner = world.findFirst<game::DemoRunner>()) {
        Vec3 p = runner.object().position();
        std::printf("taps: %zu, turns: %d, timer ticks: %d\n", o.taps.size(), runner->turns, runner->ticks);
        std::printf("runner: distance %.2f m, at (%.2f, %.2f, %.2f)\n", runner->distance, p.x, p.y, p.z);
    }
    std::printf("hook failures: %zu\n", world.failureCounts().size());
    return world.failureCounts().empty() ? 0 : 1;
}

int checkLevelCommand(const std::string& scene, const std::string& tapFile, tap::game::LevelCheckOptions options,
                      const std::vector<double>& jitterMs) {
    using namespace tap;
    std::string error;
    auto taps = game::TapList::read(tapFile, &error);
    if (!taps) {
        std::fprintf(stderr, "tapline: %s\n", error.c_str());
        return 2;
    }
    if (!jitterMs.empty()) {
        options.jitters.clear();
        for (double j : jitterMs) options.jitters.push_back(j / 1000);
    }
    {
        // Refuse a scene that does not load, with its problems, before any run.
        World world;
        SceneLoadResult r = loadSceneFile(world, scene);
        if (!r.ok()) {
            std::fprintf(stderr, "%s", problemsText(r.problems).c_str());
            return 2;
        }
        world.setScene(std::move(r.scene));
        if (!world.findFirst<game::MainLine>()) {
            std::fprintf(stderr, "tapline: %s has no MainLine to play\n", scene.c_str());
            return 2;
        }
    }
    auto load = [&](World& world) {
        SceneLoadResult r = loadSceneFile(world, scene);
        if (!r.ok()) return false;
        world.setScene(std::move(r.scene));
        return true;
    };
    size_t runs = options.frameRates.size() + options.jitters.size() * static_cast<size_t>(options.seeds);
    std::fprintf(stderr, "check-level: %s with %zu taps: about %zu runs\n", scene.c_str(), taps->times.size(), runs);
    // Engine warnings of every run would bury the report.
    game::LevelCheckReport report = game::checkLevel(load, *taps, options, [](const std::string& line) {
        std::fprintf(stderr, "check-level: %s\n", line.c_str());
    });
    std::printf("%s: %s", scene.c_str(), report.text().c_str());
    return report.winsEverywhere() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Tapline: a one-tap 3D rhythm game and level-making kit"};
    app.set_version_flag("--version", std::string("tapline ") + TAPLINE_VERSION);
    app.require_subcommand(0, 1);
    std::string logLevel = "warning";
    app.add_option("--log", logLevel, "what the terminal shows: debug, info, warning (warnings and errors) or error")
        ->check(CLI::IsMember({"debug", "info", "warning", "error"}));
    app.fallthrough();  // --log may come after the subcommand too

    RunOptions run;
    auto* runCmd = app.add_subcommand("run", "Play a scene");
    runCmd->add_option("SCENE", run.scene, "a scene file, or \"demo\" for the built-in demo");
    runCmd->add_flag("--headless", run.headless, "run without a window, as fast as possible, and print a summary");
    runCmd->add_option("--seconds", run.seconds, "how long to run, in seconds of game time")
        ->check(finiteIn(0.001, kMaxSeconds));
    runCmd->add_option("--fps", run.fps, "frames a second")->check(finiteIn(1.0, 10000.0));
    runCmd->add_option("--tap", run.taps, "a tap at this time in seconds (may be repeated)")
        ->check(finiteIn(0.0, kMaxSeconds));
    runCmd->add_option("--taps", run.tapFile,
                       "play with the taps of this file (music times in seconds, one a line, # comments); "
                       "ends when the run is won or lost, or after --seconds (default 600 with a tap list)");
    runCmd->add_flag("--json", run.json, "also print the summary as one JSON object on the last line");
    runCmd->add_option("--continue", run.continues, "continue this many times from the last crown after a death");
    runCmd->add_option("--late", run.tapOffsetMs, "every tap this many milliseconds late (negative: early)")
        ->check(finiteIn(-60000.0, 60000.0));
    runCmd->add_option("--jitter", run.jitterMs,
                       "with --headless --taps: move each tap after the start by a normal error of this many "
                       "milliseconds (standard deviation), drawn from --seed")
        ->check(finiteIn(0.0, 1000.0));
    runCmd->add_option("--seed", run.seed, "the seed of --jitter");
    runCmd->add_option("--trace", run.traceFile,
                       "with --headless --taps: write one JSON line a frame to this file (music time, position, "
                       "heading, grounded, taps, events)");
    WindowedOptions runWindow;
    runCmd->add_option("--screenshot", runWindow.screenshot, "write the frame drawn at --at seconds to this PNG and stop");
    runCmd->add_option("--at", runWindow.at, "the time of the screenshot, in seconds")->check(finiteIn(0.0, kMaxSeconds));
    addWindowOptions(*runCmd, runWindow);

    std::string playTarget;
    WindowedOptions playWindow;
    auto* playCmd = app.add_subcommand("play", "Open a window and play (the bundled game when no scene is given); "
                                               "saving the scene's file, or F5, starts the level over");
    playCmd->add_option("PROJECT_OR_SCENE", playTarget, "a project file or folder, a scene file, or \"demo\"");
    addWindowOptions(*playCmd, playWindow);

    std::string editScene;
    WindowedOptions editWindow;
    editWindow.edit = true;
    auto* editCmd = app.add_subcommand("edit", "Open a scene in the inspector, in edit mode: change it and save it back");
    editCmd->add_option("SCENE", editScene, "the scene file")->required();
    editCmd->add_option("--screenshot", editWindow.screenshot, "write the first frame to this PNG and stop");
    addWindowOptions(*editCmd, editWindow);

    std::vector<std::string> validateFiles;
    auto* validateCmd = app.add_subcommand("validate", "Check scene files and project files; exits non-zero with the report");
    validateCmd->add_option("FILE", validateFiles, "scene or project files")->required();

    std::string docsFolder = tap::docsFolder().string();
    auto* docsCmd = app.add_subcommand("docs", "Write the component reference and the scene schema");
    docsCmd->add_option("--out", docsFolder, "the folder to write components.md and scene.schema.json into");

    std::string planFile, levelOut;
    auto* buildCmd = app.add_subcommand("build-level", "Lay a level's track from its plan and tap list and write the scene");
    buildCmd->add_option("PLAN", planFile, "the level plan (JSON: base scene, tap list, speed, pickups, zones)")->required();
    buildCmd->add_option("--out", levelOut, "the scene file to write")->required();

    std::string checkScene, checkTaps;
    tap::game::LevelCheckOptions checkOptions;
    auto* checkCmd = app.add_subcommand("check-level", "Report how fair a level is: frame rates, shifted taps, tap errors");
    checkCmd->add_option("SCENE", checkScene, "the level's scene file")->required();
    checkCmd->add_option("--taps", checkTaps, "the level's tap list")->required();
    checkCmd->add_option("--seeds", checkOptions.seeds, "runs for each tap error")->check(CLI::Range(1, 100000));
    checkCmd->add_option("--fps", checkOptions.fps, "the frame rate of the shift and jitter runs")->check(finiteIn(1.0, 10000.0));
    checkCmd->add_option("--rates", checkOptions.frameRates, "the frame rates to play at")->check(finiteIn(1.0, 10000.0));
    std::vector<double> checkJitterMs;
    checkCmd->add_option("--jitter", checkJitterMs, "tap errors to try, in milliseconds (default 10 20 30)")
        ->check(finiteIn(0.0, 1000.0));

    tap::SceneCommandRequest command;
    bool listCommands = false;
    auto* commandCmd = app.add_subcommand(
        "command", "Run a component's editor command or field menu item on a scene (in edit mode) and write it back");
    commandCmd->add_option("SCENE", command.scene, "the scene file")->required();
    commandCmd->add_option("OBJECT", command.object, "the object, by name or path (\"/Track/Gate\")");
    commandCmd->add_option("COMPONENT", command.component, "the component's type");
    commandCmd->add_option("LABEL", command.label, "the command's or menu item's label (\"FIELD/LABEL\" picks a field's)");
    commandCmd->add_flag("--list", listCommands, "list every command and menu item of the scene's components");
    commandCmd->add_option("--prefs", command.prefsFile, "the prefs file the command sees (default: the player's)");

    tap::game::TimingCommands timing(app, {runCmd, playCmd});
    CLI11_PARSE(app, argc, argv);
    tap::log().setEchoLevel(*tap::logLevelNamed(logLevel));
    if (auto code = timing.run()) return *code;
    run.recordFile = runWindow.recordFile = playWindow.recordFile = timing.recordFile();
    if (*checkCmd) return checkLevelCommand(checkScene, checkTaps, checkOptions, checkJitterMs);
    if (*commandCmd) {
        if (listCommands) return tap::listSceneCommands(command.scene, std::cout, std::cerr);
        if (command.label.empty()) {
            std::fprintf(stderr, "tapline command: give OBJECT COMPONENT \"LABEL\", or --list\n");
            return 2;
        }
        if (command.prefsFile.empty()) command.prefsFile = tap::Prefs::defaultFolder() / "prefs.json";
        return tap::runSceneCommand(command, std::cout, std::cerr);
    }
    if (*buildCmd) {
        tap::Problems problems = tap::game::buildLevelFile(planFile, levelOut);
        if (!problems.empty()) {
            std::fprintf(stderr, "%s", tap::problemsText(problems).c_str());
            std::fprintf(stderr, "tapline build-level: %zu problem%s; %s was not written\n", problems.size(),
                         problems.size() == 1 ? "" : "s", levelOut.c_str());
            return 1;
        }
        std::printf("wrote %s\n", levelOut.c_str());
        return 0;
    }
    if (!run.tapFile.empty() && runCmd->count("--seconds") == 0) run.seconds = 600;

    if (*validateCmd) {
        size_t total = 0;
        for (auto& f : validateFiles) {
            tap::Problems p = tap::validateFile(f);
            total += p.size();
            if (p.empty()) std::printf("%s: ok\n", f.c_str());
            else std::printf("%s", tap::problemsText(p).c_str());
        }
        if (total) std::printf("%zu problem%s\n", total, total == 1 ? "" : "s");
        return total ? 1 : 0;
    }
    if (*docsCmd) {
        if (docsFolder.empty()) {
            std::fprintf(stderr, "tapline docs: there is no docs folder beside the program; name one with --out\n");
            return 2;
        }
        std::string error;
        std::string md = tap::componentReference();
        std::string schema = tap::jsonText(nlohmann::ordered_json::parse(tap::sceneSchema().dump()));
        bool ok = tap::writeTextFileAtomic(docsFolder + "/components.md", md, error) &&
                  tap::writeTextFileAtomic(docsFolder + "/scene.schema.json", schema, error);
        if (!ok) {
            std::fprintf(stderr, "tapline docs: %s\n", error.c_str());
            return 1;
        }
        std::printf("wrote %s/components.md and %s/scene.schema.json\n", docsFolder.c_str(), docsFolder.c_str());
        return 0;
    }

    if (*runCmd) {
        if (!runWindow.screenshot.empty() && runWindow.at < 0) {
            std::fprintf(stderr, "tapline: --screenshot needs --at SECONDS\n");
            return 2;
        }
        runWindow.tapsFile = run.tapFile;
        if (run.headless && !runWindow.screenshot.empty()) {
            std::fprintf(stderr, "tapline: --screenshot draws the game's frame, which --headless does not: leave out "
                                 "--headless (SDL_VIDEODRIVER=offscreen draws without a display)\n");
            return 2;
        }
        if (run.headless) return runHeadless(run);
        return runWindowed(run.scene, run, runWindow, true);
    }
    if (*editCmd) {
        if (std::filesystem::is_directory(editScene) || std::filesystem::path(editScene).filename() == "project.json") {
            std::fprintf(stderr, "tapline edit: give a scene file, not a project\n");
            return 2;
        }
        editWindow.at = 0;
        return runWindowed(editScene, RunOptions{}, editWindow, false);
    }
    if (*playCmd) {
        if (playTarget.empty()) {
            std::filesystem::path bundled = tap::contentFolder();
            playTarget = bundled.empty() ? "demo" : (bundled / "project.json").string();
        }
        return runWindowed(playTarget, RunOptions{}, playWindow, false);
    }
    std::printf("%s", app.help().c_str());
    return 0;
}
