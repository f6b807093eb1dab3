// tapline add NAME.tapline: checks a level pack and puts it among the player's levels.
#include <cstdio>
#include <string>

#include <CLI/CLI.hpp>

#include "cli/Command.h"
#include "engine/app/PlayerLevels.h"
#include "studio/PackRead.h"

namespace tap::cli {

namespace {
// Binds the command line to members, then unpacks the named pack into a levels folder. add() gives
// CLI11 references to the fields, so parsing must come before run(), on the same object. run()
// turns the outcome into an exit code: 0 with the level's name and folder on stdout, 1 with the
// problems on stderr.
class AddCommand final : public Command {
public:
    CLI::App* add(CLI::App& app) override {
        auto* cmd = app.add_subcommand("add", "Check a .tapline pack and add its level to your levels (the menu shows it)");
        cmd->add_option("PACK", pack_, "the .tapline file")->required();
        cmd->add_flag("--replace", options_.replace, "put it in place of your level of the same name (its results stay)");
        cmd->add_option("--levels", levels_, "the levels folder (default: levels/ in your data folder)");
        return cmd;
    }

    int run() override {
        // An empty --levels counts as not given and falls back to the player's folder.
        std::string levels = levels_.empty() ? playerLevelsFolder().string() : levels_;
        game::PackUnpack r = game::unpackPack(pack_, levels, options_);
        if (!r.ok()) {
            std::fprintf(stderr, "%s", problemsText(r.problems).c_str());
            std::fprintf(stderr, "tapline add: %s was refused; nothing was added\n", pack_.c_str());
            return 1;
        }
        // The manifest is dereferenced only here, after ok() has held.
        std::printf("added \"%s\" to %s\n", r.manifest->shownName().c_str(), r.folder.string().c_str());
        return 0;
    }

private:
    std::string pack_, levels_;
    game::UnpackOptions options_;
};
}  // namespace

std::unique_ptr<Command> makeAddCommand() { return std::make_unique<AddCommand>(); }

}  // namespace tap::cli
