// tapline build-level PLAN --out SCENE [--watch]: lays a level's track from its plan and tap list.
#include <cstdio>
#include <string>

#include <CLI/CLI.hpp>

#include "cli/Command.h"
#include "engine/io/Problem.h"
#include "studio/PlanWatch.h"
#include "studio/TrackBuilder.h"

namespace tap::cli {

namespace {
// Builds a scene from a plan, once or repeatedly under --watch. add() binds the options to fields
// that parsing fills, so run() comes after it and picks the mode. Both modes report problems on
// stderr and successes on stdout, but only the single build turns problems into exit code 1.
class BuildLevelCommand final : public Command {
public:
    CLI::App* add(CLI::App& app) override {
        auto* cmd = app.add_subcommand("build-level", "Lay a level's track from its plan and tap list and write the scene");
        cmd->add_option("PLAN", plan_, "the level plan (JSON: base scene, tap list, speed, pickups, zones)")->required();
        cmd->add_option("--out", out_, "the scene file to write")->required();
        cmd->add_flag("--watch", watch_, "build again each time the plan, its tap list or its base scene is saved "
                                         "(until Ctrl+C); a game playing the level reloads it");
        return cmd;
    }

    int run() override {
        if (watch_) {
            game::PlanWatchOptions o;
            // Captures this to read out_, so the command must outlive the watch. Problems are only
            // printed here; they do not change the exit code.
            o.built = [this](const Problems& problems) {
                if (problems.empty()) std::printf("wrote %s\n", out_.c_str());
                else std::fprintf(stderr, "%stapline build-level: %s was not written; watching for the next save\n",
                                  problemsText(problems).c_str(), out_.c_str());
                // Piped stdout is normally block-buffered, so without the flush a "wrote" line
                // could stay unseen while the watch goes on.
                std::fflush(stdout);
            };
            game::watchLevelPlan(plan_, out_, o);
            return 0;
        }
        Problems problems = game::buildLevelFile(plan_, out_);
        if (!problems.empty()) {
            std::fprintf(stderr, "%s", problemsText(problems).c_str());
            // One problem prints "1 problem", two print "2 problems".
            std::fprintf(stderr, "tapline build-level: %zu problem%s; %s was not written\n", problems.size(),
                         problems.size() == 1 ? "" : "s", out_.c_str());
            return 1;
        }
        std::printf("wrote %s\n", out_.c_str());
        return 0;
    }

private:
    std::string plan_, out_;
    bool watch_ = false;
};
}  // namespace

std::unique_ptr<Command> makeBuildLevelCommand() { return std::make_unique<BuildLevelCommand>(); }

}  // namespace tap::cli
