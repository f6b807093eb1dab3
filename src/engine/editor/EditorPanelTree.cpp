// The editor panel's tree of the scene's objects: filter, drag and drop, and the
// object menu (new child, duplicate, delete, move).
#include "engine/editor/EditorPanel.h"
#include "engine/editor/EditorPanelParts.h"

#include <SDL2/SDL.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <set>

#include <nlohmann/json.hpp>

#include "engine/app/SceneWatch.h"
#include "engine/assets/AssetKinds.h"
#include "engine/app/Window.h"
#include "engine/base/JsonText.h"
#include "engine/audio/Audio.h"
#include "engine/io/SceneFile.h"
#include "engine/io/SceneIds.h"
#include "engine/io/SceneInstances.h"
#include "engine/log/Log.h"
#include "engine/render/Camera.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/reflect/ComponentType.h"
#include "engine/scene/Behaviour.h"
#include "engine/world/World.h"

namespace tap {

using namespace editor_panel_parts;

// An object passes when its own name or the name of an object anywhere below it contains the
// filter text, with case counting. With the filter "lamp", a "Room" holding "lamp1" stays in the
// tree so that the way down to the match can be drawn, while a "chair" beside "lamp1" is left out.
bool EditorPanel::matchesFilter(SceneObject o) const {
    if (filter_.empty()) return true;
    if (o.name().find(filter_) != std::string::npos) return true;
    for (SceneObject c : o.children())
        if (matchesFilter(c)) return true;
    return false;
}

void EditorPanel::drawTree() {
    ImGui::SetNextItemWidth(-30);
    ImGui::InputTextWithHint("##filter", "filter by name", &filter_);
    remember("input:filter");
    ImGui::SameLine();
    if (ImGui::Button("+", ImVec2(-1, 0))) later([this] { selected_ = world_.create("New Object"); });
    remember("button:New object");
    helpTooltip("A new empty object at the top of the scene. Right-click an object for more; drag one onto "
                "another to put it under it.");
    Scene& scene = world_.scene();
    // Templates are left out of this first list and gathered below, where only matching ones
    // count, so the "Templates" node vanishes when the filter leaves none.
    drawTreeList(scene.roots(false));
    std::vector<SceneObject> templates;
    for (SceneObject o : scene.roots(true))
        if (o.isTemplate() && matchesFilter(o)) templates.push_back(o);
    if (!templates.empty() && ImGui::TreeNode("Templates")) {
        for (SceneObject o : templates) drawTreeNode(o);
        ImGui::TreePop();
    }
}

void EditorPanel::drawTreeList(std::vector<SceneObject> objects) {
    // A copy: a command run later may change the children, never while walking them.
    size_t shown = 0, more = 0;
    // The limit holds for each list of siblings by itself, and only matches use it up: with three
    // matches more than kShownChildren, three are counted in the last line and not drawn. Handles
    // whose object is gone are skipped.
    for (SceneObject o : objects) {
        if (!o || !matchesFilter(o)) continue;
        if (shown == kShownChildren) {
            ++more;
            continue;
        }
        ++shown;
        drawTreeNode(o);
    }
    if (more) ImGui::TextDisabled("... %zu more: the filter finds them", more);
}

void EditorPanel::drawTreeNode(SceneObject o) {
    // Opening on the arrow alone leaves a click on the name free to select and a double click free
    // to call lookAt().
    ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_OpenOnArrow | ImGuiTreeNodeFlags_SpanAvailWidth;
    if (o.children().empty()) flags |= ImGuiTreeNodeFlags_Leaf;
    if (o == selected_) flags |= ImGuiTreeNodeFlags_Selected;
    // While filtering, the way down to every match is open.
    if (!filter_.empty() && !o.children().empty()) ImGui::SetNextItemOpen(true);
    if (!o.activeSelf()) ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    // The ImGui id comes from the handle, not the name, so siblings of the same name stay apart
    // and a renamed object keeps its open state. Passing the name through "%s" keeps a percent
    // sign in it from being read as a format.
    const bool open = ImGui::TreeNodeEx(reinterpret_cast<void*>(static_cast<uintptr_t>(SceneIds::key(o.handle()))),
                                        flags, "%s", o.name().empty() ? "(no name)" : o.name().c_str());
    if (!o.activeSelf()) ImGui::PopStyleColor();
    // This and the hover, drag and popup calls below refer to the last item drawn, so they must
    // follow the tree node before any other widget. A click on the arrow opens the node without
    // selecting it.
    if (ImGui::IsItemClicked() && !ImGui::IsItemToggledOpen()) selected_ = o;
    if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(0)) lookAt(o);
    remember("tree:" + o.path());
    if (ImGui::BeginDragDropSource()) {
        Handle h = o.handle();
        // ImGui copies the bytes, so the payload may point at a local. The type string must equal
        // the one the drop target accepts.
        ImGui::SetDragDropPayload("tapline-object", &h, sizeof h);
        ImGui::TextUnformatted(o.path().c_str());
        ImGui::EndDragDropSource();
    }
    // An object dropped on another goes under it, keeping where it is in the world.
    if (ImGui::BeginDragDropTarget()) {
        // By default this gives the payload only once the mouse button is released, so a drag
        // queues one move.
        if (const ImGuiPayload* p = ImGui::AcceptDragDropPayload("tapline-object")) {
            Handle h;
            std::memcpy(&h, p->Data, sizeof h);
            later([this, child = SceneObject(h), o] { reparent(child, o); });
        }
        ImGui::EndDragDropTarget();
    }
    if (ImGui::BeginPopupContextItem()) {
        if (ImGui::MenuItem("New child")) later([this, o] { selected_ = world_.create("New Object", o); });
        if (ImGui::MenuItem("Duplicate")) later([this, o] { duplicate(o); });
        if (ImGui::MenuItem("Move to the top", nullptr, false, static_cast<bool>(o.parent())))
            later([this, o] { reparent(o, {}); });
        if (ImGui::MenuItem("Delete")) later([this, o] { remove(o); });
        ImGui::EndPopup();
    }
    // A leaf counts as open too, so it also comes here, draws an empty list and pops the level
    // that its node pushed.
    if (open) {
        drawTreeList(o.children());
        ImGui::TreePop();
    }
}

// Runs as a queued command, so the object may be gone by now. The undo step holds a handle to the
// copy; if the copy no longer exists it returns false, which undo() reports as a failure.
void EditorPanel::duplicate(SceneObject o) {
    if (!o) return;
    SceneObject copy = world_.scene().clone(o);
    copy.setName(o.name());
    selected_ = copy;
    status_ = "duplicated " + o.path();
    pushUndo("the copy of " + o.name(), [copy] {
        if (!copy) return false;
        copy.destroy();
        return true;
    });
}

void EditorPanel::remove(SceneObject o) {
    if (!o) return;
    // The path is read while the object still has its place in the tree.
    status_ = "deleted " + o.path();
    if (selected_ == o) selected_ = {};
    o.destroy();
}

// An empty parent means the top of the scene. Dropping an object on itself does nothing and leaves
// the status as it was.
void EditorPanel::reparent(SceneObject child, SceneObject parent) {
    if (!child || child == parent) return;
    // Climbs from the new parent to its root; meeting the child on the way would close a loop.
    // Dragging A onto its grandchild C visits C, B, then A, and is refused.
    for (SceneObject p = parent; p; p = p.parent())
        if (p == child) {
            status_ = "not moved: " + parent.path() + " is under " + child.path();
            return;
        }
    // Must be read before setParent() replaces it, as the undo step moves the child back there; it
    // is empty for an object that was at the top.
    const SceneObject was = child.parent();
    child.setParent(parent, true);
    status_ = "moved " + child.name() + (parent ? " under " + parent.path() : std::string(" to the top"));
    pushUndo("where " + child.name() + " is", [child, was] {
        if (!child) return false;
        child.setParent(was, true);
        return true;
    });
}

}  // namespace tap
