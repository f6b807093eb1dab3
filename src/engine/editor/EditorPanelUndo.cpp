// Undo of the edits made in the editor panel.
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

bool EditorPanel::wantsBefore(const std::string& key) const { return hot_ == key && openEdit_ != key; }

void EditorPanel::endEdit(const std::string& key, const std::string& what, bool changed, std::function<bool()> restore) {
    // The group just drawn: under the pointer or in use, it is the one to take a "before"
    // of in the next frame. A drag is one edit from press to release.
    if (ImGui::IsItemHovered() || ImGui::IsItemActive()) nextHot_ = key;
    if (changed && openEdit_ != key && restore) {
        pushUndo(what, std::move(restore));
    }
    if (changed)
        openEdit_ = key;
    else if (openEdit_ == key && !ImGui::IsItemActive())
        openEdit_.clear();
}

void EditorPanel::pushUndo(std::string what, std::function<bool()> restore) {
    if (undo_.size() == kUndoSteps) undo_.erase(undo_.begin());
    undo_.push_back({std::move(what), std::move(restore)});
}

bool EditorPanel::undo() {
    if (undo_.empty()) {
        status_ = "nothing to undo";
        return false;
    }
    UndoStep step = std::move(undo_.back());
    undo_.pop_back();
    openEdit_.clear();
    const bool ok = step.restore();
    status_ = ok ? "undid the change of " + step.what : "could not undo the change of " + step.what + ": it is gone";
    return ok;
}

}  // namespace tap
