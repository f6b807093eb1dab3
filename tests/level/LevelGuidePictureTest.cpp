// The first level's guidance as a player sees it, drawn offscreen: the start hint
// before the first tap and gone after it, the in-play display with the diamonds and
// the crowns, and giving up at the continue panel after a death past a crown, which
// fades the result screen in over the game.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/app/Screenshot.h"
#include "engine/app/Window.h"
#include "engine/io/Project.h"
#include "engine/render/Screen.h"
#include "engine/render/gl/Gl.h"
#include "engine/render/gl/GlRenderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UIButton.h"
#include "engine/ui/UIGraphics.h"
#include "engine/ui/UIGroup.h"
#include "engine/ui/UIRect.h"
#include "engine/ui/draw/UIRenderer.h"
#include "game/line/Crown.h"
#include "game/line/MainLine.h"
#include "level/LevelFiles.h"
#include "support/TestWorld.h"

namespace tap::test {
namespace {

constexpr int W = 320, H = 180;

struct Px {
    float r, g, b;
    float sum() const { return r + g + b; }
};

/// The first level in a hidden offscreen window of W x H, drawn on demand as the
/// live loop draws it.
class GuidePicture : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        world = makeWorld();
        ASSERT_TRUE(loadFirstLevel(*world));
        std::string error;
        ASSERT_TRUE(window.open({W, H, false, false, true, "guide"}, &error)) << "no window or no GL here: " << error;
        renderer = std::make_unique<GlRenderer>(*world);
        ui = std::make_unique<UIRenderer>(*renderer);
        auto project = readProject(kContent / "project.json");
        ASSERT_TRUE(project.project);
        ui->setDefaultFont(project.project->fontFile, project.project->fontFace);
        world->service<Screen>().width = W;
        world->service<Screen>().height = H;
        line = world->findFirst<game::MainLine>();
        ASSERT_TRUE(line);
    }
    Image draw() {
        renderer->draw(W, H);
        ui->draw(*world, W, H);
        glFinish();
        return readFramebuffer(W, H);
    }
    static Px pixel(const Image& img, int x, int y) {
        const uint8_t* p = img.at(std::clamp(x, 0, img.width - 1), std::clamp(y, 0, img.height - 1));
        return {p[0] / 255.f, p[1] / 255.f, p[2] / 255.f};
    }
    /// Canvas units of the level's 1920 x 1080 canvas (from the middle, y up) to pixels.
    static Px at(const Image& img, float cx, float cy) {
        return pixel(img, static_cast<int>(W / 2 + cx * W / 1920), static_cast<int>(H / 2 - cy * H / 1080));
    }
    SceneObject find(std::string_view path) { return world->scene().find(path); }
    /// The middle of a UI element, in window pixels (y down), where a click lands.
    Vec2 middleOf(SceneObject o) {
        auto rect = o.get<UIRect>();
        UIRectangle r = rect->canvasRect();
        float f = rect->canvas()->scaleFactor();
        return {(r.min.x + r.max.x) / 2 * f, H - (r.min.y + r.max.y) / 2 * f};
    }
    /// Plays the level's own taps up to the first crown and a little past it; the turn
    /// after that is missed, and the line dies with a crown behind it.
    game::RunSummary dieAfterTheFirstCrown() {
        game::TapList shortList;
        for (double t : firstLevelTaps().times)
            if (t < 19) shortList.times.push_back(t);
        game::HeadlessRunOptions o;
        o.maxSeconds = 60;
        game::RunSummary s = game::playHeadless(*world, shortList, o);
        EXPECT_EQ(s.end, game::RunSummary::End::Dead);
        EXPECT_TRUE(line->Crown1) << "a crown was picked before the death";
        stepFrames(*world, 75);  // the continue panel fades in
        return s;
    }
    void click(SceneObject button) {
        Vec2 p = middleOf(button);
        world->input().pointerMove(p);
        world->input().pointerPress(p);
        stepFrames(*world, 1);
        world->input().pointerRelease(p);
        stepFrames(*world, 1);
    }
    std::unique_ptr<World> world;
    Window window;
    std::unique_ptr<GlRenderer> renderer;
    std::unique_ptr<UIRenderer> ui;
    Ref<game::MainLine> line;
};

/// Mostly white (the hint's backdrop over the light scene), or not.
bool whitish(Px p) { return p.r > 0.85f && p.g > 0.85f && p.b > 0.85f; }

TEST_F(GuidePicture, TheStartHintShowsUntilTheFirstTapAndFadesThen) {
    stepFrames(*world, 10);
    Image before = draw();
    // The hint's backdrop low in the middle, with dark letters on it; the line waits.
    EXPECT_TRUE(whitish(at(before, -420, -420)));
    int ink = 0;
    for (int x = -350; x <= 350; x += 4)
        for (int y = -445; y <= -395; y += 4) ink += at(before, static_cast<float>(x), static_cast<float>(y)).sum() < 1.6f;
    EXPECT_GT(ink, 20) << "no letters on the hint";
    EXPECT_FALSE(line->start);

    world->input().tapPointer();
    stepFrames(*world, 40);
    ASSERT_TRUE(line->start);
    Image after = draw();
    EXPECT_FALSE(whitish(at(after, -420, -420))) << "the hint is gone after the tap";
    int inkAfter = 0;
    for (int x = -350; x <= 350; x += 4)
        for (int y = -445; y <= -395; y += 4)
            inkAfter += at(after, static_cast<float>(x), static_cast<float>(y)).sum() < 0.9f;
    EXPECT_LT(inkAfter, 5);
}

TEST_F(GuidePicture, GivingUpAfterADeathPastACrownFadesTheResultScreenIn) {
    game::RunSummary s = dieAfterTheFirstCrown();
    ASSERT_TRUE(line->Crown1);

    // During play the display showed the diamonds; the continue panel has it make way.
    EXPECT_EQ(find("Base/Canvas/In Play/Diamonds").get<UIText>()->text, std::to_string(s.diamonds) + "/10");
    EXPECT_EQ(find("Base/Canvas/In Play").get<UIGroup>()->opacity, 0.f);
    Image panel = draw();
    EXPECT_LT(at(panel, -800, -470).sum(), 1.5f) << "the scene is dimmed behind the panel";

    click(find("Base/Canvas/Continue Panel/Give Up"));
    SceneObject over = find("Base/Canvas/Result Screen");
    ASSERT_TRUE(over.activeSelf());
    EXPECT_FALSE(find("Base/Canvas/Continue Panel").activeSelf());
    EXPECT_LT(over.get<UIGroup>()->opacity, 0.1f) << "it fades in, it does not pop up";
    stepFrames(*world, 150);  // the fade (1 s) and the bar's fill (2 s)
    EXPECT_FLOAT_EQ(over.get<UIGroup>()->opacity, 1);

    Image result = draw();
    // The dimmed backdrop, the level's name in white, the bar filled to the percentage
    // of the death and empty beyond, three unlit crowns, no perfect badge.
    EXPECT_LT(at(result, -800, -470).sum(), 1.5f);
    int white = 0;
    for (int x = -200; x <= 200; x += 4) white += at(result, static_cast<float>(x), 290).sum() > 2.7f;
    EXPECT_GT(white, 5) << "no level name";
    const float filled = static_cast<float>(line->NowPercentage) / 100;
    ASSERT_GT(filled, 0.1f);
    ASSERT_LT(filled, 0.5f);
    Px bar = at(result, -450 + 900 * filled / 2, 130);
    EXPECT_GT(bar.r, 0.9f) << "the filled part of the bar";
    EXPECT_GT(bar.g, 0.6f);
    Px empty = at(result, 400, 130);
    EXPECT_LT(empty.r, 0.8f) << "the bar is empty beyond the percentage";
    for (float x : {-170.f, 0.f, 170.f}) {
        Px crown = at(result, x, -225);
        EXPECT_LT(crown.r - crown.b, 0.3f) << "unlit, not gold, at " << x;
    }
    Px badge = at(result, -150, -355);
    EXPECT_LT(badge.r, 0.9f) << "no perfect badge";
}

TEST_F(GuidePicture, ContinuingShowsTheHintToTapAndRunOn) {
    dieAfterTheFirstCrown();
    ASSERT_TRUE(line->Crown1);
    Image dead = draw();
    EXPECT_FALSE(whitish(at(dead, -420, -420))) << "no hint over the continue panel";

    click(world->scene().find("Base/Canvas/Continue Panel/Continue"));
    ASSERT_TRUE(!line->start && line->Is_Stop && !line->Over) << "waiting at the crown for a tap";
    stepFrames(*world, 30);
    Image waiting = draw();
    // The hint is a 55 % white panel: whatever the camera shows behind it, every channel
    // under it is at least that light.
    const Px hint = at(waiting, -420, -420);
    EXPECT_TRUE(hint.r > 0.55f && hint.g > 0.55f && hint.b > 0.55f) << "the hint to run on: " << hint.r << " " << hint.g << " " << hint.b;
    EXPECT_EQ(world->scene().find("Base/Canvas/In Play").get<UIGroup>()->opacity, 1.f) << "the display is back";

    world->input().tapPointer();
    stepFrames(*world, 40);
    ASSERT_TRUE(line->start);
    EXPECT_FALSE(whitish(at(draw(), -420, -420))) << "gone with the tap";
}

}  // namespace
}  // namespace tap::test
