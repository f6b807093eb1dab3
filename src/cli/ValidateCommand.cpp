// tapline validate FILE...: checks scene and project files and reports every problem.
#include <cstdio>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/Command.h"
#include "engine/io/Problem.h"
#include "engine/io/Validate.h"

namespace tap::cli {

namespace {
// Checks the named files in the order given, prints a report for each on standard output and turns
// the total into the exit code. The parser fills files_, so run must follow it.
class ValidateCommand final : public Command {
public:
    CLI::App* add(CLI::App& app) override {
        auto* cmd = app.add_subcommand("validate", "Check scene files and project files; exits non-zero with the report");
        cmd->add_option("FILE", files_, "scene or project files")->required();
        return cmd;
    }

    int run() override {
        size_t total = 0;
        for (auto& f : files_) {
            Problems p = validateFile(f);
            total += p.size();
            if (p.empty()) std::printf("%s: ok\n", f.c_str());
            else std::printf("%s", problemsText(p).c_str());
        }
        if (total) std::printf("%zu problem%s\n", total, total == 1 ? "" : "s");
        // Returning the count itself would let 256 problems pass as success, since POSIX keeps
        // only 8 bits of an exit status.
        return total ? 1 : 0;
    }

private:
    std::vector<std::string> files_;
};
}  // namespace

std::unique_ptr<Command> makeValidateCommand() { return std::make_unique<ValidateCommand>(); }

}  // namespace tap::cli
