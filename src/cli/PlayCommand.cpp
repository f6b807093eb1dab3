// tapline play [PROJECT_OR_SCENE]: the game in a window (the bundled one by default).
#include <filesystem>
#include <string>

#include <CLI/CLI.hpp>

#include "cli/Command.h"
#include "cli/Options.h"
#include "cli/Windowed.h"
#include "engine/app/Paths.h"

namespace tap::cli {

namespace {
class PlayCommand final : public Command {
public:
    CLI::App* add(CLI::App& app) override {
        auto* cmd = app.add_subcommand("play", "Open a window and play (the bundled game when no scene is given); "
                                               "saving the scene's file, or F5, starts the level over");
        cmd->add_option("PROJECT_OR_SCENE", target_, "a project file or folder, a scene file, or \"demo\"");
        addWindowOptions(*cmd, window_);
        addRecordOption(*cmd, window_.recordFile);
        return cmd;
    }

    int run() override {
        if (target_.empty()) {
            std::filesystem::path bundled = contentFolder();
            target_ = bundled.empty() ? "demo" : (bundled / "project.json").string();
        }
        return runWindowed(target_, ScriptOptions{}, window_, false);
    }

private:
    std::string target_;
    WindowedOptions window_;
};
}  // namespace

std::unique_ptr<Command> makePlayCommand() { return std::make_unique<PlayCommand>(); }

}  // namespace tap::cli
