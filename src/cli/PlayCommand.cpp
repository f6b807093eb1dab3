// tapline play [PROJECT_OR_SCENE]: the game in a window (the bundled one by default).
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <CLI/CLI.hpp>

#include "cli/Command.h"
#include "cli/Options.h"
#include "cli/Windowed.h"
#include "engine/app/Paths.h"
#include "studio/PackRead.h"

namespace tap::cli {

namespace {
// Settles what to play, unpacking a pack first, and leaves the playing to runWindowed(). The
// target is rewritten on the way, so run() is meant for one call after parsing.
class PlayCommand final : public Command {
public:
    CLI::App* add(CLI::App& app) override {
        auto* cmd = app.add_subcommand("play", "Open a window and play (the bundled game when no scene is given); "
                                               "saving the scene's file, or F5, starts the level over");
        cmd->add_option("PROJECT_OR_SCENE", target_,
                        "a project file or folder, a scene file, a level pack (NAME.tapline) or folder, or \"demo\"");
        addWindowOptions(*cmd, window_);
        addRecordOption(*cmd, window_.recordFile);
        return cmd;
    }

    int run() override {
        // With no target the bundled project is played; if there is no content folder either, the
        // built-in demo is.
        if (target_.empty()) {
            std::filesystem::path bundled = contentFolder();
            target_ = bundled.empty() ? "demo" : (bundled / "project.json").string();
        }
        std::filesystem::path unpacked;
        // The comparison is exact, so a name ending in .TAPLINE is not unpacked here.
        if (std::filesystem::path(target_).extension() == ".tapline") {
            // A pack is played from a folder of its own that goes when the game ends.
            std::string pattern = (std::filesystem::temp_directory_path() / "tapline-play-XXXXXX").string();
            // mkdtemp() replaces the X characters in place, so afterwards `pattern` holds the name
            // of the folder it made.
            if (!::mkdtemp(pattern.data())) {
                std::fprintf(stderr, "tapline play: cannot make a temporary folder\n");
                return 2;
            }
            unpacked = pattern;
            game::PackUnpack r = game::unpackPack(target_, unpacked);
            if (!r.ok()) {
                std::fprintf(stderr, "%s", problemsText(r.problems).c_str());
                std::fprintf(stderr, "tapline play: %s was refused\n", target_.c_str());
                std::error_code ec;
                // A refused pack may have been unpacked in part, so the folder goes here too. The
                // error_code form keeps a failed removal from throwing.
                std::filesystem::remove_all(unpacked, ec);
                return 2;
            }
            // The level is played from the folder that unpackPack() reports, while `unpacked`
            // keeps the temporary root for removal.
            target_ = r.folder.string();
        }
        // The exit code is held back so that the folder is removed after the game has ended; only
        // a pack sets `unpacked`, so other targets are left alone.
        int code = runWindowed(target_, ScriptOptions{}, window_, false);
        std::error_code ec;
        if (!unpacked.empty()) std::filesystem::remove_all(unpacked, ec);
        return code;
    }

private:
    std::string target_;
    WindowedOptions window_;
};
}  // namespace

std::unique_ptr<Command> makePlayCommand() { return std::make_unique<PlayCommand>(); }

}  // namespace tap::cli
