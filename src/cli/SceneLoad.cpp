/*
 * Turns a name from the command line into the current scene of a World, or prints the reason to
 * standard error and returns false. loadNamedScene() picks between the demo, a player's level
 * folder, a project and a single scene file, while loadPlayableScene() takes a file and also
 * demands a MainLine. Each file is read into a result first and handed to setScene() once it is
 * ok, so a file that fails to load does not replace the scene. Projects and player levels also set
 * up the SceneList and Quality services and, when live options are passed, the font and the Escape
 * handler.
 */
#include "cli/SceneLoad.h"

#include <cstdio>
#include <filesystem>

#include "engine/app/LiveApp.h"
#include "engine/app/Paths.h"
#include "engine/app/PlayerLevels.h"
#include "engine/app/SceneList.h"
#include "engine/io/Problem.h"
#include "engine/io/Project.h"
#include "engine/io/SceneFile.h"
#include "engine/render/Quality.h"
#include "engine/world/World.h"
#include "game/demo/DemoRunner.h"
#include "game/line/MainLine.h"
#include "game/menu/PlayerLevelShelf.h"

namespace tap::cli {

namespace {
// Always returns false, so that a caller can print the problems and fail in one statement.
bool report(const std::string& file, const Problems& problems) {
    std::fprintf(stderr, "%s", problemsText(problems).c_str());
    std::fprintf(stderr, "tapline: %s was not loaded (%zu problem%s)\n", file.c_str(), problems.size(),
                 problems.size() == 1 ? "" : "s");
    return false;
}

// Makes the project's first scene current and gives the project to the scene list, so that its
// other scenes can be loaded later. `live` may be null, as in a headless run.
bool loadProject(World& world, const std::filesystem::path& file, LiveOptions* live) {
    auto project = readProject(file);
    if (!project.project) return report(file.string(), project.problems);
    if (project.project->sceneCount() == 0) {
        std::fprintf(stderr, "tapline: %s lists no scenes\n", file.string().c_str());
        return false;
    }
    // A project without a font leaves the caller's font settings as they were.
    if (live && !project.project->fontFile.empty()) {
        live->fontFile = project.project->fontFile;
        live->fontFace = project.project->fontFace;
    }
    SceneReadOptions ro;
    ro.projectFolder = project.project->folder;
    // Index 0 marks this scene as the menu; the Escape handler below compares against it.
    ro.buildIndex = 0;
    std::filesystem::path first = project.project->scenePath(0);
    auto loaded = loadSceneFile(world, first, ro);
    if (!loaded.ok()) return report(first.string(), loaded.problems);
    world.setScene(std::move(loaded.scene));
    auto& loader = world.service<SceneList>();
    loader.setProject(*project.project);
    world.service<Quality>().setLevel(project.project->defaultQuality);
    if (live)  // Escape in a level goes back to the first scene (the menu); there it quits.
        live->back = [&world, &loader] { return world.scene().buildIndex() > 0 && loader.load(0); };
    return true;
}
// A player's level folder (one with a manifest, from a pack): the bundled game is the
// project around it, so the level's buttons and Escape lead to the bundled menu.
bool loadPlayerLevel(World& world, const std::filesystem::path& folder, LiveOptions* live) {
    // Tested before any service is touched, so a level that cannot be played leaves the world as
    // it was.
    PlayerLevel level = readPlayerLevel(folder);
    if (!level.playable()) {
        std::fprintf(stderr, "tapline: the level %s cannot be played: %s\n", folder.string().c_str(), level.problem.c_str());
        return false;
    }
    auto& loader = world.service<SceneList>();
    // The bundled game is optional here: without it the level still loads, but no project, quality
    // or Escape handler is set.
    if (std::filesystem::path content = contentFolder(); !content.empty()) {
        auto project = readProject(content / "project.json");
        if (project.project) {
            if (live && !project.project->fontFile.empty()) {
                live->fontFile = project.project->fontFile;
                live->fontFace = project.project->fontFace;
            }
            loader.setProject(*project.project);
            world.service<Quality>().setLevel(project.project->defaultQuality);
            // Holds references to the world and its scene list, so the handler must not be called
            // after the world is gone. At index 0 it returns false without loading anything.
            if (live) live->back = [&world, &loader] { return world.scene().buildIndex() > 0 && loader.load(0); };
        }
    }
    SceneReadOptions ro;
    ro.projectFolder = folder;
    // The level gets its index from the scene list after the bundled project has been put there;
    // an index above 0 is what lets Escape lead back to the menu.
    ro.buildIndex = game::addPlayerLevelScene(world, level);
    SceneLoadResult loaded = loadSceneFile(world, level.scene, ro);
    if (!loaded.ok()) return report(level.scene.string(), loaded.problems);
    // The level's own keys are put into the scene before it becomes the current one.
    game::usePlayerLevelKeys(*loaded.scene, level);
    world.setScene(std::move(loaded.scene));
    return true;
}
}  // namespace

bool loadSceneReporting(World& world, const std::string& file) {
    // A scene inside a project names its files from the project folder (the reader
    // finds the project above the file), as when the project plays it.
    SceneLoadResult r = loadSceneFile(world, file);
    if (!r.ok()) return report(file, r.problems);
    world.setScene(std::move(r.scene));
    return true;
}

// The tests run from the most special name to the plainest. "demo" is taken before the disk is
// looked at, so a file of that name has to be given as ./demo.
bool loadNamedScene(World& world, const std::string& name, LiveOptions* live) {
    if (name == "demo") {
        world.setScene(game::makeDemoScene(world));
        return true;
    }
    std::filesystem::path file = name;
    std::error_code ec;
    // A folder counts as a player's level when it has a manifest and no project.json; with both it
    // is opened as a project.
    if (std::filesystem::is_directory(file) && !std::filesystem::exists(file / "project.json", ec) &&
        std::filesystem::exists(file / LevelManifest::kFileName, ec))
        return loadPlayerLevel(world, file, live);
    // Any other folder is taken for a project, so one with neither file also goes to
    // loadProject().
    if (std::filesystem::is_directory(file)) file /= "project.json";
    if (file.filename() == "project.json") return loadProject(world, file, live);
    return loadSceneReporting(world, file.string());
}

// When the MainLine is missing the scene has already been made current, so after false the caller
// should not go on with this world.
bool loadPlayableScene(World& world, const std::string& file) {
    if (!loadSceneReporting(world, file)) return false;
    if (!world.findFirst<game::MainLine>()) {
        std::fprintf(stderr, "tapline: %s has no MainLine to play\n", file.c_str());
        return false;
    }
    return true;
}

}  // namespace tap::cli
