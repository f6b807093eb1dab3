#pragma once
// The level maker's editor panel: a Dear ImGui panel over the running game (`tapline
// play --inspect`) or over a scene in edit mode (`tapline edit SCENE`).
//
// - The scene's objects as a tree (templates apart); a filter by name.
// - The selected object: name, tag, layer, active, its transform, and each component
//   under its type's header: its fields (hidden fields left out, help texts on hover,
//   header texts above), editable in place; the fields' menu items ("Undo", "Paste")
//   beside them and in their context menu; the component's commands as buttons.
// - "Add Component": every component type by its menu path
//   ("Velmarik/DoreRidoz/GameTester"), the rest under "Other".
// - Pause, one frame at a time, and saving the scene as it is now to a file: what a
//   test run built (road pieces, checkpoints, tool output) can be kept. "Keep in
//   scene file" adds the objects that the filter shows and the scene file does not
//   have to the scene file, leaving the rest of it as it was.
//
// The panel is a column at the window's right edge; the game draws beside it. F1 shows
// and hides the panel. While the pointer is over the panel or a field has
// the keyboard, the game does not see that input; while the game is paused it sees
// none. Changes that add or run something (commands, menu items, added components)
// run after the panel is drawn, between frames.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/app/LiveOverlay.h"
#include "engine/editor/ImGuiLayer.h"
#include "engine/scene/SceneObject.h"

namespace tap {

class Component;
class ComponentType;
class Scene;
struct FieldDesc;
struct TypeDesc;
struct FieldMeta;

struct EditorPanelOptions {
    /// The scene file the world's first scene came from (empty: the file the scene was
    /// read from): the save's default (in edit mode the save goes back to it) and the
    /// file "Keep in scene file" adds to. Later scenes bring their own files.
    std::filesystem::path sceneFile;
    bool startVisible = true;
    /// Remember where each widget was drawn (tests click them through script()).
    bool recordWidgets = false;
};

class EditorPanel final : public LiveOverlay {
public:
    explicit EditorPanel(World& world, EditorPanelOptions options = {});
    ~EditorPanel() override;

    // --- LiveOverlay
    void attach(Window& window) override;
    void detach() override;
    bool event(const SDL_Event& e) override;
    std::optional<float> stepTime(float frameTime) override;
    /// The panel's column while it shows: a third of the window, at least 360 pixels.
    int reservedRight(int width) const override;
    /// The free view's placement while it is on.
    std::optional<CameraEye> eye() const override;
    void draw(World& world, int width, int height) override;

    // --- what the panel's buttons do
    bool visible() const { return visible_; }
    void setVisible(bool on) { visible_ = on; }
    /// Edit mode: the world never steps (World::playing() is false).
    bool editMode() const;
    bool paused() const { return paused_; }
    void setPaused(bool on);
    /// While paused: the next frame steps once, a 60th of a second.
    void stepOnce() { stepsAsked_ = 1; }
    /// The free view: the game is drawn from the editor panel's own eye, which the right
    /// mouse button turns about what it looks at, the middle one (or Shift and the right)
    /// moves and the wheel brings closer; the scene's cameras stay where they are. On
    /// from the start in edit mode.
    bool freeView() const { return freeView_; }
    void setFreeView(bool on);
    /// The free view looks at `o` from where it looks now.
    void lookAt(SceneObject o);
    void select(SceneObject o) { selected_ = o; }
    /// What the game shows at pixel (x, y) of its `width` x `height` area: the nearest
    /// object whose mesh's box the ray from the view enters (a click on the game picks
    /// it in edit mode and while paused).
    SceneObject pick(float x, float y, int width, int height) const;
    SceneObject selected() const { return selected_; }
    /// Object edits of the tree and the object's header (they run between frames when
    /// made from the panel). A copy keeps the original's name; an object is not put
    /// under itself or under one of its own children.
    void duplicate(SceneObject o);
    void remove(SceneObject o);
    void reparent(SceneObject child, SceneObject parent);
    /// Takes a component off its object (the header's right-click menu).
    void removeComponent(Component& c);
    /// Takes back the last edit made in the panel: a field (a whole drag is one edit),
    /// an object's name, state or placement, a copy or a move in the tree. Commands,
    /// menu items, added or removed components and deletions are not taken back. false when there
    /// was nothing to take back, or what it changed is gone.
    bool undo();
    size_t undoSteps() const { return undo_.size(); }
    /// Writes the scene as it is now to `file` (the scene writer's format, through a
    /// temporary file); the result also goes to status().
    bool save(const std::filesystem::path& file);
    /// Adds the live objects shown by `filter` (names containing it; empty: every
    /// root made since the scene was read) that the scene file lacks to the scene file.
    /// Returns how many objects went in; -1 on failure (status() says why).
    int keepInSceneFile(const std::string& filter);
    const std::string& status() const { return status_; }
    const std::filesystem::path& savePath() const { return savePath_; }
    void setSavePath(std::filesystem::path p) {
        savePath_ = std::move(p);
        saveText_ = savePath_.string();
    }
    /// The tree's filter: objects whose name (or a child's) contains it.
    void setFilter(std::string text) { filter_ = std::move(text); }

    /// Tests: where a widget was drawn in the last frame ("tree:/Track/Gate",
    /// "field:MainLine.Speed", "command:MainLine.To TXT File", "button:Pause",
    /// "add:Velmarik/Gerenal/PosMoving"); with EditorPanelOptions::recordWidgets.
    std::optional<ScreenRect> widget(const std::string& id) const;
    ImGuiLayer& gui() { return gui_; }

private:
    struct Editing;
    void drawPanel(int width, int height);
    void drawToolbar();
    void drawTree();
    void drawTreeList(std::vector<SceneObject> objects);
    void drawTreeNode(SceneObject o);
    void drawObject(SceneObject o);
    void drawComponent(Component& c, int index);
    bool drawField(Component& c, const FieldDesc& f);
    bool drawValue(const std::string& id, const char* label, const TypeDesc& t, void* value, const FieldMeta* meta);
    // The editors of drawValue, one a kind of value; each says whether it changed it.
    bool drawInt(const char* label, int32_t* value, const FieldMeta* meta);
    bool drawFloat(const char* label, float* value, const FieldMeta* meta);
    bool drawString(const char* label, std::string* value);
    bool drawEnum(const char* label, const TypeDesc& t, void* value);
    bool drawObjectRef(const char* label, SceneObject* value);
    bool drawComponentRef(const char* label, const TypeDesc& t, Handle* value);
    bool drawAssetRef(const char* label, const TypeDesc& t, void* value);
    bool drawArray(const std::string& id, const char* label, const TypeDesc& t, void* value, const FieldMeta* meta);
    bool drawRecord(const std::string& id, const char* label, const TypeDesc& t, void* value, const FieldMeta* meta);
    void drawAddComponent(SceneObject o);
    void remember(const std::string& id);
    void later(std::function<void()> fn) { queued_.push_back(std::move(fn)); }
    void runMethod(Component& c, const std::string& label, const std::string& method);
    bool matchesFilter(SceneObject o) const;

    World& world_;
    EditorPanelOptions options_;
    ImGuiLayer gui_;
    Window* window_ = nullptr;
    bool visible_ = true;
    bool paused_ = false;
    int stepsAsked_ = 0;
    SceneObject selected_;
    std::filesystem::path savePath_;
    std::string saveText_, filter_, status_;
    bool confirmOverwrite_ = false;
    std::vector<std::function<void()>> queued_;
    std::vector<ScreenRect> panelRects_;
    std::map<std::string, ScreenRect> widgets_;
    bool laidOut_ = false;
    // Undo: the group under the pointer gets a "before" taken; an open edit is one that
    // keeps changing (a drag) and gets no second step.
    struct UndoStep {
        std::string what;
        std::function<bool()> restore;
    };
    bool wantsBefore(const std::string& key) const;
    void endEdit(const std::string& key, const std::string& what, bool changed, std::function<bool()> restore);
    void pushUndo(std::string what, std::function<bool()> restore);
    std::vector<UndoStep> undo_;
    std::string hot_, nextHot_, openEdit_;
    void followScene();
    const Scene* shownScene_ = nullptr;
    /// Starts the free view where the scene's main camera is, looking where it looks.
    void placeEye();
    /// The free view's pointer and wheel over the game; true when it took the event.
    bool viewEvent(const SDL_Event& e);
    bool freeView_ = false;
    Vec3 target_{};
    float yaw_ = 0, pitch_ = 30, distance_ = 20;
    enum class Drag { None, Orbit, Pan } drag_ = Drag::None;
    int dragX_ = 0, dragY_ = 0;
    std::filesystem::path sceneFile_;
};

}  // namespace tap
