// tapline levels: the bundled levels and the player's own, with their best results.
#include <cstdio>
#include <filesystem>
#include <string>

#include <CLI/CLI.hpp>

#include "cli/Command.h"
#include "engine/app/Paths.h"
#include "engine/app/PlayerLevels.h"
#include "engine/io/Project.h"
#include "engine/io/SceneFile.h"
#include "engine/prefs/Prefs.h"
#include "engine/world/World.h"
#include "game/menu/LevelSelect.h"

namespace tap::cli {

namespace {

// Reads three results by their prefs keys and lays them out in fixed widths so that the rows line
// up: 57, 3 and 1 give " 57%   3/10  1 crown", while 0 or 2 crowns take the plural.
std::string bests(const Prefs& prefs, const std::string& per, const std::string& dia, const std::string& cro) {
    char b[96];
    std::snprintf(b, sizeof b, "%3d%%  %2d/10  %d crown%s", prefs.getInt(per), prefs.getInt(dia), prefs.getInt(cro),
                  prefs.getInt(cro) == 1 ? "" : "s");
    return b;
}

// Prints two lists one after the other and returns 0 even when either has nothing to show.
class LevelsCommand final : public Command {
public:
    CLI::App* add(CLI::App& app) override {
        auto* cmd = app.add_subcommand("levels", "List the bundled levels and your own, with your best results");
        cmd->add_option("--levels", levels_, "your levels folder (default: levels/ in your data folder)");
        return cmd;
    }

    int run() override {
        Prefs prefs(Prefs::defaultFolder() / "prefs.json");
        // One counter runs through both lists: after five bundled levels the player's first one is
        // number 6.
        int shown = 0;
        std::filesystem::path content = contentFolder();
        // Without a content folder, a readable project or a menu scene that loads, the bundled
        // list is left out without a message and the player's own levels still follow.
        if (!content.empty()) {
            auto project = readProject(content / "project.json");
            if (project.project && project.project->sceneCount() > 0) {
                WorldOptions options;
                options.headless = true;
                World world(options);
                SceneReadOptions o;
                o.projectFolder = project.project->folder;
                // The project's first scene is its menu, and the components in it hold each
                // level's name and prefs keys. The scene is read for those records and never made
                // the world's current one.
                SceneLoadResult menu = loadSceneFile(world, project.project->scenePath(0), o);
                if (menu.ok()) {
                    std::printf("Bundled levels:\n");
                    for (auto record : menu.scene->findAll<game::LevelMassage>())
                        std::printf("  %2d  %-36s %s\n", ++shown, record->LevelNames.c_str(),
                                    bests(prefs, record->ThisLevelPerGeter, record->ThisLevelDiamondGeter,
                                          record->ThisLevelCrownGeter)
                                        .c_str());
                }
            }
        }
        std::filesystem::path folder = levels_.empty() ? playerLevelsFolder() : std::filesystem::path(levels_);
        auto mine = listPlayerLevels(folder);
        std::printf("Your levels (%s):\n", folder.string().c_str());
        if (mine.empty()) std::printf("  none yet: tapline add NAME.tapline, or tapline new-level\n");
        for (const PlayerLevel& l : mine) {
            std::string name = l.name;
            // The manifest may be absent, so it is tested before its author is read.
            if (l.manifest && !l.manifest->author.empty()) name += " by " + l.manifest->author;
            // A level that cannot be played still takes a number, and its problem stands where the
            // results would be.
            if (l.playable())
                std::printf("  %2d  %-36s %s  [%s]\n", ++shown, name.c_str(),
                            bests(prefs, l.perKey(), l.diaKey(), l.croKey()).c_str(), l.id.c_str());
            else
                std::printf("  %2d  %-36s cannot be played: %s  [%s]\n", ++shown, name.c_str(), l.problem.c_str(), l.id.c_str());
        }
        return 0;
    }

private:
    std::string levels_;
};
}  // namespace

std::unique_ptr<Command> makeLevelsCommand() { return std::make_unique<LevelsCommand>(); }

}  // namespace tap::cli
