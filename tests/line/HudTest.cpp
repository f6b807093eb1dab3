// What the player is told and shown around the line: the tap hints, the in-play
// display that makes way for the panels, and a panel that fades in when it comes on.
#include <gtest/gtest.h>

#include "engine/ui/UIFadeIn.h"
#include "engine/ui/UIGraphics.h"
#include "engine/ui/UIGroup.h"
#include "engine/ui/UIRect.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "game/line/Crown.h"
#include "game/line/Ending.h"
#include "game/line/Hud.h"
#include "game/line/OverMenu.h"
#include "support/LineFixture.h"

using namespace tap;
using namespace tap::game;

namespace {

class Hud : public test::LineFixture {
protected:
    SceneObject uiObject(const char* name, float opacity) {
        SceneObject o = world->create(name, find("Canvas"));
        o.add<UIRect>();
        o.add<UIGroup>().opacity = opacity;
        return o;
    }
    float opacity(SceneObject o) { return o.get<UIGroup>()->opacity; }
};

}  // namespace

TEST_F(Hud, TheStartHintFadesAtTheFirstTapAndTheResumeHintWaitsForARevival) {
    SceneObject start = uiObject("Start Hint", 1);
    start.add<TapHint>();
    SceneObject resume = uiObject("Resume Hint", 1);  // a scene may leave it showing: the hint knows better
    auto& r = resume.add<TapHint>();
    r.atStart = false;
    r.atResume = true;
    frames(3);
    EXPECT_EQ(opacity(start), 1.f);
    EXPECT_EQ(opacity(resume), 0.f);

    tap();  // the start tap
    frames(1);
    EXPECT_LT(opacity(start), 1.f) << "fading from the tap on";
    run(0.5);
    EXPECT_EQ(opacity(start), 0.f);
    EXPECT_EQ(opacity(resume), 0.f);

    // Dead: neither hint; the continue panel is the one to speak.
    line().GameOver(false, true);
    run(0.5);
    EXPECT_EQ(opacity(start), 0.f);
    EXPECT_EQ(opacity(resume), 0.f);

    // Revived at a crown, the line waits for a tap to run on (as Crown.Easter leaves it).
    line().Over = false;
    line().start = false;
    line().Is_Stop = true;
    run(0.5);
    EXPECT_EQ(opacity(resume), 1.f);
    EXPECT_EQ(opacity(start), 0.f) << "the start hint is for the level's first tap only";
    tap();
    ASSERT_TRUE(line().start);
    run(0.5);
    EXPECT_EQ(opacity(resume), 0.f);
}

TEST_F(Hud, TheInPlayDisplayCountsDiamondsAndMakesWayForThePanels) {
    SceneObject hud = uiObject("In Play", 1);
    SceneObject label = world->create("Diamonds", hud);
    label.add<UIRect>();
    auto& text = label.add<UIText>();
    auto& h = hud.add<RunHud>();
    h.diamonds = text;
    for (int i = 0; i < 10; ++i) world->create("Diamond " + std::to_string(i)).add<Diamond>();
    frames(2);
    EXPECT_EQ(text.text, "0/10") << "out of the level's ten";
    tap();
    line().PickDiamondCount = 3;
    frames(1);
    EXPECT_EQ(text.text, "3/10");
    EXPECT_EQ(opacity(hud), 1.f);

    // A death with a crown: the continue panel comes, the display goes (its percentage
    // would show twice).
    line().Crown1 = world->create("Crown");
    line().GameOver(false, true);
    run(0.5);
    EXPECT_TRUE(find("Canvas/Continue Panel").activeSelf());
    EXPECT_EQ(opacity(hud), 0.f);
    // Giving up: the result screen; the display stays away.
    find("Canvas/Continue Panel/Give Up").get<ExitContinue>()->click();
    run(0.5);
    EXPECT_EQ(opacity(hud), 0.f);
    // The panels gone (a revival): the display is back.
    find("Canvas/Over").setActive(false);
    run(0.5);
    EXPECT_EQ(opacity(hud), 1.f);
}

TEST_F(Hud, ALevelWithoutDiamondsShowsNoCountAndNoCrownIconWithoutACrown) {
    SceneObject hud = uiObject("In Play", 1);
    SceneObject label = world->create("Diamonds", hud);
    label.add<UIRect>();
    SceneObject icon = world->create("Diamond Icon", hud);
    icon.add<UIRect>();
    auto& h = hud.add<RunHud>();
    h.diamonds = label.add<UIText>();
    h.icon = icon;
    // Two icons on the camera, one lit by a crown of the level.
    SceneObject lit = world->create("Crown Icon 1"), unlit = world->create("Crown Icon 2");
    SceneObject slot = world->create("Crown Slot 2");
    for (SceneObject o : {lit, unlit}) o.add<MeshRenderer>();
    lit.add<CrownIcon>();
    unlit.add<CrownIcon>().slot = slot;
    world->create("Crown").add<Crown>().crown_icon = *lit.get<CrownIcon>();
    frames(2);
    EXPECT_FALSE(label.activeSelf());
    EXPECT_FALSE(icon.activeSelf());
    EXPECT_TRUE(lit.activeSelf());
    EXPECT_FALSE(unlit.activeSelf()) << "no crown of the level lights it";
    EXPECT_FALSE(slot.activeSelf());
}

TEST_F(Hud, APanelSwitchedOnWithoutAFadeFadesInAllTheSame) {
    // Giving up switches the result screen on as it is; on it, UIFadeIn fades it in.
    SceneObject over = find("Canvas/Over");
    over.add<UIFadeIn>().duration = 1;
    tap();
    line().Crown1 = world->create("Crown");
    line().GameOver(false, true);
    frames(2);
    find("Canvas/Continue Panel/Give Up").get<ExitContinue>()->click();
    ASSERT_TRUE(over.activeSelf());
    EXPECT_EQ(opacity(over), 0.f) << "not drawn before its fade begins";
    run(0.5);
    EXPECT_GT(opacity(over), 0.5f) << "eased out";
    EXPECT_LT(opacity(over), 1.f);
    run(0.6);
    EXPECT_FLOAT_EQ(opacity(over), 1);

    // Off and on again: a new fade, starting before the frame is drawn.
    over.setActive(false);
    frames(2);
    over.setActive(true);
    frames(1);
    EXPECT_LT(opacity(over), 0.1f);
    run(1.1);
    EXPECT_FLOAT_EQ(opacity(over), 1);
}

TEST_F(Hud, ADeathThatFadesTheResultScreenInItselfEndsAsWithoutUIFadeIn) {
    SceneObject over = find("Canvas/Over");
    over.add<UIFadeIn>().duration = 1;
    tap();
    line().GameOver(false, true);  // no crown: the line's own fade of the result screen
    run(0.5);
    EXPECT_GT(opacity(over), 0.5f);
    EXPECT_LT(opacity(over), 1.f);
    run(0.6);
    EXPECT_FLOAT_EQ(opacity(over), 1);
}
