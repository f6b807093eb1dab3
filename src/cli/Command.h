#pragma once
// A subcommand of `tapline`: it adds itself and its options to the command line and,
// when it is the one given, runs. Each lives in a file of its own here; src/main.cpp
// holds their table. A command only parses its options and calls a tool (src/studio,
// src/engine/app): the tools are library functions with tests of their own.

#include <memory>

namespace CLI {
class App;
}

namespace tap::cli {

class Command {
public:
    virtual ~Command() = default;
    /// Adds the subcommand and its options to `app`; returns it.
    virtual CLI::App* add(CLI::App& app) = 0;
    /// After parsing, when this subcommand was given: its exit code.
    virtual int run() = 0;
};

using CommandMaker = std::unique_ptr<Command> (*)();

std::unique_ptr<Command> makeRunCommand();
std::unique_ptr<Command> makePlayCommand();
std::unique_ptr<Command> makeEditCommand();
std::unique_ptr<Command> makeValidateCommand();
std::unique_ptr<Command> makeDocsCommand();
std::unique_ptr<Command> makeBuildLevelCommand();
std::unique_ptr<Command> makeCheckLevelCommand();
std::unique_ptr<Command> makeSceneCommandCommand();
std::unique_ptr<Command> makeTapsCommand();
std::unique_ptr<Command> makePackCommand();
std::unique_ptr<Command> makeAddCommand();
std::unique_ptr<Command> makeLevelsCommand();
std::unique_ptr<Command> makeNewLevelCommand();

}  // namespace tap::cli
