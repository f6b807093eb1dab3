/*
 * Draws an inspector column beside the game, with the scene's tree, the selected object's
 * components and tools to pause, look around, save and undo. draw() builds the panel anew each
 * time; field widgets write straight into the component, while actions such as creating, deleting
 * or moving objects are queued with later() and run once ImGui's frame has ended. event() decides
 * who gets the input, and stepTime() tells how far the world may move. Undo rests on closures: the
 * hovered item has its old value copied before a change, and endEdit() turns that copy into one
 * step per edit. followScene() ties file, save path and selection to the scene on show.
 */
#include "engine/editor/EditorPanel.h"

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

namespace {

// A step asked for while paused moves the world by this much, however long the window's own frame
// took.
constexpr float kStepTime = 1.0f / 60.0f;
// Arrays longer than this show their first elements only.
constexpr size_t kShownElements = 500;
// Undo keeps this many steps.
constexpr size_t kUndoSteps = 200;
// A tree shows at most this many objects under one parent (and at the top).
constexpr size_t kShownChildren = 500;
// An array the panel resizes holds at most this many elements.
constexpr int kMaxElements = 100000;

// While playing, the default is a sibling of the scene file, so a save does not land on the
// source: levels/one.json gives levels/one.live.json. In edit mode it is the scene file itself.
std::string defaultSavePath(const std::filesystem::path& scene, bool editing) {
    if (scene.empty()) return "scene.live.json";
    if (editing) return scene.string();
    std::filesystem::path p = scene;
    p.replace_extension();
    return p.string() + ".live.json";
}

std::string refLabel(SceneObject o) {
    if (!o) return "(none)";
    return o.path() + (o.isTemplate() ? " (template)" : "");
}

// Speaks for the item drawn last, so it has to be called right after that item and before another
// one is submitted.
void helpTooltip(const std::string& text) {
    if (text.empty() || !ImGui::IsItemHovered()) return;
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(ImGui::GetFontSize() * 30);
    ImGui::TextUnformatted(text.c_str());
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

// The menu tree of the add-component menu: path segments down to component types.
struct MenuNode {
    std::map<std::string, MenuNode> children;
    std::vector<std::pair<std::string, const ComponentType*>> items;  // leaf label, type
};

// Splits each menu path at its slashes: "Light/Indoor/Lamp" puts the leaf "Lamp" in the node
// "Indoor" under "Light". A type without a path goes under "Other", and a path without a slash
// becomes an item of the root. Abstract types are left out.
MenuNode componentMenu() {
    MenuNode root;
    for (const ComponentType* t : ComponentRegistry::instance().all()) {
        if (t->isAbstract()) continue;
        std::string path = t->menuPath().empty() ? "Other/" + t->name() : t->menuPath();
        MenuNode* n = &root;
        size_t start = 0;
        // start moves past each slash found; when none is left, the text from start on is the
        // leaf's label.
        for (size_t slash; (slash = path.find('/', start)) != std::string::npos; start = slash + 1)
            n = &n->children[path.substr(start, slash - start)];
        n->items.emplace_back(path.substr(start), t);
    }
    return root;
}

}  // namespace

EditorPanel::EditorPanel(World& world, EditorPanelOptions options)
    : world_(world), options_(std::move(options)), visible_(options_.startVisible) {
    followScene();
}

void EditorPanel::followScene() {
    // A scene switch (the menu loading a level, a reload) brings another file: the save,
    // the keep and the selection go with the scene on show.
    if (&world_.scene() == shownScene_) return;
    // The options name the file of the first scene only. After a switch, or with no file in the
    // options, the scene's own SceneSource tells it. A scene without one leaves the path empty,
    // which makes the save path "scene.live.json" and hides the keep button.
    const bool first = shownScene_ == nullptr;
    shownScene_ = &world_.scene();
    if (!first || options_.sceneFile.empty()) {
        const auto* src = world_.scene().findData<SceneSource>();
        sceneFile_ = src ? src->file : std::filesystem::path();
    } else {
        sceneFile_ = options_.sceneFile;
    }
    savePath_ = defaultSavePath(sceneFile_, editMode());
    saveText_ = savePath_.string();
    confirmOverwrite_ = false;
    if (!first) selected_ = {};
    // Free view starts switched on in edit mode and off in a running game. Later scenes keep what
    // the user chose, though placeEye() moves the eye to the new scene's camera.
    if (first) freeView_ = editMode();
    placeEye();
}

// The values set first are what a scene without a main camera gets: an eye 20 units from the
// origin, looking down at 30 degrees.
void EditorPanel::placeEye() {
    target_ = {};
    yaw_ = 0;
    pitch_ = 30;
    distance_ = 20;
    Ref<Camera> cam = Camera::main(world_.scene());
    if (!cam) return;
    SceneObject o = cam->object();
    const Vec3 e = o.eulerAngles();
    yaw_ = e.y;
    // From the camera, looking down at least 30 degrees: a camera that a script aims
    // later often starts looking at the sky.
    pitch_ = std::clamp(e.x > 180 ? e.x - 360 : e.x, 30.f, 89.f);
    // The target lies distance_ ahead along the clamped aim, and eye() steps back by the same
    // distance, so free view starts where the camera stands. An x angle of 350 counts as -10 and
    // is then raised to 30.
    target_ = o.position() + Quat::fromEuler({pitch_, yaw_, 0}) * Vec3::forward() * distance_;
}

// The eye is placed only when the view goes from off to on; setting it on again keeps where the
// user had moved it. A drag in progress is dropped either way.
void EditorPanel::setFreeView(bool on) {
    if (on && !freeView_) placeEye();
    freeView_ = on;
    drag_ = Drag::None;
}

// Moves the target alone and sets freeView_ directly, without placeEye(), so the eye keeps its
// angles and distance and the object comes to the centre of the view.
void EditorPanel::lookAt(SceneObject o) {
    if (!o) return;
    target_ = o.position();
    freeView_ = true;
}

// The eye is not stored: it follows from target, angles and distance, so a change to one of these
// is enough to move it. Empty means free view is off, and pick() then uses the scene's camera.
std::optional<CameraEye> EditorPanel::eye() const {
    if (!freeView_) return std::nullopt;
    const Quat r = Quat::fromEuler({pitch_, yaw_, 0});
    return CameraEye{target_ - r * Vec3::forward() * distance_, r};
}

EditorPanel::~EditorPanel() { detach(); }

bool EditorPanel::editMode() const { return !world_.playing(); }

// A gui that does not open costs a warning and no more: draw() returns early and reservedRight()
// gives 0 as long as it is not open.
void EditorPanel::attach(Window& window) {
    window_ = &window;
    std::string error;
    if (!gui_.open(window, &error)) log().warning("inspector: " + error);
}

void EditorPanel::detach() {
    // setPaused() holds the audio service, and that hold would outlast the panel if it were not
    // let go here. The destructor comes through here too, so this has to stand being called twice.
    if (paused_)
        if (auto* audio = world_.findService<Audio>()) audio->setHeld(false);
    gui_.close();
    window_ = nullptr;
}

// True means the event is used up here. The order matters: the panel's own keys come first, then
// its widgets, then the free view's mouse drags, then picking, and what is left is held back from
// a world that does not move.
bool EditorPanel::event(const SDL_Event& e) {
    if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_F1 && !e.key.repeat) {
        visible_ = !visible_;
        return true;
    }
    // Ctrl+Z takes back the last edit made in the panel (a text field keeps its own).
    if (visible_ && e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_z && (e.key.keysym.mod & KMOD_CTRL) &&
        !gui_.typing()) {
        later([this] { undo(); });
        return true;
    }
    const bool panelHas = visible_ && gui_.event(e, panelRects_);
    if (panelHas) return true;
    if (freeView_ && viewEvent(e)) return true;
    // In edit mode, and while the game is paused, a click on the game picks what it shows.
    if ((editMode() || paused_) && e.type == SDL_MOUSEBUTTONDOWN && e.button.button == SDL_BUTTON_LEFT && window_) {
        // The mouse comes in window points, while pick() wants pixels of the drawing surface. With
        // a window 800 points wide and a surface of 1600 pixels, x = 300 becomes 600. The lower
        // bound of 1 keeps a window of no width from dividing by zero.
        int ww = 1, wh = 1;
        SDL_GetWindowSize(window_->sdlWindow(), &ww, &wh);
        const float sx = static_cast<float>(window_->width()) / static_cast<float>(std::max(ww, 1));
        const float sy = static_cast<float>(window_->height()) / static_cast<float>(std::max(wh, 1));
        const float x = static_cast<float>(e.button.x) * sx, y = static_cast<float>(e.button.y) * sy;
        // The game is drawn left of the panel's column, so the column must come off before x is
        // compared: of 1600 pixels the panel keeps 533 and the game has 1067.
        const int gameWidth = window_->width() - reservedRight(window_->width());
        if (x < static_cast<float>(gameWidth)) {
            SceneObject hit = pick(x, y, gameWidth, window_->height());
            if (hit) {
                selected_ = hit;
                status_ = "picked " + hit.path();
            }
        }
        // The click is used up even when it hit nothing, so a miss does not reach the held world;
        // the selection then stays as it was.
        return true;
    }
    // A held (or edited) world sees no input: nothing piles up for the next step.
    const bool held = editMode() || paused_;
    // Only presses and motion are held back. Releases fall to the default and go through, so a key
    // that was down when the pause began can still come up.
    switch (e.type) {
        case SDL_MOUSEBUTTONDOWN: case SDL_MOUSEMOTION: case SDL_FINGERDOWN: case SDL_FINGERMOTION:
        case SDL_KEYDOWN: case SDL_CONTROLLERBUTTONDOWN:
            return held;
        default: return false;
    }
}

// Handles the free view's mouse: right button turns, middle button or Shift with the right one
// pans, wheel zooms. The left button is refused, which lets event() go on to picking.
bool EditorPanel::viewEvent(const SDL_Event& e) {
    switch (e.type) {
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button == SDL_BUTTON_RIGHT)
                drag_ = (SDL_GetModState() & KMOD_SHIFT) ? Drag::Pan : Drag::Orbit;
            else if (e.button.button == SDL_BUTTON_MIDDLE)
                drag_ = Drag::Pan;
            else
                return false;
            dragX_ = e.button.x;
            dragY_ = e.button.y;
            return true;
        case SDL_MOUSEBUTTONUP:
            if (e.button.button != SDL_BUTTON_RIGHT && e.button.button != SDL_BUTTON_MIDDLE) return false;
            drag_ = Drag::None;
            return true;
        case SDL_MOUSEMOTION: {
            // Without a drag, motion is not the view's and goes on to the rest of event().
            if (drag_ == Drag::None) return false;
            const float dx = static_cast<float>(e.motion.x - dragX_), dy = static_cast<float>(e.motion.y - dragY_);
            dragX_ = e.motion.x;
            dragY_ = e.motion.y;
            const Quat r = Quat::fromEuler({pitch_, yaw_, 0});
            if (drag_ == Drag::Orbit) {
                // A pixel turns the eye by 0.3 degrees, so a drag of 100 pixels makes 30. Pitch
                // stops at 89 either way, short of straight up or down, where the view would flip
                // over.
                yaw_ = std::fmod(yaw_ + dx * 0.3f, 360.f);
                pitch_ = std::clamp(pitch_ + dy * 0.3f, -89.f, 89.f);
            } else {
                // The point under the pointer stays under it (roughly, at the target's depth).
                const float k = distance_ * 0.0015f;
                // Panning is scaled by the distance to the target: at 20 units k is 0.03, and 100
                // pixels move the target 3 units. Only the target moves; the eye follows through
                // eye().
                target_ = target_ - r * Vec3::right() * (dx * k) + r * Vec3::up() * (dy * k);
            }
            return true;
        }
        case SDL_MOUSEWHEEL:
            // Zooming multiplies, so it feels the same near and far: one notch forward takes 20 to
            // 17.6, and one notch back divides by 0.88. The lower bound keeps the eye from
            // reaching the target.
            distance_ = std::clamp(distance_ * std::pow(0.88f, static_cast<float>(e.wheel.y)), 0.5f, 5000.f);
            return true;
        default: return false;
    }
}

// Casts a ray through one pixel and returns the object whose mesh box it enters first. x and y are
// surface pixels within the game's part, and width and height are the size of that part, without
// the panel. The test uses boxes and not triangles, so a click beside a round mesh can still hit
// it.
SceneObject EditorPanel::pick(float x, float y, int width, int height) const {
    Ref<Camera> cam = Camera::main(world_.scene());
    if (!cam || width <= 0 || height <= 0) return {};
    Vec3 eyeAt = cam->object().position();
    Quat eyeTurn = cam->object().rotation();
    if (auto e = eye()) {
        eyeAt = e->position;
        eyeTurn = e->rotation;
    }
    // The ray through the pixel, in the eye's axes (x right, y up, z ahead).
    const float nx = 2 * x / static_cast<float>(width) - 1, ny = 1 - 2 * y / static_cast<float>(height);
    // nx and ny run from -1 to 1, with ny at 1 in the top row; in a game area of 800 by 600, pixel
    // (400, 0) gives (0, 1). The aspect stretches x, since the camera's size and angle are
    // measured along the height.
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    Vec3 from = eyeAt, dir;
    if (cam->orthographic()) {
        const float h = cam->orthographicSize;
        // Without perspective the rays are parallel, so the pixel shifts where the ray starts and
        // not where it points. h is half the height of the view.
        from = eyeAt + eyeTurn * Vec3{nx * h * aspect, ny * h, 0};
        dir = eyeTurn * Vec3::forward();
    } else {
        // Pi over 360 halves the angle and turns it into radians: a field of view of 60 gives tan
        // 30 degrees, about 0.577. The clamp keeps the tangent finite and above zero.
        const float t = std::tan(std::clamp(cam->fieldOfView, 1.f, 179.f) * 3.14159265f / 360.f);
        dir = (eyeTurn * Vec3{nx * t * aspect, ny * t, 1}).normalized();
    }
    // The nearest mesh whose box the ray enters, each box in its object's own axes.
    SceneObject best;
    float bestDistance = std::numeric_limits<float>::infinity();
    for (const Ref<MeshRenderer>& r : world_.scene().findAll<MeshRenderer>()) {
        const MeshRenderer* mr = r.get();
        if (!mr || !mr->mesh || !mr->object().activeInScene()) continue;
        Vec3 lo, hi;
        mr->mesh->bounds(lo, hi);
        const SceneObject o = mr->object();
        const Vec3 a = o.inverseTransformPoint(from), b = o.inverseTransformPoint(from + dir);
        const Vec3 d = b - a;
        // [t0, t1] is the part of the ray still inside the box, and each axis narrows it. Starting
        // t0 at 0 leaves out boxes behind the eye; a box around the eye keeps t0 = 0 and counts as
        // nearest.
        float t0 = 0, t1 = std::numeric_limits<float>::infinity();
        bool misses = false;
        for (int k = 0; k < 3 && !misses; ++k) {
            const float ak = k == 0 ? a.x : k == 1 ? a.y : a.z, dk = k == 0 ? d.x : k == 1 ? d.y : d.z;
            const float lk = k == 0 ? lo.x : k == 1 ? lo.y : lo.z, hk = k == 0 ? hi.x : k == 1 ? hi.y : hi.z;
            // Along this axis the ray runs parallel to the box's faces, so dividing would blow up.
            // It misses if it starts outside the two faces; otherwise this axis sets no limit.
            if (std::fabs(dk) < 1e-9f) {
                misses = ak < lk || ak > hk;
                continue;
            }
            // Distances to the two faces: for a box from -1 to 1, a start at -5 and a step of 1,
            // they are 4 and 6. A ray going the other way meets the far face first, hence the
            // swap.
            float n = (lk - ak) / dk, f = (hk - ak) / dk;
            if (n > f) std::swap(n, f);
            t0 = std::max(t0, n);
            t1 = std::min(t1, f);
            misses = t0 > t1;
        }
        if (misses) continue;
        // t counts world lengths along the ray: the local step from a to b is one unit of it.
        if (t0 < bestDistance) {
            bestDistance = t0;
            best = o;
        }
    }
    return best;
}

// In edit mode nothing runs, so there is nothing to pause. Steps still waiting are dropped on each
// change, or they would play out at the start of the next pause.
void EditorPanel::setPaused(bool on) {
    if (editMode()) return;
    paused_ = on;
    stepsAsked_ = 0;
    world_.service<Audio>().setHeld(on);
}

// The time the world may advance in this frame; empty means it stays still. While paused, each
// call uses up one step asked for, so three clicks on Step take three frames.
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

// Records the rectangle of the item drawn last under an id that widget() can look up, so it must
// follow its item directly. It does nothing unless the options ask for it.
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
    followScene();
    if (!gui_.isOpen()) return;
    // ImGui lays a new window out in its first frame and shows it from the second: a
    // panel's first frame is laid out and not drawn, so that any frame drawn shows it.
    const int frames = laidOut_ ? 1 : 2;
    laidOut_ = true;
    for (int i = 0; i < frames; ++i) {
        widgets_.clear();
        panelRects_.clear();
        // The item marked hot in the previous pass becomes the one whose value is copied in this
        // pass, before its widget can change it. nextHot_ is then emptied for endEdit() to fill
        // again.
        hot_ = std::move(nextHot_);
        nextHot_.clear();
        gui_.beginFrame();
        if (visible_) drawPanel(width, height);
        gui_.endFrame(i + 1 == frames);
        // Commands queued in the pass that is not shown are thrown away, so that a command cannot
        // run twice.
        if (i + 1 < frames) queued_.clear();
    }
    // Commands, menu items and added components run now, between frames.
    auto queued = std::move(queued_);
    // The list was moved out first: a command that calls later() then adds to an empty queue, run
    // at the next draw(), and not to the list being walked.
    queued_.clear();
    for (auto& fn : queued) fn();
    // stepTime() gives no step in edit mode, so the scene's end of frame is called from here, once
    // the queued commands have run.
    if (editMode()) world_.scene().endOfFrame();
}

// A third of the width, but at least 360 and at most the whole window: 1920 gives 640, 900 gives
// 360 and 300 gives 300. event() and drawPanel() both ask here, so the picking edge and the drawn
// edge agree.
int EditorPanel::reservedRight(int width) const {
    if (!visible_ || !gui_.isOpen()) return 0;
    return std::min(width, std::max(360, width / 3));
}

void EditorPanel::drawPanel(int width, int) {
    // The column reservedRight() keeps, in ImGui's units (window points, where the
    // drawing surface may have more pixels).
    ImGuiIO& io = ImGui::GetIO();
    // With a surface of 1600 pixels on a display of 800 points this is 0.5, which turns the 533
    // reserved pixels into about 266 points.
    const float perPixel = width > 0 ? io.DisplaySize.x / static_cast<float>(width) : 1.f;
    const float w = static_cast<float>(reservedRight(width)) * perPixel;
    ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x - w, 0), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(w, io.DisplaySize.y), ImGuiCond_Always);
    // ImGui takes a window's identity from the part after "###", so it stays the same window
    // whichever title is shown.
    const std::string title = std::string(editMode() ? "Editor (edit mode)" : "Editor") + "###editor";
    if (ImGui::Begin(title.c_str(), nullptr,
                     ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse)) {
        ImVec2 p = ImGui::GetWindowPos(), s = ImGui::GetWindowSize();
        // event() hands these rectangles to the gui to tell the panel's clicks from the game's, so
        // it works with those of the last layout.
        panelRects_.push_back({p.x, p.y, s.x, s.y});
        drawToolbar();
        ImGui::Separator();
        const float treeHeight = std::max(120.f, ImGui::GetContentRegionAvail().y * 0.38f);
        if (ImGui::BeginChild("tree", ImVec2(0, treeHeight), true)) drawTree();
        // ImGui wants EndChild() after each BeginChild(), whatever that returned, so it stands
        // outside the condition. The same goes for End() below.
        ImGui::EndChild();
        if (ImGui::BeginChild("object", ImVec2(0, 0), false)) {
            if (selected_)
                drawObject(selected_);
            else
                ImGui::TextDisabled("Select an object in the tree.");
        }
        ImGui::EndChild();
    }
    ImGui::End();
}

void EditorPanel::drawToolbar() {
    if (!editMode()) {
        if (ImGui::Button(paused_ ? "Play" : "Pause", ImVec2(60, 0))) setPaused(!paused_);
        // The id stays "button:Pause" while the label reads "Play", so a lookup by id works in
        // both states.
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
    bool view = freeView_;
    if (ImGui::Checkbox("Free view", &view)) setFreeView(view);
    remember("button:Free view");
    ImGui::SameLine();
    ImGui::BeginDisabled(undo_.empty());
    if (ImGui::Button("Undo")) later([this] { undo(); });
    remember("button:Undo");
    ImGui::EndDisabled();
    if (!undo_.empty()) helpTooltip("Ctrl+Z: takes back the change of " + undo_.back().what);
    helpTooltip("Look from the inspector's own eye: the right button turns it, the middle one (or Shift and the "
                "right) moves it, the wheel brings it closer. The scene's cameras stay where they are.");
    ImGui::SetNextItemWidth(-70);
    ImGui::InputText("##savepath", &saveText_);
    remember("input:savepath");
    ImGui::SameLine();
    if (ImGui::Button("Save", ImVec2(-1, 0))) {
        std::filesystem::path target = saveText_;
        std::error_code ec;
        // equivalent() compares the files and not their spelling, so "./one.json" and "one.json"
        // match. With the error code given, a missing file yields false here and no exception.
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
            // The filter is copied because the closure runs after the frame, apart from this
            // function's variables.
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
    if (!status_.empty()) ImGui::TextWrapped("%s", status_.c_str());
}

// An object also matches when something below it does; otherwise the tree would hide the way down
// to a match. The search is case-sensitive and looks for the filter anywhere in the name.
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
    drawTreeList(scene.roots(false));
    std::vector<SceneObject> templates;
    for (SceneObject o : scene.roots(true))
        if (o.isTemplate() && matchesFilter(o)) templates.push_back(o);
    // The heading appears only when at least one template passes the filter.
    if (!templates.empty() && ImGui::TreeNode("Templates")) {
        for (SceneObject o : templates) drawTreeNode(o);
        ImGui::TreePop();
    }
}

void EditorPanel::drawTreeList(std::vector<SceneObject> objects) {
    // A copy: a command run later may change the children, never while walking them.
    size_t shown = 0, more = 0;
    for (SceneObject o : objects) {
        if (!o || !matchesFilter(o)) continue;
        // Only objects that pass the filter count here: with 620 matches under one parent, 500 are
        // drawn and the line below says 120 more.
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
    ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_OpenOnArrow | ImGuiTreeNodeFlags_SpanAvailWidth;
    if (o.children().empty()) flags |= ImGuiTreeNodeFlags_Leaf;
    if (o == selected_) flags |= ImGuiTreeNodeFlags_Selected;
    // While filtering, the way down to every match is open.
    if (!filter_.empty() && !o.children().empty()) ImGui::SetNextItemOpen(true);
    // The push here and the pop below test the same state, so nothing between them may change
    // whether the object is active, or ImGui's colour stack gets out of balance.
    if (!o.activeSelf()) ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    // The node's identity comes from the handle's key and not from the name, so siblings of the
    // same name stay apart and a renamed object keeps its open state.
    const bool open = ImGui::TreeNodeEx(reinterpret_cast<void*>(static_cast<uintptr_t>(SceneIds::key(o.handle()))),
                                        flags, "%s", o.name().empty() ? "(no name)" : o.name().c_str());
    if (!o.activeSelf()) ImGui::PopStyleColor();
    // A click on the arrow only opens or closes the node; the selection changes on a click
    // elsewhere in the row.
    if (ImGui::IsItemClicked() && !ImGui::IsItemToggledOpen()) selected_ = o;
    if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(0)) lookAt(o);
    remember("tree:" + o.path());
    if (ImGui::BeginDragDropSource()) {
        Handle h = o.handle();
        // ImGui keeps its own copy of these bytes, so passing a local handle works. Object fields
        // in drawValue() accept the same payload name, which lets an object be dragged from the
        // tree into a field.
        ImGui::SetDragDropPayload("tapline-object", &h, sizeof h);
        ImGui::TextUnformatted(o.path().c_str());
        ImGui::EndDragDropSource();
    }
    // An object dropped on another goes under it, keeping where it is in the world.
    if (ImGui::BeginDragDropTarget()) {
        if (const ImGuiPayload* p = ImGui::AcceptDragDropPayload("tapline-object")) {
            Handle h;
            std::memcpy(&h, p->Data, sizeof h);
            later([this, child = SceneObject(h), o] { reparent(child, o); });
        }
        ImGui::EndDragDropTarget();
    }
    if (ImGui::BeginPopupContextItem()) {
        // The menu's actions wait in the queue because the tree is still being walked, and they
        // add, move or destroy the objects it is walking.
        if (ImGui::MenuItem("New child")) later([this, o] { selected_ = world_.create("New Object", o); });
        if (ImGui::MenuItem("Duplicate")) later([this, o] { duplicate(o); });
        if (ImGui::MenuItem("Move to the top", nullptr, false, static_cast<bool>(o.parent())))
            later([this, o] { reparent(o, {}); });
        if (ImGui::MenuItem("Delete")) later([this, o] { remove(o); });
        ImGui::EndPopup();
    }
    if (open) {
        drawTreeList(o.children());
        ImGui::TreePop();
    }
}

void EditorPanel::drawObject(SceneObject o) {
    ImGui::PushID(static_cast<int>(o.handle().slot));
    const std::string key = "object/" + std::to_string(o.handle().slot);
    std::function<bool()> restore;
    // The state is copied only in a frame where this block is hot and no edit of it is open; in
    // other frames restore stays empty and costs nothing.
    if (wantsBefore(key)) {
        struct State {
            std::string name, tag;
            int layer;
            bool active;
            Vec3 position, scale;
            Quat rotation;
        } was{o.name(), o.tag(), o.layer(), o.activeSelf(), o.localPosition(), o.localScale(), o.localRotation()};
        // Holds its own copies and puts the whole block back, whichever part was changed. False
        // tells undo() that the object no longer exists.
        restore = [o, was] {
            if (!o) return false;
            o.setName(was.name);
            o.setTag(was.tag);
            o.setLayer(was.layer);
            o.setActive(was.active);
            o.setLocalPosition(was.position);
            o.setLocalRotation(was.rotation);
            o.setLocalScale(was.scale);
            return true;
        };
    }
    bool objectChanged = false;
    ImGui::BeginGroup();
    std::string name = o.name();
    ImGui::SetNextItemWidth(-60);
    // The text is edited in a local copy and reaches the object on Enter or when the field is
    // left. Comparing the names keeps an unchanged text from counting as an edit.
    if ((ImGui::InputText("##name", &name, ImGuiInputTextFlags_EnterReturnsTrue) || ImGui::IsItemDeactivatedAfterEdit()) &&
        name != o.name()) {
        o.setName(name);
        objectChanged = true;
    }
    remember("object:name");
    ImGui::SameLine();
    bool active = o.activeSelf();
    if (ImGui::Checkbox("on", &active)) {
        o.setActive(active);
        objectChanged = true;
    }
    remember("object:active");
    ImGui::TextDisabled("%s", o.path().c_str());
    ImGui::SameLine();
    if (ImGui::SmallButton("Look at")) lookAt(o);
    remember("button:Look at");
    ImGui::SameLine();
    if (ImGui::SmallButton("Duplicate")) later([this, o] { duplicate(o); });
    remember("button:Duplicate");
    ImGui::SameLine();
    if (ImGui::SmallButton("Delete")) later([this, o] { remove(o); });
    remember("button:Delete");

    std::string tag = o.tag();
    ImGui::SetNextItemWidth(120);
    if ((ImGui::InputText("tag", &tag, ImGuiInputTextFlags_EnterReturnsTrue) || ImGui::IsItemDeactivatedAfterEdit()) &&
        tag != o.tag()) {
        o.setTag(tag);
        objectChanged = true;
    }
    ImGui::SameLine();
    int layer = o.layer();
    ImGui::SetNextItemWidth(80);
    if (ImGui::InputInt("layer", &layer)) {
        // A typed layer is brought into 0 to 31: 40 becomes 31 and -1 becomes 0.
        o.setLayer(std::clamp(layer, 0, 31));
        objectChanged = true;
    }

    if (ImGui::CollapsingHeader("Transform", ImGuiTreeNodeFlags_DefaultOpen)) {
        Vec3 p = o.localPosition(), e = o.localEulerAngles(), s = o.localScale();
        // An angle a hair below 0 or 360 shows as 0, not as "-0.000" or "360.000".
        for (float* a : {&e.x, &e.y, &e.z})
            if (std::fabs(*a) < 5e-4f || std::fabs(*a - 360) < 5e-4f) *a = 0;
        if (ImGui::DragFloat3("position", &p.x, 0.05f)) {
            o.setLocalPosition(p);
            objectChanged = true;
        }
        remember("transform:position");
        if (ImGui::DragFloat3("rotation", &e.x, 0.5f)) {
            o.setLocalEulerAngles(e);
            objectChanged = true;
        }
        if (ImGui::DragFloat3("scale", &s.x, 0.01f)) {
            o.setLocalScale(s);
            objectChanged = true;
        }
    }
    // Closing the group turns all these widgets into one item for ImGui, and endEdit() asks about
    // exactly that item when it tests for hover and use.
    ImGui::EndGroup();
    endEdit(key, o.name() + "'s name, state or placement", objectChanged, std::move(restore));
    // The list is held by value, and removing a component is queued, so the walk stays valid to
    // its end. The index becomes the ImGui id, which keeps two components of the same type apart.
    const std::vector<Component*> components = o.components();
    for (size_t i = 0; i < components.size(); ++i) drawComponent(*components[i], static_cast<int>(i));
    ImGui::Spacing();
    drawAddComponent(o);
    ImGui::PopID();
}

void EditorPanel::drawComponent(Component& c, int index) {
    const ComponentType& type = c.componentType();
    ImGui::PushID(index);
    const bool open = ImGui::CollapsingHeader(type.name().c_str(), ImGuiTreeNodeFlags_DefaultOpen | ImGuiTreeNodeFlags_AllowItemOverlap);
    helpTooltip(type.help());
    remember("component:" + type.name());
    if (ImGui::BeginPopupContextItem()) {
        if (ImGui::MenuItem("Remove component")) {
            // The closure keeps a handle and looks the component up when it runs. An earlier
            // command in the same queue may have removed it, and a stored pointer would then
            // dangle.
            const Handle h = c.handle();
            later([this, h] {
                if (Component* target = resolveComponent(h)) removeComponent(*target);
            });
        }
        ImGui::EndPopup();
    }
    // The checkbox is offered for behaviours only; other components get no switch in the header.
    if (dynamic_cast<Behaviour*>(&c)) {
        ImGui::SameLine(ImGui::GetContentRegionMax().x - 24);
        bool enabled = c.enabled();
        if (ImGui::Checkbox("##enabled", &enabled)) c.setEnabled(enabled);
        helpTooltip("enabled");
    }
    if (open) {
        for (const FieldDesc& f : type.fields())
            if (!f.meta.isHidden) drawField(c, f);
        const auto& commands = type.commands();
        for (size_t i = 0; i < commands.size(); ++i) {
            const CommandDesc& cmd = commands[i];
            if (i > 0 && ImGui::GetContentRegionAvail().x > ImGui::CalcTextSize(cmd.label.c_str()).x + 24) ImGui::SameLine();
            if (ImGui::Button(cmd.label.c_str())) {
                const Handle ref = c.handle();
                // Label and method name are copied into the closure, and the component is resolved
                // again when the queue runs.
                later([this, ref, label = cmd.label, method = cmd.method] {
                    if (Component* target = resolveComponent(ref)) runMethod(*target, label, method);
                });
            }
            remember("command:" + type.name() + "." + cmd.label);
        }
    }
    ImGui::PopID();
}

// Draws one reflected field with its heading, undo and menu, and returns whether the value
// changed. Values are reached through the field's read and write functions, so stored fields and
// properties take the same way.
bool EditorPanel::drawField(Component& c, const FieldDesc& f) {
    if (!f.meta.headerText.empty()) {
        ImGui::Spacing();
        ImGui::TextDisabled("%s", f.meta.headerText.c_str());
        ImGui::Separator();
    }
    const std::string id = c.componentType().name() + "." + f.name;
    const std::string key = std::to_string(c.handle().slot) + "/" + f.name;
    bool changed = false;
    // What undo puts back: the field's value before the widget under the pointer changes it.
    std::function<bool()> restore;
    if (wantsBefore(key)) {
        // A fresh component of the same type serves as the container for the old value: just this
        // one field is copied into it. That works for any field type without knowing its size. It
        // is shared because std::function needs closures that can be copied.
        std::shared_ptr<Component> before(c.componentType().create());
        f.read(&c, [&](const void* v) { f.write(before.get(), [&](void* dst) { f.type->copy(dst, v); }); });
        restore = [handle = c.handle(), type = &c.componentType(), name = f.name, before] {
            // Undo may come long after the edit, so the component is looked up again. It gives up
            // when the component is gone or the handle now leads to another type, since writing
            // through the wrong type's field would damage memory.
            Component* now = resolveComponent(handle);
            const FieldDesc* field = type->field(name);
            if (!now || &now->componentType() != type || !field) return false;
            field->read(before.get(), [&](const void* v) { field->write(now, [&](void* dst) { field->type->copy(dst, v); }); });
            return true;
        };
    }
    ImGui::BeginGroup();
    // A stored field is edited in place; a property's value is the getter's copy, and
    // goes back through the setter only when the panel changed it.
    f.read(&c, [&](const void* cv) {
        void* v = const_cast<void*>(cv);
        changed = drawValue(id, f.name.c_str(), *f.type, v, &f.meta);
        if (changed && f.isProperty()) f.write(&c, [&](void* dst) { f.type->copy(dst, v); });
    });
    ImGui::EndGroup();
    endEdit(key, f.name + " of " + c.componentType().name(), changed, std::move(restore));
    if (!f.meta.menuItems.empty()) {
        const Handle ref = c.handle();
        // Used by both the context menu and the buttons below, so the two behave alike. Only the
        // queueing happens here; runMethod() does the call after the frame.
        auto run = [&](const std::string& label, const std::string& method) {
            later([this, ref, label, method] {
                if (Component* target = resolveComponent(ref)) runMethod(*target, label, method);
            });
        };
        if (ImGui::BeginPopupContextItem(("menu:" + id).c_str())) {
            for (auto& [label, method] : f.meta.menuItems)
                if (ImGui::MenuItem(label.c_str())) run(label, method);
            ImGui::EndPopup();
        }
        ImGui::Indent();
        for (size_t i = 0; i < f.meta.menuItems.size(); ++i) {
            const auto& [label, method] = f.meta.menuItems[i];
            if (i > 0) ImGui::SameLine();
            // ImGui shows the text before "##" and uses the whole string as the id, so two fields
            // offering the same label get separate buttons.
            if (ImGui::SmallButton((label + "##" + f.name).c_str())) run(label, method);
            remember("menu:" + id + "." + label);
        }
        ImGui::Unindent();
    }
    return changed;
}

// Edits the value at v in place with the widget for its kind and returns whether it changed.
// Arrays and records call this again for their parts, with id growing as in "Lamp.colors[2]". meta
// is null for array elements, so range and help must be tested before use.
bool EditorPanel::drawValue(const std::string& id, const char* label, const TypeDesc& t, void* v, const FieldMeta* meta) {
    bool changed = false;
    ImGui::PushID(label);
    switch (t.kind) {
        case Kind::Bool: changed = ImGui::Checkbox(label, static_cast<bool*>(v)); break;
        case Kind::Int: {
            auto* i = static_cast<int32_t*>(v);
            if (meta && meta->hasRange)
                changed = ImGui::SliderInt(label, i, static_cast<int>(meta->rangeMin), static_cast<int>(meta->rangeMax));
            else
                changed = ImGui::DragInt(label, i, 0.2f);
            break;
        }
        case Kind::Float: {
            auto* f = static_cast<float*>(v);
            // A field with a range gets a slider. Without one, the drag speed grows with the
            // value: 0.01 a pixel up to 1, and 5 a pixel at 500.
            if (meta && meta->hasRange)
                changed = ImGui::SliderFloat(label, f, meta->rangeMin, meta->rangeMax);
            else
                changed = ImGui::DragFloat(label, f, 0.01f * std::max(1.f, std::fabs(*f)), 0, 0, "%.4g");
            // Infinity or NaN would spread through whatever is computed from the field, so it
            // becomes 0.
            if (changed && !std::isfinite(*f)) *f = 0;
            break;
        }
        case Kind::String: {
            // Applied when the field is left or Enter is pressed: a file name typed is
            // not read at every letter.
            std::string s = *static_cast<std::string*>(v);
            const bool enter = ImGui::InputText(label, &s, ImGuiInputTextFlags_EnterReturnsTrue);
            if (enter || ImGui::IsItemDeactivatedAfterEdit()) {
                changed = s != *static_cast<std::string*>(v);
                *static_cast<std::string*>(v) = s;
            }
            break;
        }
        case Kind::Vec2: changed = ImGui::DragFloat2(label, &static_cast<Vec2*>(v)->x, 0.05f); break;
        case Kind::Vec3: changed = ImGui::DragFloat3(label, &static_cast<Vec3*>(v)->x, 0.05f); break;
        case Kind::Rgba:
            changed = ImGui::ColorEdit4(label, &static_cast<Rgba*>(v)->r, ImGuiColorEditFlags_Float | ImGuiColorEditFlags_HDR);
            break;
        case Kind::Enum: {
            const int current = t.getEnum(v);
            std::string shown(t.enumName(current));
            // A stored number without a matching name is shown as the number itself, so the box is
            // not blank.
            if (shown.empty()) shown = std::to_string(current);
            if (ImGui::BeginCombo(label, shown.c_str())) {
                for (auto& [name, value] : t.enumValues)
                    if (ImGui::Selectable(name.c_str(), value == current)) {
                        t.setEnum(v, value);
                        changed = value != current;
                    }
                ImGui::EndCombo();
            }
            break;
        }
        case Kind::ObjectRef: {
            auto* o = static_cast<SceneObject*>(v);
            if (ImGui::BeginCombo(label, refLabel(*o).c_str())) {
                if (ImGui::Selectable("(none)", !*o)) {
                    changed = static_cast<bool>(*o);
                    *o = {};
                }
                // Templates are listed too, marked by refLabel(). The clipper builds just the rows
                // in sight, which keeps a long list cheap to draw.
                const std::vector<SceneObject> all = world_.scene().objects(true);
                ImGuiListClipper clip;
                clip.Begin(static_cast<int>(all.size()));
                while (clip.Step())
                    for (int i = clip.DisplayStart; i < clip.DisplayEnd; ++i)
                        if (ImGui::Selectable(refLabel(all[static_cast<size_t>(i)]).c_str(), all[static_cast<size_t>(i)] == *o)) {
                            changed = !(all[static_cast<size_t>(i)] == *o);
                            *o = all[static_cast<size_t>(i)];
                        }
                ImGui::EndCombo();
            }
            if (ImGui::BeginDragDropTarget()) {
                if (const ImGuiPayload* p = ImGui::AcceptDragDropPayload("tapline-object")) {
                    Handle h;
                    std::memcpy(&h, p->Data, sizeof h);
                    *o = SceneObject(h);
                    // A drop counts as a change without comparing it to the old value.
                    changed = true;
                }
                ImGui::EndDragDropTarget();
            }
            break;
        }
        case Kind::ComponentRef: {
            auto* h = static_cast<Handle*>(v);  // every Ref<T> is one Handle
            Component* current = resolveComponent(*h);
            const std::string shown = current ? current->object().path() + " (" + current->componentType().name() + ")" : "(none)";
            if (ImGui::BeginCombo(label, shown.c_str())) {
                if (ImGui::Selectable("(none)", current == nullptr)) {
                    changed = current != nullptr;
                    *h = {};
                }
                // The list offers the components found for the field's target type. The slot after
                // "##" tells apart two components on objects with the same path.
                for (Component* c : world_.scene().findAll(t.target()))
                    if (ImGui::Selectable((c->object().path() + "##" + std::to_string(c->handle().slot)).c_str(), c == current)) {
                        changed = c != current;
                        *h = c->handle();
                    }
                ImGui::EndCombo();
            }
            break;
        }
        case Kind::AssetRef: {
            std::shared_ptr<Asset> current = t.getAsset(v);
            const std::string shown = current ? (current->id.empty() ? current->path : current->id) : "(none)";
            if (ImGui::BeginCombo(label, shown.c_str())) {
                if (ImGui::Selectable("(none)", !current)) {
                    changed = current != nullptr;
                    t.setAsset(v, nullptr);
                }
                // A scene without SceneAssets offers nothing but "(none)".
                if (auto* assets = world_.scene().findData<SceneAssets>())
                    for (const auto& a : assets->list) {
                        // Only assets of the field's type are offered.
                        const AssetKind* kind = a ? AssetKinds::instance().find(*a) : nullptr;
                        if (!kind || kind->typeName != t.name) continue;
                        if (ImGui::Selectable(a->id.c_str(), a == current)) {
                            changed = a != current;
                            t.setAsset(v, a);
                        }
                    }
                ImGui::EndCombo();
            }
            break;
        }
        case Kind::Array: {
            const size_t n = t.arraySize(v);
            const std::string head = std::string(label) + " [" + std::to_string(n) + "]";
            const bool open = ImGui::TreeNode(head.c_str());
            remember("field:" + id);
            helpTooltip(meta ? meta->helpText : "");
            if (open) {
                int size = static_cast<int>(n);
                ImGui::SetNextItemWidth(100);
                if (ImGui::InputInt("size", &size, 1, 10, ImGuiInputTextFlags_EnterReturnsTrue)) {
                    // Typed sizes are brought into range: -3 empties the array and 200000 gives
                    // 100000.
                    t.arrayResize(v, static_cast<size_t>(std::clamp(size, 0, kMaxElements)));
                    changed = true;
                }
                // The size is asked again because the array may just have been resized; walking to
                // the old n would run past the end of a shortened one.
                const size_t shown = std::min(t.arraySize(v), kShownElements);
                for (size_t i = 0; i < shown; ++i) {
                    const std::string el = std::to_string(i);
                    // With |= the call is made for each element. A short-circuiting || would stop
                    // drawing the rest after the first change.
                    changed |= drawValue(id + "[" + el + "]", el.c_str(), *t.element, t.arrayAt(v, i), nullptr);
                }
                if (t.arraySize(v) > shown) ImGui::TextDisabled("... %zu more", t.arraySize(v) - shown);
                ImGui::TreePop();
            }
            // Arrays and records have already recorded their tree line and leave early, so they
            // must pop the id pushed at the top themselves.
            ImGui::PopID();
            return changed;
        }
        case Kind::Record: {
            const bool open = ImGui::TreeNode(label);
            remember("field:" + id);
            helpTooltip(meta ? meta->helpText : "");
            if (open) {
                for (const FieldDesc& f : t.fields) {
                    if (f.meta.isHidden) continue;
                    if (!f.meta.headerText.empty()) ImGui::TextDisabled("%s", f.meta.headerText.c_str());
                    // Works as in drawField(): a stored member is edited in place, and a property
                    // goes back through its setter when it changed.
                    f.read(v, [&](const void* cv) {
                        void* fv = const_cast<void*>(cv);
                        const bool c = drawValue(id + "." + f.name, f.name.c_str(), *f.type, fv, &f.meta);
                        if (c && f.isProperty()) f.write(v, [&](void* dst) { f.type->copy(dst, fv); });
                        changed |= c;
                    });
                }
                ImGui::TreePop();
            }
            ImGui::PopID();
            return changed;
        }
    }
    remember("field:" + id);
    if (meta) helpTooltip(meta->helpText);
    ImGui::PopID();
    return changed;
}

void EditorPanel::drawAddComponent(SceneObject o) {
    if (ImGui::Button("Add Component", ImVec2(-1, 0))) ImGui::OpenPopup("add-component");
    remember("button:Add Component");
    if (!ImGui::BeginPopup("add-component")) return;
    // Built once, when the popup is first open, so component types have to be registered by then
    // to be listed.
    static const MenuNode menu = componentMenu();
    // A std::function, so that the lambda can call itself for submenus. prefix gathers the path
    // walked so far and makes the ids, such as "add:Light/Lamp".
    std::function<void(const MenuNode&, const std::string&)> walk = [&](const MenuNode& n, const std::string& prefix) {
        for (auto& [name, child] : n.children) {
            const std::string path = prefix + name + "/";
            const bool open = ImGui::BeginMenu(name.c_str());
            remember("add:" + path);
            if (open) {
                walk(child, path);
                ImGui::EndMenu();
            }
        }
        for (auto& [name, type] : n.items) {
            const bool picked = ImGui::MenuItem(name.c_str());
            remember("add:" + prefix + name);
            helpTooltip(type->help());
            if (picked) {
                const ComponentType* t = type;
                later([this, o, t] {
                    if (!o) return;
                    o.addComponent(*t);
                    status_ = "added " + t->name() + " to " + o.path();
                });
            }
        }
    };
    walk(menu, "");
    ImVec2 p = ImGui::GetWindowPos(), s = ImGui::GetWindowSize();
    // The popup can reach beyond the column, so its own rectangle is added for event() to count as
    // panel.
    panelRects_.push_back({p.x, p.y, s.x, s.y});
    ImGui::EndPopup();
}

// While an edit of this key is open no new copy is taken: the step already on the stack holds the
// value from before the drag began, and that is the one to return to.
bool EditorPanel::wantsBefore(const std::string& key) const { return hot_ == key && openEdit_ != key; }

// Turns a run of changes into one undo step. In one frame the pointer is over the field, which
// makes it hot; in the next its value is copied; the first change pushes the step and opens the
// edit. Later changes of the same drag push nothing, and the edit closes in the first frame with
// neither a change nor an active widget.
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
    // With 200 steps stored the oldest goes, so the newest edits can still be undone.
    if (undo_.size() == kUndoSteps) undo_.erase(undo_.begin());
    undo_.push_back({std::move(what), std::move(restore)});
}

bool EditorPanel::undo() {
    if (undo_.empty()) {
        status_ = "nothing to undo";
        return false;
    }
    // The step leaves the stack before it runs, so one that fails is used up as well and the next
    // undo reaches further back.
    UndoStep step = std::move(undo_.back());
    undo_.pop_back();
    // Without this, the next change to the same field would count as part of the edit just undone
    // and get no step of its own.
    openEdit_.clear();
    const bool ok = step.restore();
    status_ = ok ? "undid the change of " + step.what : "could not undo the change of " + step.what + ": it is gone";
    return ok;
}

void EditorPanel::removeComponent(Component& c) {
    // The message is put together first, because the component must not be touched once it has
    // been removed.
    status_ = "removed " + c.componentType().name() + " from " + c.object().path();
    world_.scene().removeComponent(c);
}

// The copy gets the original's name and becomes the selection. Undo destroys the copy, and reports
// a failure if it has already gone.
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
    status_ = "deleted " + o.path();
    // The selection is cleared before the object goes, so the panel does not show a deleted one.
    // The status line above likewise reads the path while it still exists.
    if (selected_ == o) selected_ = {};
    o.destroy();
}

void EditorPanel::reparent(SceneObject child, SceneObject parent) {
    if (!child || child == parent) return;
    // Climbs from the new parent to the root. Meeting the child on the way means it would end up
    // beneath itself, and the tree would become a loop. An empty parent skips the walk and moves
    // the child to the top.
    for (SceneObject p = parent; p; p = p.parent())
        if (p == child) {
            status_ = "not moved: " + parent.path() + " is under " + child.path();
            return;
        }
    const SceneObject was = child.parent();
    child.setParent(parent, true);
    status_ = "moved " + child.name() + (parent ? " under " + parent.path() : std::string(" to the top"));
    // was may be empty, in which case undo puts the child back at the top of the scene.
    pushUndo("where " + child.name() + " is", [child, was] {
        if (!child) return false;
        child.setParent(was, true);
        return true;
    });
}

void EditorPanel::runMethod(Component& c, const std::string& label, const std::string& method) {
    const ComponentType& type = c.componentType();
    // Built before the call, since the method may change or destroy the component it runs on.
    const std::string where = "\"" + label + "\" on " + type.name() + " of " + c.object().path();
    bool found = true;
    // found starts out true so that the cases stay apart: a call that fails before it returns
    // leaves found alone and is reported as a failure, while a method that does not exist sets it
    // to false.
    const bool ok = world_.guard(&c, Hook::Frame, [&] { found = type.call(c, method); });
    if (!found)
        status_ = where + ": the component has no method " + method;
    else if (!ok)
        status_ = where + " failed (see the log)";
    else
        status_ = "ran " + where;
    log().info("inspector: " + status_);
}

bool EditorPanel::save(const std::filesystem::path& file) {
    std::string error;
    if (!saveScene(world_.scene(), file, &error)) {
        status_ = "not saved: " + error;
        log().warning("inspector: " + status_);
        return false;
    }
    status_ = "saved " + std::to_string(world_.scene().objectCount()) + " objects to " + file.string();
    log().info("inspector: " + status_);
    return true;
}

// Appends objects made during the run to the scene file and returns how many, or -1 with the
// reason in status_. New objects first get ids, then the whole scene is written to JSON and just
// their entries are picked out. The result is read back as a trial, and then it replaces the file.
// Each failure after the ids were given must call forget().
int EditorPanel::keepInSceneFile(const std::string& filter) {
    // This runs from the queue, and the scene may have been switched since the click; sceneFile_
    // must belong to the scene that is about to be read.
    followScene();
    using ojson = nlohmann::ordered_json;
    auto fail = [&](std::string why) {
        status_ = "nothing kept: " + why;
        log().warning("inspector: " + status_);
        return -1;
    };
    const std::filesystem::path file = sceneFile_;
    if (file.empty()) return fail("the scene did not come from a file");
    ojson doc;
    {
        // The same bound as every text file the game reads.
        std::string text, error;
        if (!readTextFile(file, text, error)) return fail(error);
        // With exceptions switched off the parser returns a discarded value for bad text, which
        // the next line tests.
        doc = ojson::parse(text, nullptr, false);
        if (doc.is_discarded() || !doc.is_object()) return fail(file.string() + " is not a scene file");
    }
    // Indexing creates the member when it is missing, and the next line makes it an empty array.
    // The ordered document keeps the file's members in the order they had.
    ojson& objects = doc["objects"];
    if (!objects.is_array()) objects = ojson::array();
    std::set<std::string> fileIds, fileAssets;
    for (const ojson& e : objects)
        if (e.is_object() && e.contains("id") && e["id"].is_string()) fileIds.insert(e["id"].get<std::string>());
    if (doc.contains("assets") && doc["assets"].is_array())
        for (const ojson& a : doc["assets"])
            if (a.is_object() && a.contains("id") && a["id"].is_string()) fileAssets.insert(a["id"].get<std::string>());

    // The objects the run made (neither read from the file nor brought in by an
    // instance) that the filter shows, with everything under them. They get ids in the
    // scene's id table, so the writer names them, and a second keep knows them as the
    // file's own.
    Scene& scene = world_.scene();
    SceneIds& ids = scene.data<SceneIds>();
    const SceneInstances* inst = scene.findData<SceneInstances>();
    auto isNew = [&](SceneObject o) {
        const uint64_t k = SceneIds::key(o.handle());
        return !ids.objects.count(k) && !(inst && inst->objects.count(k));
    };
    std::set<uint64_t> keptKeys;
    std::vector<uint64_t> given;
    // Ids from the file and from the running scene are both taken: the file may have gained
    // objects since it was loaded.
    std::set<std::string> taken = fileIds;
    for (const auto& [k, id] : ids.objects) taken.insert(id);
    for (SceneObject o : scene.objects(false)) {
        if (!isNew(o)) continue;
        SceneObject parent = o.parent();
        // This finds a kept parent only if the parent came earlier in the list, so the walk
        // depends on parents coming before their children.
        const bool under = parent && keptKeys.count(SceneIds::key(parent.handle()));
        // The filter is applied where a new branch starts, at the top or under an object of the
        // file. A new child whose new parent was not kept is left out even if its own name
        // matches.
        const bool root = !parent || !isNew(parent);
        if (!under && !(root && (filter.empty() || o.name().find(filter) != std::string::npos))) continue;
        std::string slug;
        for (char ch : o.name())
            if (std::isalnum(static_cast<unsigned char>(ch))) slug += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (slug.empty()) slug = "object";
        std::string id;
        // The id is assigned inside the condition and counted up until it is free: "Big Lamp"
        // gives "kept-biglamp-1", and a second one "kept-biglamp-2".
        for (int n = 1; taken.count(id = "kept-" + slug + "-" + std::to_string(n)); ++n) {}
        taken.insert(id);
        const uint64_t k = SceneIds::key(o.handle());
        ids.objects[k] = id;
        given.push_back(k);
        keptKeys.insert(k);
    }
    // Takes back the ids given above. If they stayed after a failure, isNew() would treat these
    // objects as the file's own and the next keep would skip them.
    auto forget = [&] {
        for (uint64_t k : given) ids.objects.erase(k);
    };
    std::set<std::string> kept;
    for (uint64_t k : given) kept.insert(ids.objects[k]);
    const ojson live = writeScene(scene);
    // These point into live, which therefore has to stay unchanged until the entries have been
    // copied.
    std::vector<const ojson*> keep;
    if (auto all = live.find("objects"); all != live.end())
        for (const ojson& e : *all)
            if (kept.count(e.value("id", ""))) keep.push_back(&e);
    if (keep.empty()) {
        forget();
        return fail("the run made no object" + (filter.empty() ? std::string() : " named *" + filter + "*"));
    }
    // This must come before the assets are added. An ordered document stores its members in a
    // vector, so creating "assets" can move them and leave the reference objects dangling.
    for (const ojson* e : keep) objects.push_back(*e);
    // Assets the kept objects name and the file does not list come with them.
    if (live.contains("assets"))
        for (const ojson& a : live["assets"])
            if (a.is_object() && !fileAssets.count(a.value("id", ""))) doc["assets"].push_back(a);

    // The file must still read as a scene before it is replaced.
    const std::string text = doc.dump(2) + "\n";
    {
        // The trial load goes into a separate world, headless and not playing, and not into the
        // running scene.
        WorldOptions wo;
        wo.headless = true;
        wo.playing = false;
        World scratch(wo);
        SceneReadOptions ro;
        ro.file = file;
        ro.fileLabel = file.string();
        ro.sceneName = file.stem().string();
        if (auto* src = world_.scene().findData<SceneSource>()) ro.projectFolder = src->projectFolder;
        SceneReadResult r = prepareScene(scratch, text, ro);
        if (!r.ok()) {
            forget();
            return fail("the scene file would not read back:\n" + problemsText(r.problems));
        }
    }
    std::string error;
    if (!writeTextFileAtomic(file, text, error)) {
        // The file was not replaced, so the ids go too. On success they stay, and a second keep
        // passes over these objects.
        forget();
        return fail(error);
    }
    status_ = "kept " + std::to_string(keep.size()) + " objects in " + file.string();
    log().info("inspector: " + status_);
    return static_cast<int>(keep.size());
}

}  // namespace tap
