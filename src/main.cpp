// The tapline command: plays, checks and makes levels. Each subcommand lives in a file
// of its own in src/cli; this is their table, in the order `--help` lists them.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "engine/log/Log.h"

namespace {

constexpr tap::cli::CommandMaker kCommands[] = {
    tap::cli::makeRunCommand,        tap::cli::makePlayCommand,       tap::cli::makeEditCommand,
    tap::cli::makeValidateCommand,   tap::cli::makeDocsCommand,       tap::cli::makeBuildLevelCommand,
    tap::cli::makeCheckLevelCommand, tap::cli::makeSceneCommandCommand, tap::cli::makeTapsCommand,
    tap::cli::makePackCommand,       tap::cli::makeAddCommand,        tap::cli::makeLevelsCommand,
    tap::cli::makeNewLevelCommand,
};

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Tapline: a one-tap 3D rhythm game and level-making kit"};
    app.set_version_flag("--version", std::string("tapline ") + TAPLINE_VERSION);
    app.require_subcommand(0, 1);
    std::string logLevel = "warning";
    app.add_option("--log", logLevel, "what the terminal shows: debug, info, warning (warnings and errors) or error")
        ->check(CLI::IsMember({"debug", "info", "warning", "error"}));
    app.fallthrough();  // --log may come after the subcommand too

    std::vector<std::unique_ptr<tap::cli::Command>> commands;
    std::vector<CLI::App*> subcommands;
    for (tap::cli::CommandMaker make : kCommands) {
        commands.push_back(make());
        subcommands.push_back(commands.back()->add(app));
    }
    CLI11_PARSE(app, argc, argv);
    tap::log().setEchoLevel(*tap::logLevelNamed(logLevel));
    for (size_t i = 0; i < commands.size(); ++i)
        if (*subcommands[i]) return commands[i]->run();
    std::printf("%s", app.help().c_str());
    return 0;
}
