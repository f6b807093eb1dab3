// tapline pack LEVELDIR --out NAME.tapline: one file that holds a level and plays
// wherever it is unpacked.
#include <cstdio>
#include <string>

#include <CLI/CLI.hpp>

#include "cli/Command.h"
#include "studio/PackWrite.h"

namespace tap::cli {

namespace {
// Turns the options into one writePack() call. Progress and problems go to standard error, so
// standard output carries nothing but the final line about the pack.
class PackCommand final : public Command {
public:
    CLI::App* add(CLI::App& app) override {
        auto* cmd = app.add_subcommand("pack", "Make one .tapline file of a level's folder to give to others");
        cmd->add_option("LEVELDIR", dir_, "the level's folder (its level.json, taps.txt, music, pictures)")->required();
        cmd->add_option("--out", out_, "the pack to write (NAME.tapline)")->required();
        // For the options that are not required, whatever PackOptions starts with stays in place
        // when they are not given.
        cmd->add_option("--scene", options_.scene, "the level's scene in its folder (default level.json)");
        cmd->add_option("--taps", options_.taps, "the level's tap list (default taps.txt in its folder)");
        cmd->add_option("--name", options_.nameEn, "the level's name in English");
        cmd->add_option("--name-zh", options_.nameZh, "the level's name in Chinese");
        cmd->add_option("--author", options_.author, "who made the level");
        cmd->add_option("--music-title", options_.musicTitle, "the title of the level's music");
        cmd->add_flag("--no-check", noCheck_, "write no check of the level into the manifest (faster)");
        return cmd;
    }

    int run() override {
        // The flag is worded the other way round from the field, so it is inverted here, after
        // parsing.
        options_.runCheck = !noCheck_;
        // Has to be set before writePack() is called; the lambda captures nothing and so depends
        // on no local.
        options_.progress = [](const std::string& line) { std::fprintf(stderr, "pack: %s\n", line.c_str()); };
        if (!noCheck_) std::fprintf(stderr, "pack: a short check of the level (3 frame rates, 8 runs with tap errors)\n");
        game::PackWriteResult r = game::writePack(dir_, out_, options_);
        // The problems are printed first and their count last, so the closing line sums up what
        // stands above it. The exit code is 1 for one problem or many.
        if (!r.ok()) {
            std::fprintf(stderr, "%s", problemsText(r.problems).c_str());
            std::fprintf(stderr, "tapline pack: %zu problem%s; %s was not written\n", r.problems.size(),
                         r.problems.size() == 1 ? "" : "s", out_.c_str());
            return 1;
        }
        // The manifest is read after the ok() test has sent every failed result away.
        std::printf("wrote %s: \"%s\", %zu files, %d taps\n", out_.c_str(), r.manifest->shownName().c_str(),
                    r.files.size(), r.manifest->tapCount);
        return 0;
    }

private:
    std::string dir_, out_;
    game::PackOptions options_;
    bool noCheck_ = false;
};
}  // namespace

std::unique_ptr<Command> makePackCommand() { return std::make_unique<PackCommand>(); }

}  // namespace tap::cli
