// The tapline command: plays and checks levels.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "engine/io/Docs.h"
#include "engine/io/JsonText.h"
#include "engine/io/Project.h"
#include "engine/io/SceneFile.h"
#include "engine/io/Validate.h"
#include "engine/log/Log.h"
#include "engine/world/World.h"
#include "game/demo/DemoRunner.h"
#include "game/line/MainLine.h"
#include "game/tools/HeadlessRun.h"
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
};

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
    tap::game::RunSummary s = tap::game::playHeadless(world, *taps, ho);
    std::printf("%s: %s\n", o.scene.c_str(), s.text().c_str());
    if (o.json) std::printf("%s\n", s.json().c_str());
    return s.won() ? 0 : 1;
}

int runHeadless(const RunOptions& o) {
    using namespace tap;
    WorldOptions options;
    options.headless = true;
    if (o.scene != "demo") options.projectFolder = projectFolderOf(o.scene);
    World world(options);
    if (o.scene == "demo") {
        world.setScene(game::makeDemoScene(world));
    } else {
        SceneLoadResult r = loadSceneFile(world, o.scene, {});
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

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Tapline: a one-tap 3D rhythm game and level-making kit"};
    app.set_version_flag("--version", std::string("tapline ") + TAPLINE_VERSION);
    app.require_subcommand(0, 1);

    RunOptions run;
    auto* runCmd = app.add_subcommand("run", "Play a scene");
    runCmd->add_option("SCENE", run.scene, "a scene file, or \"demo\" for the built-in demo");
    runCmd->add_flag("--headless", run.headless, "run without a window, as fast as possible, and print a summary");
    runCmd->add_option("--seconds", run.seconds, "how long to run, in seconds of game time")->check(CLI::PositiveNumber);
    runCmd->add_option("--fps", run.fps, "frames a second")->check(CLI::Range(1.0, 10000.0));
    runCmd->add_option("--tap", run.taps, "a tap at this time in seconds (may be repeated)");
    runCmd->add_option("--taps", run.tapFile,
                       "play with the taps of this file (music times in seconds, one a line, # comments); "
                       "ends when the run is won or lost, or after --seconds (default 600 with a tap list)");
    runCmd->add_flag("--json", run.json, "also print the summary as one JSON object on the last line");
    runCmd->add_option("--continue", run.continues, "continue this many times from the last crown after a death");
    runCmd->add_option("--late", run.tapOffsetMs, "every tap this many milliseconds late (negative: early)");

    std::vector<std::string> validateFiles;
    auto* validateCmd = app.add_subcommand("validate", "Check scene files and project files; exits non-zero with the report");
    validateCmd->add_option("FILE", validateFiles, "scene or project files")->required();

    std::string docsFolder = std::string(TAPLINE_SOURCE_DIR) + "/docs";
    auto* docsCmd = app.add_subcommand("docs", "Write the component reference and the scene schema");
    docsCmd->add_option("--out", docsFolder, "the folder to write components.md and scene.schema.json into");

    std::string specFile, levelOut;
    auto* buildCmd = app.add_subcommand("build-level", "Lay a level's track from its spec and tap list and write the scene");
    buildCmd->add_option("SPEC", specFile, "the level spec (JSON: base scene, tap list, speed, pickups, zones)")->required();
    buildCmd->add_option("--out", levelOut, "the scene file to write")->required();

    CLI11_PARSE(app, argc, argv);
    if (*buildCmd) {
        std::string error;
        if (!tap::game::buildLevelFile(specFile, levelOut, &error)) {
            std::fprintf(stderr, "tapline build-level: %s\n", error.c_str());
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
        if (!run.headless) {
            std::fprintf(stderr, "tapline: only --headless runs are available in this build\n");
            return 2;
        }
        return runHeadless(run);
    }
    std::printf("%s", app.help().c_str());
    return 0;
}
