// tapline command SCENE OBJECT COMPONENT "LABEL": runs a component's editor command or
// field menu item on a scene, in edit mode, and writes the scene back.
#include <cstdio>
#include <iostream>

#include <CLI/CLI.hpp>

#include "cli/Command.h"
#include "engine/app/SceneCommand.h"
#include "engine/prefs/Prefs.h"

namespace tap::cli {

namespace {
// Either lists what a scene's components offer or runs one item of it. Both tools get the standard
// streams and return the exit code themselves.
class SceneCommandCommand final : public Command {
public:
    CLI::App* add(CLI::App& app) override {
        auto* cmd = app.add_subcommand(
            "command", "Run a component's editor command or field menu item on a scene (in edit mode) and write it back");
        cmd->add_option("SCENE", request_.scene, "the scene file")->required();
        // SCENE alone is required, because --list needs nothing more; run() checks for the rest.
        cmd->add_option("OBJECT", request_.object, "the object, by name or path (\"/Track/Gate\")");
        cmd->add_option("COMPONENT", request_.component, "the component's type");
        cmd->add_option("LABEL", request_.label, "the command's or menu item's label (\"FIELD/LABEL\" picks a field's)");
        cmd->add_flag("--list", list_, "list every command and menu item of the scene's components");
        cmd->add_option("--prefs", request_.prefsFile, "the prefs file the command sees (default: the player's)");
        return cmd;
    }

    int run() override {
        // Comes first, so with --list any object, component or label also given is ignored.
        if (list_) return listSceneCommands(request_.scene, std::cout, std::cerr);
        // Positional arguments are filled in order, so testing the last one also catches a missing
        // OBJECT or COMPONENT.
        if (request_.label.empty()) {
            std::fprintf(stderr, "tapline command: give OBJECT COMPONENT \"LABEL\", or --list\n");
            return 2;
        }
        // Filled in after parsing so that a file given with --prefs wins; without one the command
        // sees the player's own prefs.
        if (request_.prefsFile.empty()) request_.prefsFile = Prefs::defaultFolder() / "prefs.json";
        return runSceneCommand(request_, std::cout, std::cerr);
    }

private:
    SceneCommandRequest request_;
    bool list_ = false;
};
}  // namespace

std::unique_ptr<Command> makeSceneCommandCommand() { return std::make_unique<SceneCommandCommand>(); }

}  // namespace tap::cli
