// The editor panel over a running scene, in an offscreen window: what it shows, edits
// made through it (a pointer moved and pressed as a level maker would), the game's
// input while it has the pointer, pause and single steps, saving, and keeping what a
// test run built in the scene file.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/app/LiveApp.h"
#include "engine/app/Screenshot.h"
#include "engine/editor/EditorPanel.h"
#include "engine/io/SceneFile.h"
#include "engine/io/Validate.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Physics.h"
#include "engine/reflect/ComponentType.h"
#include "engine/render/gl/Gl.h"
#include "studio/HeadlessRun.h"
#include "support/TestWorld.h"

namespace tap::test {

// What the tests edit: a field of each kind the panel draws, a hidden one, a header,
// field menu items and a command.
class PanelProbe : public Behaviour {
    TAP_COMPONENT(PanelProbe)
public:
    float Speed = 1;
    bool Flag = false;
    std::string Label;
    int32_t Secret = 7;
    Vec3 Target{};
    Vec3 Offset{1, 2, 3};
    int frames = 0, resets = 0;
    void onFrame() override { ++frames; }
    void Paste() { Target = Target + Offset; }
    void Undo() { Target = Target - Offset; }
    void Reset() {
        Speed = 1;
        ++resets;
    }
};

// A tool that runs in the editor: it begins there.
class EditorProbe : public Behaviour {
    TAP_COMPONENT(EditorProbe)
public:
    bool began = false;
    void onBegin() override { began = true; }
};

}  // namespace tap::test

TAP_REGISTER(tap::test::PanelProbe, tap::Behaviour) {
    t.menu("Tests/PanelProbe");
    t.help("a component the editor panel's tests drive");
    TAP_FIELD(Speed).help("how fast the probe goes");
    TAP_FIELD(Flag);
    TAP_FIELD(Label);
    TAP_FIELD(Secret).hidden();
    TAP_FIELD(Target).header("Aim").menuItem("Undo", "Undo").menuItem("Paste", "Paste");
    TAP_FIELD(Offset);
    t.method("Paste", &PanelProbe::Paste);
    t.method("Undo", &PanelProbe::Undo);
    t.method("Reset", &PanelProbe::Reset);
    t.command("Reset Speed", "Reset");
}

TAP_REGISTER(tap::test::EditorProbe, tap::Behaviour) {
    t.menu("Tests/Editor/EditorProbe");
    t.runsInEditor();
}

namespace tap::test {
namespace {

const std::filesystem::path kFixtures = std::filesystem::path(TAPLINE_SOURCE_DIR) / "tests/fixtures";
// Tall enough for the probe's fields and the add-component button without scrolling.
constexpr int kWidth = 1024, kHeight = 900;

std::unique_ptr<World> probeWorld(bool playing = true) {
    WorldOptions o;
    o.playing = playing;
    auto w = makeWorld(o);
    auto loaded = loadSceneFile(*w, kFixtures / "editor/probe.json");
    EXPECT_TRUE(loaded.ok()) << problemsText(loaded.problems);
    if (loaded.ok()) w->setScene(std::move(loaded.scene));
    return w;
}

// The editor panel in the live loop, with a script that runs at the start of each frame
// (before the panel is drawn) and may read what the frame drew.
class Driver final : public LiveOverlay {
public:
    Driver(World& world, EditorPanelOptions options) : world_(world), panel_(world, withRects(options)) {}
    EditorPanel& panel() { return panel_; }
    /// One step of the script for each frame; the run ends after the last.
    std::vector<std::function<void()>> steps;
    /// Frames drawn, by frame number, when asked for with shoot().
    std::map<size_t, Image> shots;
    void shoot() { shootNext_ = true; }
    size_t frame() const { return frame_; }

    // Moves the pointer onto the centre of a widget drawn in the last frame.
    void pointAt(const std::string& id, bool down = false) {
        auto r = panel_.widget(id);
        if (!r) {
            ADD_FAILURE() << "no widget " << id << " in frame " << frame_;
            return;
        }
        panel_.gui().script(ImGuiLayer::Pointer{r->centerX(), r->centerY(), down});
    }
    void pointAtXY(float x, float y, bool down = false) { panel_.gui().script(ImGuiLayer::Pointer{x, y, down}); }
    // A click on a widget: over it, pressed, released (three frames).
    void click(const std::string& id) {
        steps.push_back([this, id] { pointAt(id); });
        steps.push_back([this, id] { pointAt(id, true); });
        steps.push_back([this, id] { pointAt(id); });
    }
    void then(std::function<void()> fn) { steps.push_back(std::move(fn)); }

    void attach(Window& w) override { panel_.attach(w); }
    void detach() override { panel_.detach(); }
    bool event(const SDL_Event& e) override { return panel_.event(e); }
    int reservedRight(int width) const override { return panel_.reservedRight(width); }
    std::optional<CameraEye> eye() const override { return panel_.eye(); }
    std::optional<float> stepTime(float dt) override {
        if (frame_ < steps.size())
            steps[frame_]();
        else
            world_.quit();
        ++frame_;
        return panel_.stepTime(dt);
    }
    void draw(World& w, int width, int height) override {
        panel_.draw(w, width, height);
        if (shootNext_) {
            shootNext_ = false;
            glFinish();
            shots[frame_ - 1] = readFramebuffer(width, height);
        }
    }

private:
    static EditorPanelOptions withRects(EditorPanelOptions o) {
        o.recordWidgets = true;
        return o;
    }
    World& world_;
    EditorPanel panel_;
    size_t frame_ = 0;
    bool shootNext_ = false;
};

LiveResult runWith(World& world, Driver& driver) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    LiveOptions o;
    o.window.width = kWidth;
    o.window.height = kHeight;
    o.window.vsync = false;
    o.fixedFps = 60;
    o.overlay = &driver;
    LiveResult r = runLive(world, o);
    EXPECT_EQ(r.exitCode, 0) << "no window or no GL here: " << r.error;
    return r;
}

// Events as the system would send them to the window.
void pushKey(SDL_Keycode sym, SDL_Scancode code, Uint16 mod = KMOD_NONE) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = code;
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
}
void pushButton(Uint32 type, Uint8 button, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.button = button;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
}

PanelProbe& probeOf(World& w) {
    auto p = w.findFirst<PanelProbe>();
    EXPECT_TRUE(p);
    return *p;
}

// Mean brightness (0..1) of a rectangle of the picture.
float brightness(const Image& img, int x0, int y0, int x1, int y1) {
    double sum = 0;
    size_t n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x, ++n) {
            const uint8_t* p = img.at(x, y);
            sum += (p[0] + p[1] + p[2]) / (3.0 * 255.0);
        }
    return n ? static_cast<float>(sum / static_cast<double>(n)) : 0.f;
}

// Pixels of a rectangle that differ between two pictures.
size_t changed(const Image& a, const Image& b, int x0, int y0, int x1, int y1) {
    size_t n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (std::memcmp(a.at(x, y), b.at(x, y), 3) != 0) ++n;
    return n;
}

// Pixels of the red floor (red well above green and blue).
size_t reddish(const Image& img, int x0, int y0, int x1, int y1) {
    size_t n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint8_t* p = img.at(x, y);
            if (p[0] > 120 && p[0] > p[1] + 60 && p[0] > p[2] + 60) ++n;
        }
    return n;
}

void keepPicture(const Image& img, const std::string& name) {
    // TAPLINE_TEST_PICTURES=folder keeps the pictures to look at.
    if (const char* dir = std::getenv("TAPLINE_TEST_PICTURES")) {
        std::string error;
        writePng(img, std::filesystem::path(dir) / name, &error);
    }
}

// The panel beside the game: dark, on the right, with the selected object's component
// under its header; hidden with F1 the whole window is the game's again.
TEST(EditorPanel, DrawsThePanelBesideTheGameAndF1HidesIt) {
    auto w = probeWorld();
    Driver d(*w, {});
    d.then([&] { d.panel().select(w->scene().find("Probe")); });
    d.then([] {});
    d.then([&] { d.shoot(); });
    d.then([] { pushKey(SDLK_F1, SDL_SCANCODE_F1); });
    d.then([] {});
    d.then([&] { d.shoot(); });
    runWith(*w, d);
    ASSERT_EQ(d.shots.size(), 2u);
    const Image& open = d.shots.begin()->second;
    const Image& hidden = d.shots.rbegin()->second;
    keepPicture(open, "editor panel-open.png");
    keepPicture(hidden, "editor panel-hidden.png");
    EXPECT_FALSE(d.panel().visible());

    auto panel = d.panel().widget("button:Add Component");
    ASSERT_FALSE(panel) << "nothing of the panel is drawn while it is hidden";
    const int left = kWidth - 360;  // the panel: a third of the window, at least 360 pixels
    // The panel is dark where the red floor shows once it is hidden; the game is drawn
    // beside it, not under it: no floor shows through.
    EXPECT_LT(brightness(open, left + 10, 200, kWidth - 10, 400), 0.25f);
    EXPECT_GT(brightness(hidden, left + 10, 200, kWidth - 10, 400), 0.3f);
    EXPECT_EQ(reddish(open, left, 0, kWidth, kHeight), 0u);
    EXPECT_GT(reddish(hidden, left, 0, kWidth, kHeight), 1000u);
    EXPECT_GT(reddish(open, 0, 0, left, kHeight), 1000u) << "the game beside the panel";
    // Text and headers: the panel is not a blank box.
    EXPECT_GT(changed(open, hidden, left, 0, kWidth, kHeight), static_cast<size_t>(kWidth / 3 * kHeight / 2));
}

// Edits through the panel change the running scene: a click on a checkbox, a drag on
// a number, a field's menu item, a command, and a component added from the menu.
TEST(EditorPanel, EditsThroughThePanelChangeTheRunningScene) {
    auto w = probeWorld();
    Driver d(*w, {});
    d.then([] {});
    d.click("tree:/Probe");
    d.then([&] { EXPECT_EQ(d.panel().selected(), w->scene().find("Probe")); });
    d.click("field:PanelProbe.Flag");
    d.then([&] { EXPECT_TRUE(probeOf(*w).Flag); });
    // A drag to the right on the number makes it larger.
    d.then([&] { d.pointAt("field:PanelProbe.Speed"); });
    d.then([&] { d.pointAt("field:PanelProbe.Speed", true); });
    for (int i = 1; i <= 6; ++i)
        d.then([&, i] {
            auto r = d.panel().widget("field:PanelProbe.Speed");
            if (r) d.pointAtXY(r->x + r->w / 3 + static_cast<float>(i * 10), r->centerY(), true);
        });
    d.then([&] { d.pointAtXY(10, 10); });
    d.then([&] { EXPECT_GT(probeOf(*w).Speed, 2.f) << "the drag went right"; });
    d.click("menu:PanelProbe.Target.Paste");
    d.then([&] { EXPECT_EQ(probeOf(*w).Target, (Vec3{1, 2, 3})); });
    d.click("command:PanelProbe.Reset Speed");
    d.then([&] {
        EXPECT_EQ(probeOf(*w).resets, 1);
        EXPECT_EQ(probeOf(*w).Speed, 1.f);
    });
    d.click("button:Add Component");
    d.then([&] { d.pointAt("add:Tests/"); });
    d.then([&] { d.pointAt("add:Tests/"); });
    d.click("add:Tests/PanelProbe");
    d.then([] {});
    int framesBefore = 0;
    d.then([&] {
        EXPECT_EQ(w->scene().find("Probe").components().size(), 2u) << "a second probe was added";
        framesBefore = probeOf(*w).frames;
    });
    d.then([] {});
    runWith(*w, d);
    EXPECT_GT(probeOf(*w).frames, framesBefore) << "the game ran on through the edits";
    EXPECT_FALSE(d.panel().widget("field:PanelProbe.Secret")) << "a hidden field is not shown";
    EXPECT_EQ(probeOf(*w).Secret, 7);
}

// The pointer over the panel is the panel's: a press there does not reach the game,
// one over the game does, and with the panel hidden the whole window is the game's.
TEST(EditorPanel, TheGameDoesNotSeeInputThePanelHas) {
    auto w = probeWorld();
    Driver d(*w, {});
    auto press = [](int x, int y) {
        pushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, x, y);
        pushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, x, y);
    };
    const int overPanel = kWidth - 50, overGame = 100;
    std::vector<bool> seen;
    auto look = [&] { seen.push_back(w->input().pointerDown()); };
    // Pushed in one frame, taken from the window at the start of the next and seen by
    // the game in that frame's step: looked at in the frame after.
    d.then([] {});
    d.then([&] { press(overPanel, 300); });
    d.then([] {});
    d.then(look);
    d.then([&] { press(overGame, 300); });
    d.then([] {});
    d.then(look);
    d.then([&] { d.panel().setVisible(false); });
    d.then([&] { press(overPanel, 300); });
    d.then([] {});
    d.then(look);
    d.then([] {});
    runWith(*w, d);
    EXPECT_EQ(seen, (std::vector<bool>{false, true, true}));
}

// Typing into a text field: the keys are the field's (a space typed does not turn
// anything in the game), and the text goes in when Enter is pressed.
TEST(EditorPanel, KeysTypedIntoAFieldAreNotTheGames) {
    auto w = probeWorld();
    Driver d(*w, {});
    bool spaceSeen = false;
    d.then([&] { d.panel().select(w->scene().find("Probe")); });
    d.then([] {});
    d.click("field:PanelProbe.Label");
    d.then([&] {
        d.panel().gui().type("hello world");
        pushKey(SDLK_SPACE, SDL_SCANCODE_SPACE);
    });
    d.then([&] { EXPECT_EQ(probeOf(*w).Label, "start") << "not in before Enter"; });
    d.then([&] {
        spaceSeen = spaceSeen || w->input().keyHeld(Key::Space);
        d.panel().gui().press(SDL_SCANCODE_RETURN);
    });
    d.then([&] { spaceSeen = spaceSeen || w->input().keyHeld(Key::Space); });
    d.then([] {});
    runWith(*w, d);
    EXPECT_EQ(probeOf(*w).Label, "starthello world");
    EXPECT_FALSE(spaceSeen);
}

// Pause holds the world, its clock and its music; Step runs one 60th of a second.
TEST(EditorPanel, PauseHoldsTheWorldAndStepRunsOneFrame) {
    auto w = probeWorld();
    Driver d(*w, {});
    uint64_t atPause = 0;
    double timeAtPause = 0;
    d.then([] {});
    d.click("button:Pause");
    d.then([&] {
        EXPECT_TRUE(d.panel().paused());
        atPause = w->frame();
        timeAtPause = w->time();
    });
    d.then([] {});
    d.then([&] { EXPECT_EQ(w->frame(), atPause); });
    d.click("button:Step");
    d.then([] {});  // the step asked for runs in this frame, after the script
    d.then([&] {
        EXPECT_EQ(w->frame(), atPause + 1);
        EXPECT_NEAR(w->time() - timeAtPause, 1.0 / 60, 1e-6);
    });
    d.click("button:Pause");  // now "Play"
    d.then([] {});
    runWith(*w, d);
    EXPECT_FALSE(d.panel().paused());
    EXPECT_GT(w->frame(), atPause + 2);
}

// In edit mode the scene does not run; a tool that runs in the editor begins when it
// is added; and the save goes back to the scene file, which validates.
TEST(EditorPanel, EditModeRunsOnlyEditorToolsAndSavesBack) {
    const auto dir = uniqueTempDir("editor panel-edit");
    std::filesystem::copy_file(kFixtures / "editor/probe.json", dir / "probe.json");
    WorldOptions o;
    o.playing = false;
    auto w = makeWorld(o);
    auto loaded = loadSceneFile(*w, dir / "probe.json");
    ASSERT_TRUE(loaded.ok()) << problemsText(loaded.problems);
    w->setScene(std::move(loaded.scene));
    Driver d(*w, {});
    EXPECT_EQ(d.panel().savePath(), dir / "probe.json") << "the edit's save goes back to its file";
    d.then([&] { d.panel().select(w->scene().find("Group")); });
    d.then([] {});
    d.click("button:Add Component");
    d.then([&] { d.pointAt("add:Tests/"); });
    d.then([&] { d.pointAt("add:Tests/"); });
    d.then([&] { d.pointAt("add:Tests/Editor/"); });
    d.then([&] { d.pointAt("add:Tests/Editor/"); });
    d.click("add:Tests/Editor/EditorProbe");
    d.then([] {});
    d.click("button:Save");
    d.then([] {});
    runWith(*w, d);
    EXPECT_EQ(w->frame(), 0u) << "no frame ran";
    EXPECT_EQ(probeOf(*w).frames, 0);
    auto tool = w->findFirst<EditorProbe>();
    ASSERT_TRUE(tool);
    EXPECT_TRUE(tool->began);
    EXPECT_NE(d.panel().status().find("saved"), std::string::npos) << d.panel().status();
    EXPECT_TRUE(validateFile(dir / "probe.json").empty());
    std::ifstream in(dir / "probe.json");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("EditorProbe"), std::string::npos);
}

// The free view in edit mode: the right button turns the eye about what it looks at
// and the wheel brings it closer; the picture follows, the scene's camera stays put.
TEST(EditorPanel, TheFreeViewTurnsAndComesCloserWithoutMovingTheCamera) {
    auto w = probeWorld(false);
    Driver d(*w, {});
    ASSERT_TRUE(d.panel().freeView()) << "on from the start in edit mode";
    SceneObject camera = w->scene().find("Main Camera");
    const Vec3 cameraAt = camera.position();
    auto push = [](SDL_Event e) { SDL_PushEvent(&e); };
    auto button = [](Uint32 type, int x, int y) { pushButton(type, SDL_BUTTON_RIGHT, x, y); };
    auto motion = [&](int x, int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        push(e);
    };
    std::optional<CameraEye> before, turned, closer;
    d.then([] {});
    d.then([&] {
        before = d.panel().eye();
        d.shoot();
    });
    d.then([&] {
        button(SDL_MOUSEBUTTONDOWN, 200, 400);
        motion(300, 400);  // 100 pixels right: 30 degrees about the target
        button(SDL_MOUSEBUTTONUP, 300, 400);
    });
    d.then([&] {
        turned = d.panel().eye();
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.y = 3;
        push(e);
    });
    d.then([&] {
        closer = d.panel().eye();
        d.shoot();
    });
    d.then([] {});
    runWith(*w, d);
    ASSERT_TRUE(before && turned && closer);
    EXPECT_NEAR(before->rotation.toEuler().x, 35, 0.01) << "the free view starts where the camera looks";
    EXPECT_NEAR(distance(before->position, cameraAt), 0, 1e-3);
    EXPECT_NEAR(std::fmod(turned->rotation.toEuler().y - before->rotation.toEuler().y + 360, 360), 30, 0.01);
    const Vec3 target = before->position + before->rotation * Vec3::forward() * 20;
    EXPECT_NEAR(distance(turned->position, target), 20, 1e-3) << "it turns about what it looks at";
    EXPECT_NEAR(distance(closer->position, target), 20 * std::pow(0.88, 3), 1e-3);
    EXPECT_EQ(camera.position(), cameraAt) << "the scene's camera is not moved";
    ASSERT_EQ(d.shots.size(), 2u);
    EXPECT_GT(changed(d.shots.begin()->second, d.shots.rbegin()->second, 0, 0, kWidth - 360, kHeight), 10000u);
}

// Undo takes back what the panel changed, one edit at a time, newest first: a whole
// drag is one edit; Ctrl+Z does the same as the button.
TEST(EditorPanel, UndoTakesBackEditsMadeInThePanel) {
    auto w = probeWorld();
    Driver d(*w, {});
    auto ctrlZ = [] { pushKey(SDLK_z, SDL_SCANCODE_Z, KMOD_LCTRL); };
    auto drag = [&](const std::string& id) {
        d.then([&, id] { d.pointAt(id); });
        d.then([&, id] { d.pointAt(id, true); });
        for (int i = 1; i <= 5; ++i)
            d.then([&, id, i] {
                if (auto r = d.panel().widget(id)) d.pointAtXY(r->centerX() + static_cast<float>(i * 12), r->centerY(), true);
            });
        d.then([&] { d.pointAtXY(10, 10); });
    };
    Vec3 startAt{};
    d.then([&] { d.panel().select(w->scene().find("Probe")); });
    d.then([&] { startAt = w->scene().find("Probe").localPosition(); });
    drag("field:PanelProbe.Speed");
    d.click("field:PanelProbe.Flag");
    drag("transform:position");
    d.then([&] {
        EXPECT_GT(probeOf(*w).Speed, 2.f);
        EXPECT_TRUE(probeOf(*w).Flag);
        EXPECT_NE(w->scene().find("Probe").localPosition(), startAt);
        EXPECT_EQ(d.panel().undoSteps(), 3u) << "a drag is one step";
        ctrlZ();
    });
    d.then([] {});
    d.then([&] {
        EXPECT_EQ(w->scene().find("Probe").localPosition(), startAt);
        EXPECT_TRUE(probeOf(*w).Flag);
    });
    d.click("button:Undo");
    d.then([&] {
        EXPECT_FALSE(probeOf(*w).Flag);
        EXPECT_GT(probeOf(*w).Speed, 2.f);
        ctrlZ();
    });
    d.then([] {});
    d.then([&] { EXPECT_EQ(probeOf(*w).Speed, 2.f); });
    runWith(*w, d);
    EXPECT_EQ(d.panel().undoSteps(), 0u);
    EXPECT_FALSE(d.panel().undo());
}

// A click on the game in edit mode picks the nearest object whose mesh the ray meets.
TEST(EditorPanel, AClickOnTheViewPicksWhatItShows) {
    auto w = probeWorld(false);
    Driver d(*w, {});
    const int gameWidth = kWidth - 360;
    auto click = [](int x, int y) { pushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, x, y); };
    SceneObject floor = w->scene().find("Floor");
    d.then([&] { d.panel().lookAt(w->scene().find("Probe")); });
    d.then([&] { click(gameWidth / 2, kHeight / 2); });
    d.then([&] { EXPECT_EQ(d.panel().selected(), floor) << "the ray to the probe meets the floor under it"; });
    d.then([&] {
        d.panel().select({});
        click(gameWidth / 2, 3);  // over the floor's far edge: the sky
    });
    d.then([&] { EXPECT_FALSE(d.panel().selected()); });
    d.then([] {});
    runWith(*w, d);
    EXPECT_EQ(d.panel().pick(static_cast<float>(gameWidth) / 2, kHeight / 2.f, gameWidth, kHeight), floor);
}

// Objects made, copied, moved and deleted from the tree, in edit mode; a move under the
// object's own child is refused.
TEST(EditorPanel, ObjectEditsOfTheTree) {
    auto w = probeWorld(false);
    EditorPanel panel(*w);
    SceneObject group = w->scene().find("Group"), child = w->scene().find("Group/Child");
    SceneObject probe = w->scene().find("Probe");
    panel.duplicate(probe);
    SceneObject copy = panel.selected();
    ASSERT_TRUE(copy);
    EXPECT_FALSE(copy == probe);
    EXPECT_EQ(copy.name(), "Probe");
    ASSERT_TRUE(copy.get<PanelProbe>());
    EXPECT_EQ(copy.get<PanelProbe>()->Label, "start");

    panel.reparent(group, child);
    EXPECT_FALSE(group.parent()) << "not under its own child";
    EXPECT_NE(panel.status().find("not moved"), std::string::npos);
    const Vec3 at = probe.position();
    panel.reparent(probe, child);
    EXPECT_EQ(probe.parent(), child);
    EXPECT_NEAR(distance(probe.position(), at), 0, 1e-5) << "it stays where it is in the world";
    panel.reparent(probe, {});
    EXPECT_FALSE(probe.parent());

    panel.select(group);
    panel.remove(group);
    w->scene().endOfFrame();
    EXPECT_FALSE(group);
    EXPECT_FALSE(child) << "with everything under it";
    EXPECT_FALSE(panel.selected());
}

// A component taken off a running object leaves the game at once: no lookup finds it,
// physics no longer holds its box, the game runs on, and a save leaves it out.
TEST(EditorPanel, RemovesAComponentFromARunningObject) {
    auto w = probeWorld();
    stepFrames(*w, 2);
    EditorPanel panel(*w);
    SceneObject floor = w->scene().find("Floor");
    auto& physics = w->service<Physics>();
    ASSERT_TRUE(physics.raycast({0, 5, 0}, {0, -1, 0}, 10)) << "the floor's box is hit";
    Ref<BoxCollider> box = floor.get<BoxCollider>();
    ASSERT_TRUE(box);
    panel.removeComponent(*box);
    EXPECT_FALSE(box) << "its handle reads empty";
    EXPECT_FALSE(floor.get<BoxCollider>());
    EXPECT_TRUE(w->findAll<BoxCollider>().empty());
    EXPECT_EQ(floor.components().size(), 1u);
    stepFrames(*w, 3);
    EXPECT_FALSE(physics.raycast({0, 5, 0}, {0, -1, 0}, 10));
    EXPECT_EQ(writeSceneText(w->scene()).find("BoxCollider"), std::string::npos);
    // A behaviour taken off gets no more frames.
    PanelProbe& probe = probeOf(*w);
    const int frames = probe.frames;
    EXPECT_GT(frames, 0);
    panel.removeComponent(probe);
    stepFrames(*w, 3);
    EXPECT_FALSE(w->findFirst<PanelProbe>());
    EXPECT_EQ(w->scene().find("Probe").components().size(), 0u);
}

// A save of the live scene while playing: a new file beside the scene, a save over an
// existing file asked first, and the file validates with the edit in it.
TEST(EditorPanel, SavesTheLiveSceneToANewFileAndAsksBeforeReplacingOne) {
    const auto dir = uniqueTempDir("editor panel-save");
    std::filesystem::copy_file(kFixtures / "editor/probe.json", dir / "probe.json");
    auto w = makeWorld();
    auto loaded = loadSceneFile(*w, dir / "probe.json");
    ASSERT_TRUE(loaded.ok()) << problemsText(loaded.problems);
    w->setScene(std::move(loaded.scene));
    Driver d(*w, {});
    EXPECT_EQ(d.panel().savePath(), dir / "probe.live.json");
    d.then([&] { probeOf(*w).Label = "edited"; });
    d.click("button:Save");
    d.then([&] { EXPECT_TRUE(std::filesystem::exists(dir / "probe.live.json")); probeOf(*w).Label = "again"; });
    d.click("button:Save");
    d.then([&] {
        // Not replaced yet: the panel asks.
        std::ifstream in(dir / "probe.live.json");
        std::stringstream t;
        t << in.rdbuf();
        EXPECT_EQ(t.str().find("again"), std::string::npos);
    });
    d.click("button:Replace");
    d.then([] {});
    runWith(*w, d);
    EXPECT_TRUE(validateFile(dir / "probe.live.json").empty());
    std::ifstream in(dir / "probe.live.json");
    std::stringstream t;
    t << in.rdbuf();
    EXPECT_NE(t.str().find("\"again\""), std::string::npos);
    std::ifstream original(dir / "probe.json");
    std::stringstream o;
    o << original.rdbuf();
    EXPECT_EQ(o.str().find("again"), std::string::npos) << "the scene file itself is untouched";
}

}  // namespace
}  // namespace tap::test
