// tapline check-level SCENE --taps FILE: how fair a level is, over frame rates, shifted
// taps and tap errors.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/Command.h"
#include "cli/Options.h"
#include "cli/SceneLoad.h"
#include "engine/io/SceneFile.h"
#include "engine/world/World.h"
#include "studio/LevelCheck.h"

namespace tap::cli {

namespace {
class CheckLevelCommand final : public Command {
public:
    CLI::App* add(CLI::App& app) override {
        auto* cmd = app.add_subcommand("check-level", "Report how fair a level is: frame rates, shifted taps, tap errors");
        cmd->add_option("SCENE", scene_, "the level's scene file")->required();
        cmd->add_option("--taps", tapFile_, "the level's tap list")->required();
        cmd->add_option("--seeds", options_.seeds, "runs for each tap error")->check(CLI::Range(1, 100000));
        cmd->add_option("--fps", options_.fps, "the frame rate of the shift and jitter runs")->check(finiteIn(1.0, 10000.0));
        cmd->add_option("--rates", options_.frameRates, "the frame rates to play at")->check(finiteIn(1.0, 10000.0));
        cmd->add_option("--threads", options_.threads, "runs played at once (default: one a core)")
            ->check(CLI::Range(1, 1024));
        cmd->add_option("--jitter", jitterMs_, "tap errors to try, in milliseconds (default 10 20 30)")
            ->check(finiteIn(0.0, 1000.0));
        return cmd;
    }

    int run() override {
        std::string error;
        auto taps = game::TapList::read(tapFile_, &error);
        if (!taps) {
            std::fprintf(stderr, "tapline: %s\n", error.c_str());
            return 2;
        }
        if (!jitterMs_.empty()) {
            options_.jitters.clear();
            for (double j : jitterMs_) options_.jitters.push_back(j / 1000);
        }
        {
            // Refuse a scene that does not load, with its problems, before any run.
            World world;
            if (!loadPlayableScene(world, scene_)) return 2;
        }
        // Every run reads the same files: each is read and parsed once.
        SceneReadOptions shared;
        shared.cache = std::make_shared<SceneReadCache>();
        auto load = [this, &shared](World& world) {
            SceneLoadResult r = loadSceneFile(world, scene_, shared);
            if (!r.ok()) return false;
            world.setScene(std::move(r.scene));
            return true;
        };
        size_t runs = options_.frameRates.size() + options_.jitters.size() * static_cast<size_t>(options_.seeds);
        std::fprintf(stderr, "check-level: %s with %zu taps: about %zu runs\n", scene_.c_str(), taps->times.size(), runs);
        // Engine warnings of every run would bury the report.
        game::LevelCheckReport report;
        try {
            report = game::checkLevel(load, *taps, options_, [](const std::string& line) {
                std::fprintf(stderr, "check-level: %s\n", line.c_str());
            });
        } catch (const std::exception& e) {
            // The level's files changed under the check (a save, a music render).
            std::fprintf(stderr, "tapline check-level: %s: %s\n", scene_.c_str(), e.what());
            return 2;
        }
        std::printf("%s: %s", scene_.c_str(), report.text().c_str());
        return report.winsEverywhere() ? 0 : 1;
    }

private:
    std::string scene_, tapFile_;
    game::LevelCheckOptions options_;
    std::vector<double> jitterMs_;
};
}  // namespace

std::unique_ptr<Command> makeCheckLevelCommand() { return std::make_unique<CheckLevelCommand>(); }

}  // namespace tap::cli
