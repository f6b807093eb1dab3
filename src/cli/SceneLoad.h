#pragma once
// Loading the scene a command names, and saying why when it does not load.

#include <string>

namespace tap {
class World;
struct LiveOptions;
}  // namespace tap

namespace tap::cli {

/// Loads the scene file `file` into `world` and makes it the active scene. When it does
/// not load: its problems, then "tapline: FILE was not loaded (N problems)", on standard
/// error, and false.
bool loadSceneReporting(World& world, const std::string& file);

/// Loads and shows the scene a command names: "demo" (the built-in demo), a scene file,
/// a project file or folder (its first scene; the scene loader then knows the
/// project), or a player's level folder (one with a manifest.json: played inside the
/// bundled game, its results kept as the menu shows them). With `live`, a project's font and its Escape route are set on it.
bool loadNamedScene(World& world, const std::string& name, LiveOptions* live);

/// As loadSceneReporting, then also refuses a scene without a MainLine to play.
bool loadPlayableScene(World& world, const std::string& file);

}  // namespace tap::cli
