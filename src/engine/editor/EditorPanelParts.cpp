/*
 * Small helpers that keep no state between calls. Some turn scene and registry data into the
 * paths, labels and menu tree that the panel shows, and one draws help for the ImGui item
 * submitted just before it.
 */
#include "engine/editor/EditorPanelParts.h"

#include <imgui.h>

#include "engine/reflect/ComponentType.h"

namespace tap::editor_panel_parts {

std::string defaultSavePath(const std::filesystem::path& scene, bool editing) {
    if (scene.empty()) return "scene.live.json";
    if (editing) return scene.string();
    std::filesystem::path p = scene;
    // Only the last extension is dropped: "levels/cave.json" becomes "levels/cave.live.json".
    p.replace_extension();
    return p.string() + ".live.json";
}

std::string refLabel(SceneObject o) {
    if (!o) return "(none)";
    return o.path() + (o.isTemplate() ? " (template)" : "");
}

void helpTooltip(const std::string& text) {
    if (text.empty() || !ImGui::IsItemHovered()) return;
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(ImGui::GetFontSize() * 30);
    ImGui::TextUnformatted(text.c_str());
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}


MenuNode componentMenu() {
    MenuNode root;
    for (const ComponentType* t : ComponentRegistry::instance().all()) {
        if (t->isAbstract()) continue;
        std::string path = t->menuPath().empty() ? "Other/" + t->name() : t->menuPath();
        MenuNode* n = &root;
        size_t start = 0;
        // For "Physics/Shapes/Box" the loop steps into Physics and then Shapes, creating each node
        // if needed, and "Box" is left as the item's label.
        for (size_t slash; (slash = path.find('/', start)) != std::string::npos; start = slash + 1)
            n = &n->children[path.substr(start, slash - start)];
        n->items.emplace_back(path.substr(start), t);
    }
    return root;
}

}  // namespace tap::editor_panel_parts
