// UI buttons bound in the scene file call their methods on release over the button;
// the press stays a tap for the rest of the game.
#include <gtest/gtest.h>

#include "engine/io/SceneFile.h"
#include "engine/render/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UIButton.h"
#include "engine/ui/UIGroup.h"
#include "engine/ui/UIRect.h"
#include "support/TestWorld.h"

namespace tap::test {

// Stands in for a game component: scene bindings call press and add by name, while onFrame records
// what the rest of the game sees of the pointer.
class PressCounter : public Behaviour {
    TAP_COMPONENT(PressCounter)
public:
    int presses = 0;
    int sum = 0;
    int tapsSeen = 0;
    void press() { ++presses; }
    void add(int32_t n) { sum += n; }
    // Adds one for each frame that reports a tap, so a button swallowing the press would leave it
    // at 0.
    void onFrame() override { tapsSeen += world().input().tapped() ? 1 : 0; }
};

namespace {

// A 200 x 100 button in the middle of a 1920 x 1080 canvas, on a 1280 x 720 screen:
// window pixels (573..706, 327..393) lie on it.
const char* kMenu = R"({"objects": [
  {"id": "menu", "name": "Menu", "components": [{"type": "PressCounter"}]},
  {"id": "canvas", "name": "Canvas", "components": [{"type": "Canvas"}, {"type": "UIGroup"}]},
  {"id": "play", "name": "Play", "parent": "canvas", "components": [
    {"type": "UIRect", "size": [200, 100]},
    {"type": "UIButton", "onClick": [
      {"target": "menu", "component": "PressCounter", "method": "press"},
      {"target": "menu", "method": "add", "argument": "5"}]}]}]})";

const Vec2 kOn{640, 360}, kOff{100, 100};

struct Menu : ::testing::Test {
    std::unique_ptr<World> world = makeWorld();
    PressCounter* counter = nullptr;
    void SetUp() override {
        auto r = loadScene(*world, kMenu);
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with a
        // null counter.
        ASSERT_TRUE(r.ok()) << problemsText(r.problems);
        world->setScene(std::move(r.scene));
        // Looked up after the scene is installed; the scene owns the component, and this pointer
        // is good only while that scene stays loaded.
        counter = world->findFirst<PressCounter>().get();
        world->step(1.f / 60);
    }
    void press(Vec2 at) {
        world->input().pointerPress(at);
        // Press and release each get a frame of their own, so a test can look at the state between
        // them.
        world->step(1.f / 60);
    }
    void release(Vec2 at) {
        world->input().pointerRelease(at);
        world->step(1.f / 60);
    }
};

TEST_F(Menu, FiresOnReleaseOverTheButtonAndThePressIsStillATap) {
    press(kOn);
    EXPECT_EQ(counter->presses, 0) << "nothing happens on the press";
    EXPECT_EQ(counter->tapsSeen, 1) << "the press reaches the rest of the game";
    release(kOn);
    EXPECT_EQ(counter->presses, 1);
    EXPECT_EQ(counter->sum, 5) << "the argument is passed converted to the method's type";
}

TEST_F(Menu, PressAndReleaseMustBothBeOnTheButton) {
    struct Case {
        const char* name;
        Vec2 down, up;
        int presses;
    };
    // The button spans about 573.3 to 706.7 by 326.7 to 393.3, because 200 x 100 canvas units
    // shrink by 1280 / 1920. The edge case presses near one corner and releases near the opposite
    // one, which still counts as one click.
    for (const Case& c : {Case{"off then on", kOff, kOn, 0}, Case{"on then off", kOn, kOff, 0},
                          Case{"edge pixels", {574, 328}, {705, 392}, 1}}) {
        SCOPED_TRACE(c.name);
        // The counter runs on through all cases, so each one compares with its value beforehand.
        int before = counter->presses;
        press(c.down);
        release(c.up);
        EXPECT_EQ(counter->presses - before, c.presses);
    }
}

TEST_F(Menu, SwitchedOffButtonsDoNotFire) {
    auto button = world->scene().find("Canvas/Play").get<UIButton>();
    auto group = world->scene().find("Canvas").get<UIGroup>();
    button->interactable = false;
    press(kOn);
    release(kOn);
    // Each switch is turned back on before the next is tried, so every click is blocked by one
    // switch alone: the button's own flag, then its parent group's, then the component being
    // disabled.
    button->interactable = true;
    group->interactable = false;
    press(kOn);
    release(kOn);
    group->interactable = true;
    button->setEnabled(false);
    press(kOn);
    release(kOn);
    EXPECT_EQ(counter->presses, 0);
    button->setEnabled(true);
    press(kOn);
    release(kOn);
    // Shows that the zero above came from the switches and not from clicks that missed the button.
    EXPECT_EQ(counter->presses, 1);
}

TEST_F(Menu, ABindingToAMissingMethodIsLoggedAndTheOthersStillRun) {
    auto button = world->scene().find("Canvas/Play").get<UIButton>();
    // Put first, so the working calls come after the failing one and would be lost if the run
    // stopped there. The empty component name leaves the method to be searched for on the whole
    // object.
    button->onClick.insert(button->onClick.begin(), ButtonCall{world->scene().find("Menu"), "", "nosuch", ""});
    LogCapture log;
    // Called directly, with no pointer and no frame, so only the running of the bindings is
    // tested.
    button->click();
    EXPECT_EQ(counter->presses, 1);
    EXPECT_TRUE(log.contains("/Menu has no component with a method 'nosuch'"));
}

TEST(UILayout, RectsFollowAnchorsPivotsScaleAndGroupsMultiply) {
    auto world = makeWorld();
    world->service<Screen>().width = 1920;
    world->service<Screen>().height = 1080;
    SceneObject canvas = world->create("Canvas");
    canvas.add<Canvas>();
    SceneObject panel = world->create("Panel", canvas);
    auto& p = panel.add<UIRect>();
    p.anchor = {0, 0};
    p.pivot = {0, 0};
    p.size = {400, 200};
    p.anchorPosition = {10, 20};
    SceneObject icon = world->create("Icon", panel);
    auto& i = icon.add<UIRect>();
    i.anchor = {1, 1};
    i.pivot = {1, 1};
    i.size = {50, 50};
    i.setScale({2, 2, 1});
    UIRectangle r = i.canvasRect();
    // The panel covers (10, 20) to (410, 220). The icon's pivot sits on the panel's (1, 1) corner,
    // and its 50 units doubled by scale reach back 100 from there, giving (310, 120).
    EXPECT_EQ(r.min, Vec2(310, 120));
    EXPECT_EQ(r.max, Vec2(410, 220));
    auto& g1 = canvas.add<UIGroup>();
    auto& g2 = panel.add<UIGroup>();
    g1.opacity = 0.5f;
    g2.opacity = 0.5f;
    EXPECT_FLOAT_EQ(UIGroup::opacityAt(icon), 0.25f);
    // A disabled group drops out of the product instead of counting as zero: 0.5 * 0.5 becomes
    // 0.5.
    g2.setEnabled(false);
    EXPECT_FLOAT_EQ(UIGroup::opacityAt(icon), 0.5f);
}

}  // namespace
}  // namespace tap::test

TAP_REGISTER(tap::test::PressCounter, tap::Behaviour) {
    // These strings are the names the scene's onClick entries use, so they must match. The
    // parameter type of add is what the text "5" is converted to.
    t.method("press", &PressCounter::press);
    t.method("add", &PressCounter::add);
}
