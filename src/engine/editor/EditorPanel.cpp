// The editor panel: its window, its events, the panel and its toolbar, pause and step.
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

// `visible_` reads `options_`, not the parameter, which has been moved from by then; this relies
// on `options_` being declared before `visible_`. The closing `followScene()` finds `shownScene_`
// still null, so it takes the first-scene path and sets up the file, the save path and the view.
EditorPanel::EditorPanel(World& world, EditorPanelOptions options)
    : world_(world), options_(std::move(options)), visible_(options_.startVisible) {
    followScene();
}

// Runs from the constructor and at the start of `draw()`, and tells a switch by the scene's
// address.
void EditorPanel::followScene() {
    // A scene switch (the menu loading a level, a reload) brings another file: the save,
    // the keep and the selection go with the scene on show.
    if (&world_.scene() == shownScene_) return;
    const bool first = shownScene_ == nullptr;
    shownScene_ = &world_.scene();
    // `options_.sceneFile` counts for the first scene alone. A later scene, or a first one without
    // that option, takes the file its `SceneSource` names, and an empty path when it carries none.
    if (!first || options_.sceneFile.empty()) {
        const auto* src = world_.scene().findData<SceneSource>();
        sceneFile_ = src ? src->file : std::filesystem::path();
    } else {
        sceneFile_ = options_.sceneFile;
    }
    savePath_ = defaultSavePath(sceneFile_, editMode());
    saveText_ = savePath_.string();
    // A "Replace it" question still open belonged to the old path, so it must not carry over to
    // the new one.
    confirmOverwrite_ = false;
    if (!first) selected_ = {};
    // Set for the first scene alone, so that a reload keeps whichever view the user has chosen
    // since.
    if (first) freeView_ = editMode();
    placeEye();
}

bool EditorPanel::editMode() const { return !world_.playing(); }

void EditorPanel::attach(Window& window) {
    window_ = &window;
    std::string error;
    if (!gui_.open(window, &error)) log().warning("editor panel: " + error);
}

// Lets the sound go if the panel leaves during a pause, since `setPaused()` had it held.
void EditorPanel::detach() {
    if (paused_)
        if (auto* audio = world_.findService<Audio>()) audio->setHeld(false);
    gui_.close();
    window_ = nullptr;
}

// Returns true when the event is used up here. The order matters: F1 comes before the panel so
// that it works while hidden, then the panel's own widgets, then the free view, then picking. Key
// repeats of F1 are passed over, or holding it down would flicker the panel.
bool EditorPanel::event(const SDL_Event& e) {
    if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_F1 && !e.key.repeat) {
        visible_ = !visible_;
        return true;
    }
    // Ctrl+Z takes back the last edit made in the panel (a text field keeps its own).
    if (visible_ && e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_z && (e.key.keysym.mod & KMOD_CTRL) &&
        !gui_.typing()) {
        // Queued like the toolbar's Undo, so both run at the end of `draw()`, when no widget is
        // being laid out.
        later([this] { undo(); });
        return true;
    }
    const bool panelHas = visible_ && gui_.event(e, panelRects_);
    if (panelHas) return true;
    if (freeView_ && viewEvent(e)) return true;
    // In edit mode, and while the game is paused, a click on the game picks what it shows.
    if ((editMode() || paused_) && e.type == SDL_MOUSEBUTTONDOWN && e.button.button == SDL_BUTTON_LEFT && window_) {
        int ww = 1, wh = 1;
        SDL_GetWindowSize(window_->sdlWindow(), &ww, &wh);
        // Mouse positions come in window points while picking works in pixels. With a window 1280
        // points and 2560 pixels wide, `sx` is 2 and a click at 600 becomes 1200; the panel
        // reserves 853, so the game area is 1707 wide and the click falls inside it.
        const float sx = static_cast<float>(window_->width()) / static_cast<float>(std::max(ww, 1));
        const float sy = static_cast<float>(window_->height()) / static_cast<float>(std::max(wh, 1));
        const float x = static_cast<float>(e.button.x) * sx, y = static_cast<float>(e.button.y) * sy;
        const int gameWidth = window_->width() - reservedRight(window_->width());
        if (x < static_cast<float>(gameWidth)) {
            SceneObject hit = pick(x, y, gameWidth, window_->height());
            if (hit) {
                selected_ = hit;
                status_ = "picked " + hit.path();
            }
        }
        // The click is used up even when it hits nothing, and the selection then stays as it was.
        return true;
    }
    // A held (or edited) world sees no input: nothing piles up for the next step.
    const bool held = editMode() || paused_;
    // Presses and motion are held back, but key and button releases fall to the default and pass
    // on, so a key that was down when the pause began can still be let go.
    switch (e.type) {
        case SDL_MOUSEBUTTONDOWN: case SDL_MOUSEMOTION: case SDL_FINGERDOWN: case SDL_FINGERMOTION:
        case SDL_KEYDOWN: case SDL_CONTROLLERBUTTONDOWN:
            return held;
        default: return false;
    }
}

void EditorPanel::setPaused(bool on) {
    if (editMode()) return;
    paused_ = on;
    // A step asked for but not yet taken is dropped, so it cannot fire in a later pause.
    stepsAsked_ = 0;
    world_.service<Audio>().setHeld(on);
}

// An empty result means the world does not step this frame. Running passes the frame's own time
// through; paused gives the fixed `kStepTime` once for a request, however long the real frame
// took.
std::optional<float> EditorPanel::stepTime(float frameTime) {
    if (editMode()) {
        // Components added in the editor that run there begin now.
        world_.beginEditorBehaviours();
        return std::nullopt;
    }
    if (!paused_) return frameTime;
    if (stepsAsked_ > 0) {
        --stepsAsked_;
        return kStepTime;
    }
    return std::nullopt;
}

// Reads the rectangle of the last item ImGui laid out, so call it directly after the widget it
// names. Corners (10, 20) and (70, 40) are stored as x 10, y 20, width 60, height 20.
void EditorPanel::remember(const std::string& id) {
    if (!options_.recordWidgets) return;
    ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    widgets_[id] = {a.x, a.y, b.x - a.x, b.y - a.y};
}

std::optional<ScreenRect> EditorPanel::widget(const std::string& id) const {
    auto it = widgets_.find(id);
    if (it == widgets_.end()) return std::nullopt;
    return it->second;
}

void EditorPanel::draw(World&, int width, int height) {
    // Comes before the `isOpen()` test, so the file and save path follow the scene even when the
    // GUI failed to open.
    followScene();
    if (!gui_.isOpen()) return;
    // ImGui lays a new window out in its first frame and shows it from the second: a
    // panel's first frame is laid out and not drawn, so that any frame drawn shows it.
    const int frames = laidOut_ ? 1 : 2;
    laidOut_ = true;
    for (int i = 0; i < frames; ++i) {
        widgets_.clear();
        panelRects_.clear();
        // What the previous pass noted in `nextHot_` becomes this pass's `hot_`; the clear below
        // gives the moved-from string a known state.
        hot_ = std::move(nextHot_);
        nextHot_.clear();
        gui_.beginFrame();
        if (visible_) drawPanel(width, height);
        gui_.endFrame(i + 1 == frames);
        // Requests queued by the end of the undrawn pass are dropped, so that one made in both
        // passes does not run twice.
        if (i + 1 < frames) queued_.clear();
    }
    // Commands, menu items and added components run now, between frames.
    auto queued = std::move(queued_);
    // The queue is emptied before the loop, so a function that calls `later()` adds to the next
    // draw's queue and not to the vector being walked.
    queued_.clear();
    for (auto& fn : queued) fn();
    // The world never steps in edit mode, so the scene's end-of-frame work is called from here,
    // after the queued changes.
    if (editMode()) world_.scene().endOfFrame();
}

// In pixels: a width of 1920 gives 640, 900 gives 360 because a third would be too narrow, and 300
// gives 300, as the column cannot exceed the window. Picking subtracts the same number, so both
// agree on where the game ends.
int EditorPanel::reservedRight(int width) const {
    if (!visible_ || !gui_.isOpen()) return 0;
    return std::min(width, std::max(360, width / 3));
}

void EditorPanel::drawPanel(int width, int) {
    // The column reservedRight() keeps, in ImGui's units (window points, where the
    // drawing surface may have more pixels).
    ImGuiIO& io = ImGui::GetIO();
    const float perPixel = width > 0 ? io.DisplaySize.x / static_cast<float>(width) : 1.f;
    const float w = static_cast<float>(reservedRight(width)) * perPixel;
    ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x - w, 0), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(w, io.DisplaySize.y), ImGuiCond_Always);
    // ImGui takes the window's identity from the part starting at `###`, so the visible title can
    // differ between modes while the window stays the same one.
    const std::string title = std::string(editMode() ? "Editor (edit mode)" : "Editor") + "###editor";
    if (ImGui::Begin(title.c_str(), nullptr,
                     ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse)) {
        ImVec2 p = ImGui::GetWindowPos(), s = ImGui::GetWindowSize();
        // `event()` hands these rectangles to the GUI layer with the next events, so they must be
        // in the same window points as the pointer.
        panelRects_.push_back({p.x, p.y, s.x, s.y});
        drawToolbar();
        ImGui::Separator();
        // The tree gets 38% of the height left, but at least 120: 1000 gives 380, while 200 gives
        // 120 and not 76.
        const float treeHeight = std::max(120.f, ImGui::GetContentRegionAvail().y * 0.38f);
        if (ImGui::BeginChild("tree", ImVec2(0, treeHeight), true)) drawTree();
        ImGui::EndChild();
        if (ImGui::BeginChild("object", ImVec2(0, 0), false)) {
            if (selected_)
                drawObject(selected_);
            else
                ImGui::TextDisabled("Select an object in the tree.");
        }
        ImGui::EndChild();
    }
    // ImGui wants `End()` whatever `Begin()` returned, and likewise `EndChild()` above, so these
    // stand outside the ifs.
    ImGui::End();
}

void EditorPanel::drawToolbar() {
    if (!editMode()) {
        if (ImGui::Button(paused_ ? "Play" : "Pause", ImVec2(60, 0))) setPaused(!paused_);
        // The id stays "button:Pause" when the label reads "Play", so a script finds the button in
        // either state.
        remember("button:Pause");
        ImGui::SameLine();
        ImGui::BeginDisabled(!paused_);
        if (ImGui::Button("Step")) stepOnce();
        remember("button:Step");
        ImGui::EndDisabled();
        ImGui::SameLine();
        ImGui::Text("frame %llu  %.2f s", static_cast<unsigned long long>(world_.frame()), world_.time());
    } else {
        ImGui::TextDisabled("edit mode: the scene does not run");
    }
    // The checkbox changes a copy, so the switch itself goes through `setFreeView()`.
    bool view = freeView_;
    if (ImGui::Checkbox("Free view", &view)) setFreeView(view);
    remember("button:Free view");
    ImGui::SameLine();
    ImGui::BeginDisabled(undo_.empty());
    if (ImGui::Button("Undo")) later([this] { undo(); });
    remember("button:Undo");
    ImGui::EndDisabled();
    if (!undo_.empty()) helpTooltip("Ctrl+Z: takes back the change of " + undo_.back().what);
    helpTooltip("Look from the editor panel's own eye: the right button turns it, the middle one (or Shift and the "
                "right) moves it, the wheel brings it closer. The scene's cameras stay where they are.");
    ImGui::SetNextItemWidth(-70);
    ImGui::InputText("##savepath", &saveText_);
    remember("input:savepath");
    ImGui::SameLine();
    if (ImGui::Button("Save", ImVec2(-1, 0))) {
        std::filesystem::path target = saveText_;
        std::error_code ec;
        // `equivalent` compares the files themselves, so another spelling of the same path still
        // counts as the scene's own. The error code keeps a missing target from throwing; the
        // answer is then false.
        const bool own = !sceneFile_.empty() && std::filesystem::equivalent(target, sceneFile_, ec);
        // Saving over another file (or, while playing, over the scene file) asks first.
        if (std::filesystem::exists(target, ec) && !(editMode() && own))
            confirmOverwrite_ = true;
        else
            save(target);
    }
    remember("button:Save");
    if (confirmOverwrite_) {
        ImGui::TextColored(ImVec4(1, 0.8f, 0.3f, 1), "%s exists.", saveText_.c_str());
        ImGui::SameLine();
        if (ImGui::SmallButton("Replace it")) {
            confirmOverwrite_ = false;
            save(saveText_);
        }
        remember("button:Replace");
        ImGui::SameLine();
        if (ImGui::SmallButton("Cancel")) confirmOverwrite_ = false;
    }
    if (!sceneFile_.empty() && !editMode()) {
        if (ImGui::Button("Keep in scene file")) {
            // The filter is copied at the click, because the queued call runs after the panel is
            // drawn and the field may have changed by then.
            const std::string f = filter_;
            later([this, f] { keepInSceneFile(f); });
        }
        remember("button:Keep");
        helpTooltip("Adds the objects the run made that the filter shows (every new root when the filter is "
                    "empty) to " + sceneFile_.string() + "; the rest of the file stays as it is.");
    }
    if (const SceneWatch* watch = world_.findService<SceneWatch>(); watch && watch->watching()) {
        // Hot reload: a save of the scene file starts the level over in this window.
        ImGui::TextDisabled("reloads on save (F5 now): %d so far", watch->reloads());
        if (!watch->lastProblems().empty()) {
            ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 0.45f, 0.4f, 1));
            ImGui::TextWrapped("the last save did not read, the running scene stays:\n%s",
                               problemsText(watch->lastProblems()).c_str());
            ImGui::PopStyleColor();
        }
    }
    // Passed as an argument and not as the format, so a percent sign in a path or name is shown as
    // it is.
    if (!status_.empty()) ImGui::TextWrapped("%s", status_.c_str());
}

}  // namespace tap
