// tapline run SCENE: plays a scene, in a window on a fixed frame time, or headless as
// fast as it goes, and says how it ended.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/Command.h"
#include "cli/Options.h"
#include "cli/SceneLoad.h"
#include "cli/Windowed.h"
#include "engine/input/Input.h"
#include "engine/world/World.h"
#include "game/demo/DemoRunner.h"
#include "game/line/MainLine.h"
#include "studio/HeadlessRun.h"
#include "studio/TimingCommands.h"

namespace tap::cli {

namespace {

// Apart from `scene` and `headless`, these values are read in runTapList() alone, so they matter
// when --headless and --taps are given together. `jitterMs` and the `frameMs` text are in
// milliseconds and are turned into seconds there.
struct HeadlessOptions {
    std::string scene = "demo";
    bool headless = false;
    bool json = false;
    int continues = 0;
    double jitterMs = 0;
    uint64_t seed = 1;
    std::string traceFile;
    std::string frameMs;
};

// "MIN-MAX" in milliseconds, 0 < MIN <= MAX <= 1000.
bool parseFrameRange(const std::string& text, double& lo, double& hi) {
    // The search starts at the second character so that a leading minus counts as a sign: "-4-50"
    // splits into -4 and 50 and is then refused by the range test, while "4-50" splits at index 1.
    const size_t dash = text.find('-', 1);
    if (dash == std::string::npos) return false;
    try {
        size_t used = 0;
        lo = std::stod(text.substr(0, dash), &used);
        // stod() stops at the first character it cannot use, so the count must cover the whole
        // part: in "4ms-50" it reads 1 character of 3 and the text is refused.
        if (used != dash) return false;
        const std::string rest = text.substr(dash + 1);
        hi = std::stod(rest, &used);
        if (used != rest.size()) return false;
    } catch (const std::exception&) {
        // stod() throws when there is no number, as for the empty second part of "4-", and when
        // the value does not fit a double.
        return false;
    }
    // stod() also reads "inf" and "nan", which isfinite() turns away. Equal ends are allowed and
    // give frames of one length.
    return std::isfinite(lo) && std::isfinite(hi) && lo > 0 && lo <= hi && hi <= 1000;
}

// Has three ways to play: in a window, headless with single taps for a set time, and headless with
// a tap list until the run ends. run() settles the defaults and refuses conflicting options before
// any of them starts.
class RunCommand final : public Command {
public:
    CLI::App* add(CLI::App& app) override {
        // Kept in a member because run() has to ask the parsed subcommand whether --seconds was
        // given.
        cmd_ = app.add_subcommand("run", "Play a scene");
        cmd_->add_option("SCENE", o_.scene, "a scene file, or \"demo\" for the built-in demo");
        cmd_->add_flag("--headless", o_.headless, "run without a window, as fast as possible, and print a summary");
        cmd_->add_option("--seconds", script_.seconds, "how long to run, in seconds of game time")
            ->check(finiteIn(0.001, kMaxSeconds));
        cmd_->add_option("--fps", script_.fps, "frames a second")->check(finiteIn(1.0, 10000.0));
        cmd_->add_option("--tap", script_.taps, "a tap at this time in seconds (may be repeated)")
            ->check(finiteIn(0.0, kMaxSeconds));
        cmd_->add_option("--taps", script_.tapsFile,
                         "play with the taps of this file (music times in seconds, one a line, # comments); "
                         "ends when the run is won or lost, or after --seconds (default 600 with a tap list)");
        cmd_->add_flag("--json", o_.json, "also print the summary as one JSON object on the last line");
        cmd_->add_option("--continue", o_.continues, "continue this many times from the last crown after a death");
        cmd_->add_option("--late", script_.tapOffsetMs, "every tap this many milliseconds late (negative: early)")
            ->check(finiteIn(-60000.0, 60000.0));
        cmd_->add_option("--jitter", o_.jitterMs,
                         "with --headless --taps: move each tap after the start by a normal error of this many "
                         "milliseconds (standard deviation), drawn from --seed")
            ->check(finiteIn(0.0, 1000.0));
        cmd_->add_option("--frame-ms", o_.frameMs,
                         "with --headless --taps: each frame's length drawn uniformly between MIN and MAX "
                         "milliseconds (MIN-MAX, e.g. 4-50) from --seed, instead of --fps");
        cmd_->add_option("--seed", o_.seed, "the seed of --jitter and --frame-ms");
        cmd_->add_option("--trace", o_.traceFile,
                         "with --headless --taps: write one JSON line a frame to this file (music time, position, "
                         "heading, grounded, taps, events each with its own music time and position)");
        cmd_->add_option("--screenshot", window_.screenshot, "write the frame drawn at --at seconds to this PNG and stop");
        cmd_->add_option("--at", window_.at, "the time of the screenshot, in seconds")->check(finiteIn(0.0, kMaxSeconds));
        addWindowOptions(*cmd_, window_);
        addRecordOption(*cmd_, window_.recordFile);
        return cmd_;
    }

    int run() override {
        // The count tells a given value from the default: `--taps FILE` alone allows 600 seconds,
        // while `--taps FILE --seconds 30` keeps 30.
        if (!script_.tapsFile.empty() && cmd_->count("--seconds") == 0) script_.seconds = 600;
        // The check on --at starts at 0, so a negative time cannot come from the user and means
        // that none was given.
        if (!window_.screenshot.empty() && window_.at < 0) {
            std::fprintf(stderr, "tapline: --screenshot needs --at SECONDS\n");
            return 2;
        }
        if (o_.headless && !window_.screenshot.empty()) {
            std::fprintf(stderr, "tapline: --screenshot draws the game's frame, which --headless does not: leave out "
                                 "--headless (SDL_VIDEODRIVER=offscreen draws without a display)\n");
            return 2;
        }
        // Both conflicts are ruled out by now, so the headless path never has a screenshot to
        // take.
        if (o_.headless) return runHeadless();
        return runWindowed(o_.scene, script_, window_, true);
    }

private:
    // Returns 2 when the scene does not load, otherwise 1 if any hook failed and 0 if none did.
    // With a tap list the result of runTapList() is returned instead.
    int runHeadless() {
        WorldOptions options;
        options.headless = true;
        World world(options);
        // There is no window, so no live options are passed and the loader skips the font and the
        // Escape handler.
        if (!loadNamedScene(world, o_.scene, nullptr)) return 2;
        if (!script_.tapsFile.empty()) return runTapList(world);
        InputScript script;
        for (double t : script_.taps) script.tapAt(t);
        uint64_t frames = 0;
        double dt = 1.0 / script_.fps;
        // Adding 0.5 rounds to the nearest frame instead of cutting off: 0.29 s at 100 fps comes
        // out just under 29 in binary, which would otherwise lose a frame.
        uint64_t total = static_cast<uint64_t>(script_.seconds * script_.fps + 0.5);
        // A scene that asks to quit ends the loop early, so `frames` rather than `total` is what
        // the summary prints.
        for (; frames < total && !world.quitRequested(); ++frames) {
            // The script is fed before the step, with the time at which the coming frame ends, so
            // input is in place when that frame runs.
            script.feed(world.input(), world.time() + dt);
            world.step(static_cast<float>(dt));
        }
        std::printf("scene: %s (%zu objects)\nframes: %llu at %g fps (%.3f s of game time)\n", o_.scene.c_str(),
                    world.scene().objectCount(), static_cast<unsigned long long>(frames), script_.fps, world.time());
        // These two lines are printed for a scene with a DemoRunner; any other scene goes straight
        // to the count of hook failures.
        if (auto runner = world.findFirst<game::DemoRunner>()) {
            Vec3 p = runner.object().position();
            std::printf("taps: %zu, turns: %d, timer ticks: %d\n", script_.taps.size(), runner->turns, runner->ticks);
            std::printf("runner: distance %.2f m, at (%.2f, %.2f, %.2f)\n", runner->distance, p.x, p.y, p.z);
        }
        std::printf("hook failures: %zu\n", world.failureCounts().size());
        return world.failureCounts().empty() ? 0 : 1;
    }

    // A level played with a tap list: prints how the run ended.
    int runTapList(World& world) {
        std::string error;
        // The tap list, the MainLine and the frame range are checked before the trace file is
        // opened, so a refused run does not empty an existing trace.
        auto taps = game::TapList::read(script_.tapsFile, &error);
        if (!taps) {
            std::fprintf(stderr, "tapline: %s\n", error.c_str());
            return 2;
        }
        if (!world.findFirst<game::MainLine>()) {
            std::fprintf(stderr, "tapline: %s has no MainLine to play\n", o_.scene.c_str());
            return 2;
        }
        game::HeadlessRunOptions ho;
        ho.fps = script_.fps;
        ho.maxSeconds = script_.seconds;
        ho.continues = o_.continues;
        // The options are in milliseconds and the run works in seconds: --late 20 becomes 0.02,
        // and a negative value makes the taps early.
        ho.tapOffset = script_.tapOffsetMs / 1000.0;
        ho.jitter = o_.jitterMs / 1000.0;
        ho.seed = o_.seed;
        // The range is kept as text until here, so a malformed one is reported after the scene has
        // loaded. "4-50" gives frames of 0.004 to 0.05 seconds.
        if (!o_.frameMs.empty()) {
            double lo = 0, hi = 0;
            if (!parseFrameRange(o_.frameMs, lo, hi)) {
                std::fprintf(stderr, "tapline: --frame-ms wants MIN-MAX in milliseconds (0 < MIN <= MAX <= 1000), not %s\n",
                             o_.frameMs.c_str());
                return 2;
            }
            ho.minFrameTime = lo / 1000.0;
            ho.maxFrameTime = hi / 1000.0;
        }
        // Declared outside the block because `ho` keeps a pointer to it, which must stay valid
        // until playHeadless() returns.
        std::ofstream trace;
        if (!o_.traceFile.empty()) {
            trace.open(o_.traceFile, std::ios::binary | std::ios::trunc);
            if (!trace) {
                std::fprintf(stderr, "tapline: cannot write the trace %s\n", o_.traceFile.c_str());
                return 2;
            }
            ho.trace = &trace;
        }
        // Recording has to start before the first frame and finish while the world still exists.
        // Both calls are made even when no file was named.
        game::startRecording(world, window_.recordFile);
        game::RunSummary s = game::playHeadless(world, *taps, ho);
        // If the recording cannot be finished the command returns 1 before printing the summary,
        // even for a run that was won.
        if (!game::finishRecording(world, window_.recordFile)) return 1;
        std::printf("%s: %s\n", o_.scene.c_str(), s.text().c_str());
        // Nothing may be printed to standard output after this, since --json promises the object
        // on the last line.
        if (o_.json) std::printf("%s\n", s.json().c_str());
        // A lost run and one that ran out of time both give 1, which lets a script test a level by
        // exit code; 2 is kept for input that could not be used.
        return s.won() ? 0 : 1;
    }

    CLI::App* cmd_ = nullptr;
    HeadlessOptions o_;
    ScriptOptions script_;
    WindowedOptions window_;
};

}  // namespace

std::unique_ptr<Command> makeRunCommand() { return std::make_unique<RunCommand>(); }

}  // namespace tap::cli
