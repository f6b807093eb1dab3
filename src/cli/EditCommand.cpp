// tapline edit SCENE: the scene in the editor panel, in edit mode, saved back to its file.
#include <cstdio>
#include <filesystem>
#include <string>

#include <CLI/CLI.hpp>

#include "cli/Command.h"
#include "cli/Windowed.h"

namespace tap::cli {

namespace {
class EditCommand final : public Command {
public:
    CLI::App* add(CLI::App& app) override {
        // No option sets this flag; it is what tells runWindowed() that the scene is opened for
        // editing.
        window_.edit = true;
        auto* cmd = app.add_subcommand("edit", "Open a scene in the editor panel, in edit mode: change it and save it back");
        cmd->add_option("SCENE", scene_, "the scene file")->required();
        cmd->add_option("--screenshot", window_.screenshot, "write the first frame to this PNG and stop");
        addWindowOptions(*cmd, window_);
        return cmd;
    }

    int run() override {
        // A project is told by being a folder or by the file name project.json; the contents are
        // not looked at.
        if (std::filesystem::is_directory(scene_) || std::filesystem::path(scene_).filename() == "project.json") {
            std::fprintf(stderr, "tapline edit: give a scene file, not a project\n");
            return 2;
        }
        // This command offers no --at, so the time is fixed at 0 to make --screenshot take the
        // first frame.
        window_.at = 0;
        return runWindowed(scene_, ScriptOptions{}, window_, false);
    }

private:
    std::string scene_;
    WindowedOptions window_;
};
}  // namespace

std::unique_ptr<Command> makeEditCommand() { return std::make_unique<EditCommand>(); }

}  // namespace tap::cli
