#pragma once
// Editor commands from the command line (`tapline command`): a component's commands
// and its fields' menu items, run on a scene file as the editor would run them.
//
// The scene is loaded in edit mode: the game is not playing (World::playing() is
// false), and only behaviours whose type runs in the editor begin before the command
// runs. Nothing else runs: no frame is stepped. When the command has run without a
// failure, the scene is written back through the scene writer, to a temporary file
// renamed over the scene's.

#include <filesystem>
#include <iosfwd>
#include <string>

namespace tap {

struct SceneCommandRequest {
    std::filesystem::path scene;
    /// The object: its name, or its path ("/Track/Gate").
    std::string object;
    /// The component on it, by type name (a base type's name finds its members).
    std::string component;
    /// A command's label, or a field menu item's; "field/label" picks one field's item
    /// where several fields carry the same label.
    std::string label;
    /// The prefs file the commands see; empty keeps prefs in memory.
    std::filesystem::path prefsFile;
};

/// Exit codes: 0 ran and wrote the scene; 1 the command (or an editor behaviour's
/// onBegin) failed and nothing was written; 2 the scene, object, component or label
/// was not found (an unknown label is answered with the component's labels).
int runSceneCommand(const SceneCommandRequest& request, std::ostream& out, std::ostream& err);

/// Lists every command and field menu item of the scene's components, one a line:
///   /Path/Of/Object  Type  "Label"  (command: method)
/// Exit codes: 0 listed (also when there is none), 2 the scene could not be read.
int listSceneCommands(const std::filesystem::path& scene, std::ostream& out, std::ostream& err);

}  // namespace tap
