// tapline docs [--out DIR]: writes the component reference, the scene schema and the
// level plan reference.
#include <cstdio>
#include <string>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "cli/Command.h"
#include "engine/app/Paths.h"
#include "engine/base/JsonText.h"
#include "engine/io/Docs.h"
#include "studio/TrackBuilder.h"

namespace tap::cli {

namespace {
// Needs add() before run(), because add() is where the folder gets its default and where --out is
// tied to the same string.
class DocsCommand final : public Command {
public:
    CLI::App* add(CLI::App& app) override {
        // CLI11 writes to a bound variable when the option is given, so without --out this default
        // is what run() finds.
        folder_ = docsFolder().string();
        auto* cmd = app.add_subcommand("docs", "Write the component reference, the scene schema and the level plan reference");
        cmd->add_option("--out", folder_, "the folder to write components.md, scene.schema.json and level-plan-reference.md into");
        return cmd;
    }

    int run() override {
        // Reached when docsFolder() gave an empty path and no --out replaced it. Exit code 2 means
        // nothing was tried; a failed write gives 1.
        if (folder_.empty()) {
            std::fprintf(stderr, "tapline docs: there is no docs folder beside the program; name one with --out\n");
            return 2;
        }
        std::string error;
        std::string md = componentReference();
        // Parsing the dumped text as ordered_json keeps the keys in the order in which dump()
        // wrote them.
        std::string schema = jsonText(nlohmann::ordered_json::parse(sceneSchema().dump()));
        // The chain stops at the first write that fails, so `error` holds that file's reason.
        // Files written before it stay.
        bool ok = writeTextFileAtomic(folder_ + "/components.md", md, error) &&
                  writeTextFileAtomic(folder_ + "/scene.schema.json", schema, error) &&
                  writeTextFileAtomic(folder_ + "/level-plan-reference.md", game::levelPlanReference(), error);
        if (!ok) {
            std::fprintf(stderr, "tapline docs: %s\n", error.c_str());
            return 1;
        }
        std::printf("wrote %s/components.md, %s/scene.schema.json and %s/level-plan-reference.md\n", folder_.c_str(),
                    folder_.c_str(), folder_.c_str());
        return 0;
    }

private:
    std::string folder_;
};
}  // namespace

std::unique_ptr<Command> makeDocsCommand() { return std::make_unique<DocsCommand>(); }

}  // namespace tap::cli
