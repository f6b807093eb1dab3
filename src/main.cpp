// The tapline command: plays and checks levels.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "engine/log/Log.h"
#include "engine/world/World.h"
#include "game/demo/DemoRunner.h"

namespace {

struct RunOptions {
    std::string scene = "demo";
    bool headless = false;
    double seconds = 10;
    double fps = 60;
    std::vector<double> taps;
};

int runHeadless(const RunOptions& o) {
    using namespace tap;
    if (o.scene != "demo") {
        std::fprintf(stderr, "tapline: scene files are not supported yet; use the scene \"demo\"\n");
        return 2;
    }
    WorldOptions options;
    options.headless = true;
    World world(options);
    world.setScene(game::makeDemoScene(world));
    InputScript script;
    for (double t : o.taps) script.tapAt(t);
    uint64_t frames = 0;
    double dt = 1.0 / o.fps;
    uint64_t total = static_cast<uint64_t>(o.seconds * o.fps + 0.5);
    for (; frames < total && !world.quitRequested(); ++frames) {
        script.feed(world.input(), world.time() + dt);
        world.step(static_cast<float>(dt));
    }
    auto runner = world.findFirst<game::DemoRunner>();
    Vec3 p = runner.object().position();
    std::printf("scene: %s\nframes: %llu at %g fps (%.3f s of game time)\n", o.scene.c_str(),
                static_cast<unsigned long long>(frames), o.fps, world.time());
    std::printf("taps: %zu, turns: %d, timer ticks: %d\n", o.taps.size(), runner->turns, runner->ticks);
    std::printf("runner: distance %.2f m, at (%.2f, %.2f, %.2f)\n", runner->distance, p.x, p.y, p.z);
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
    runCmd->add_option("SCENE", run.scene, "the scene to play (\"demo\" for the built-in demo)");
    runCmd->add_flag("--headless", run.headless, "run without a window, as fast as possible, and print a summary");
    runCmd->add_option("--seconds", run.seconds, "how long to run, in seconds of game time")->check(CLI::PositiveNumber);
    runCmd->add_option("--fps", run.fps, "frames a second")->check(CLI::Range(1.0, 10000.0));
    runCmd->add_option("--tap", run.taps, "a tap at this time in seconds (may be repeated)");

    CLI11_PARSE(app, argc, argv);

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
