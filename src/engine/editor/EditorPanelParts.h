#pragma once
// What the editor panel's files share: its limits and its small drawing helpers.

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/scene/SceneObject.h"

namespace tap {
class ComponentType;
}

namespace tap::editor_panel_parts {

constexpr float kStepTime = 1.0f / 60.0f;
// Arrays longer than this show their first elements only.
constexpr size_t kShownElements = 500;
// Undo keeps this many steps.
constexpr size_t kUndoSteps = 200;
// A tree shows at most this many objects under one parent (and at the top).
constexpr size_t kShownChildren = 500;
// An array the panel resizes holds at most this many elements.
constexpr int kMaxElements = 100000;

/// Where the editor panel saves a scene: its own file in edit mode, NAME.live.json beside
/// it while it plays.
std::string defaultSavePath(const std::filesystem::path& scene, bool editing);
/// An object as a reference field shows it.
std::string refLabel(SceneObject o);
/// The help text of the item above, while the pointer is on it.
void helpTooltip(const std::string& text);

// The menu tree of the add-component menu: path segments down to component types.
struct MenuNode {
    std::map<std::string, MenuNode> children;
    std::vector<std::pair<std::string, const ComponentType*>> items;  // leaf label, type
};

MenuNode componentMenu();

}  // namespace tap::editor_panel_parts
