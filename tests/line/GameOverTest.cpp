// The end of a run: panels, the result screen, stored results, playing again.
#include <gtest/gtest.h>

#include "engine/app/SceneList.h"
#include "engine/io/SceneFile.h"
#include "engine/log/Log.h"
#include "engine/render/Texture.h"
#include "engine/ui/UIGraphics.h"
#include "engine/ui/UIGroup.h"
#include "game/line/Crown.h"
#include "game/line/Ending.h"
#include "game/line/OverMenu.h"
#include "support/LineFixture.h"

using namespace tap;
using namespace tap::game;

namespace {

// Plays the end of a run without playing the run: a test starts the line, writes the percentage
// and pickups it wants straight into it, and calls GameOver. The panels, texts and prefs are then
// read back through the helpers. What the test writes has to come after startRun and before
// GameOver, which takes its results from the line.
class GameOver : public test::LineFixture {
protected:
    /// The run of a level of ten diamonds and three crowns (the track holds none: the
    /// counts are what the line found at its start).
    void startRun() {
        // The line counts the level's diamonds and crowns as it starts up, so these frames come
        // first; the totals written below would otherwise be replaced by the track's zeros.
        frames(3);
        line().LevelDiamonds = 10;
        line().LevelCrowns = 3;
        tap();
    }
    OverMenu& menu() { return *find("Canvas/Over").get<OverMenu>(); }
    UIGroup& group(std::string_view path) { return *find(path).get<UIGroup>(); }
    std::string text(std::string_view path) { return find(path).get<UIText>()->text; }
    /// A crown picked up: the least of one that GameOver and the revival read.
    SceneObject pickCrown(const char* name) {
        SceneObject c = world->create(name);
        c.add<Crown>().setEnabled(false);  // no icon: its onBegin would stop at once
        // Takes the first empty slot of the three. A fourth pick would land in Crown3 again and
        // replace the crown there.
        SceneObject* slot = !line().Crown1 ? &line().Crown1 : !line().Crown2 ? &line().Crown2 : &line().Crown3;
        *slot = c;
        line().PickCrown++;
        line().PC++;
        return c;
    }
};

}  // namespace

TEST_F(GameOver, DeathWithoutACrownFadesInTheFilledResultScreen) {
    startRun();
    line().NowPercentage = 42;
    line().PickDiamondCount = 3;
    // The first argument tells a win (true) from a death (false).
    line().GameOver(false, true);
    SceneObject over = find("Canvas/Over");
    EXPECT_TRUE(over.activeSelf());
    EXPECT_FALSE(find("Canvas/Continue Panel").activeSelf());
    // Read before any frame has run, so this is the fade's starting value.
    EXPECT_EQ(group("Canvas/Over").opacity, 0.f);
    EXPECT_EQ(text("Canvas/Over/Progress Text"), "42%");
    EXPECT_EQ(text("Canvas/Over/Diamonds"), "3/10");
    run(0.5);
    float mid = group("Canvas/Over").opacity;
    EXPECT_GT(mid, 0.5f) << "eased out: fast at first";
    EXPECT_LT(mid, 1.f);
    auto progress = find("Canvas/Over/Progress").get<UIImage>();
    EXPECT_GT(progress->fillAmount, 0.f);
    // The bar is still on its way to 42 / 100 = 0.42, which it reaches only in the check after the
    // next two seconds.
    EXPECT_LT(progress->fillAmount, 0.42f);
    run(2.0);
    EXPECT_FLOAT_EQ(group("Canvas/Over").opacity, 1);
    EXPECT_NEAR(progress->fillAmount, 0.42f, 1e-5);
    // A second fill starts from where the bar stands.
    menu().GameOver(false, 80, 0, 0);
    frames(1);
    // The new goal is 0.8. A fill that began again from zero would stand below 0.42 after a single
    // frame.
    EXPECT_GT(progress->fillAmount, 0.42f);
    // After a death the crowns show unlit: PickCrown is zeroed while dead.
    frames(2);
    for (const char* icon : {"Canvas/Over/Crown Icon 1", "Canvas/Over/Crown Icon 2", "Canvas/Over/Crown Icon 3"}) {
        EXPECT_TRUE(find(icon).activeSelf());
        // All three icons show because startRun gave the level three crowns; only their texture
        // tells that none is lit.
        EXPECT_EQ(find(icon).get<UIRawImage>()->texture, menu().NoLightCrown);
    }
    EXPECT_FALSE(find("Canvas/Over/Perfect Crown Icon 1").activeSelf());
    EXPECT_FALSE(find("Canvas/Over/Perfect").activeSelf());
}

TEST_F(GameOver, DeathWithACrownOffersToContinueAndGivingUpShowsTheResult) {
    startRun();
    pickCrown("Crown A");
    line().NowPercentage = 30;
    line().GameOver(false, true);
    EXPECT_TRUE(find("Canvas/Continue Panel").activeSelf());
    EXPECT_FALSE(find("Canvas/Over").activeSelf()) << "the result screen waits";
    // Long enough for the panel's number and bar to arrive at their final values, which are
    // compared exactly or nearly so below.
    run(1.1);
    EXPECT_EQ(text("Canvas/Continue Panel/Percentage"), "30%");
    EXPECT_NEAR(find("Canvas/Continue Panel/Bar").get<UIImage>()->fillAmount, 0.3f, 1e-6);
    // The crown still counts after the death, although the run is over.
    EXPECT_EQ(line().GetPickCrownCount(), 1);

    // Calls the button's handler directly, so no pointer position or layout enters into it.
    find("Canvas/Continue Panel/Give Up").get<ExitContinue>()->click();
    EXPECT_TRUE(find("Canvas/Over").activeSelf());
    EXPECT_EQ(group("Canvas/Over").opacity, 0.f) << "no fade when giving up";
    EXPECT_FALSE(find("Canvas/Continue Panel").activeSelf());
    EXPECT_EQ(text("Canvas/Over/Progress Text"), "30%");
}

TEST_F(GameOver, AWinStoresResultsButNeverLowersThem) {
    // The stored results are better than the run in one value and worse in another, to show that
    // each key is judged by itself: diamonds go from 4 to 7, crowns stay at 3 although the run has
    // 2, and the percentage is 100 in both.
    world->prefs().setInt("fixture_per", 100);
    world->prefs().setInt("fixture_dia", 4);
    world->prefs().setInt("fixture_cro", 3);
    startRun();
    line().NowPercentage = 100;
    line().PickDiamondCount = 7;
    line().PickCrown = 2;
    line().GameOver(true, true);
    EXPECT_TRUE(line().Win);
    EXPECT_TRUE(line().Is_Stop);
    EXPECT_FALSE(line().Over) << "a win leaves Over false";
    EXPECT_EQ(world->prefs().getInt("fixture_per"), 100);
    EXPECT_EQ(world->prefs().getInt("fixture_dia"), 7);
    EXPECT_EQ(world->prefs().getInt("fixture_cro"), 3);
    Vec3 p = lineObject().position();
    frames(10);
    EXPECT_NEAR(lineObject().position().z, p.z, 1e-4) << "the line is halted";
    // After a death PickCrown is zeroed within a few frames; ten frames after a win it must still
    // be there.
    EXPECT_EQ(line().PickCrown, 2) << "the dead-line block does not run after a win";
    EXPECT_TRUE(find("Canvas/Over").activeSelf());
}

TEST_F(GameOver, PerfectBadgeAtOnceAndPerfectCrownsOneFrameLate) {
    startRun();
    line().NowPercentage = 100;
    line().PickDiamondCount = 10;
    line().PickCrown = 3;
    // Perfect takes everything the level holds: 10 of 10 diamonds and 3 of 3 crowns at 100 %.
    line().GameOver(true, true);
    frames(1);
    EXPECT_TRUE(find("Canvas/Over/Perfect").activeSelf()) << "the badge shows in the first frame";
    EXPECT_FALSE(find("Canvas/Over/Perfect Crown Icon 1").activeSelf()) << "the crowns follow one frame late";
    frames(1);
    for (const char* icon : {"Canvas/Over/Perfect Crown Icon 1", "Canvas/Over/Perfect Crown Icon 2",
                             "Canvas/Over/Perfect Crown Icon 3"}) {
        EXPECT_TRUE(find(icon).activeSelf());
        EXPECT_EQ(find(icon).get<UIRawImage>()->texture, menu().LightPerCrown);
    }
    EXPECT_FALSE(find("Canvas/Over/Crown Icon 1").activeSelf());
    // This flag belongs to the class and not to one menu, so loading another level does not by
    // itself clear it. The second half of the test relies on that: its result must not inherit the
    // badge.
    EXPECT_TRUE(OverMenu::perfact);

    // The next level's result: two crowns, normal crowns with two lit, no badge.
    load("line/track.json");
    startRun();
    line().NowPercentage = 100;
    line().PickDiamondCount = 10;
    // One crown short of the level's three, with all else as before, so the crown alone decides
    // against the badge.
    line().PickCrown = 2;
    line().GameOver(true, true);
    frames(2);
    EXPECT_FALSE(find("Canvas/Over/Perfect").activeSelf());
    EXPECT_TRUE(find("Canvas/Over/Crown Icon 1").activeSelf());
    EXPECT_EQ(find("Canvas/Over/Crown Icon 1").get<UIRawImage>()->texture, menu().LightCrown);
    EXPECT_EQ(find("Canvas/Over/Crown Icon 2").get<UIRawImage>()->texture, menu().LightCrown);
    EXPECT_EQ(find("Canvas/Over/Crown Icon 3").get<UIRawImage>()->texture, menu().NoLightCrown);
}

// A level counts what it holds: a result out of its own diamonds, an icon for each of
// its crowns, and nothing of either where it has none (a perfect run is then a win at
// 100 %).
TEST_F(GameOver, TheResultScreenShowsTheLevelsOwnDiamondsAndCrowns) {
    // Created before the first frames, so that the line finds them when it counts. startRun is not
    // used in this test, as it would overwrite the counts with 10 and 3.
    for (int i = 0; i < 4; ++i) world->create("Diamond " + std::to_string(i)).add<Diamond>();
    for (const char* name : {"Crown A", "Crown B"}) world->create(name).add<Crown>().setEnabled(false);
    frames(3);
    EXPECT_EQ(line().LevelDiamonds, 4);
    // Disabled crowns are counted as well.
    EXPECT_EQ(line().LevelCrowns, 2);
    tap();
    line().NowPercentage = 100;
    line().PickDiamondCount = 4;
    line().PickCrown = 2;
    line().GameOver(true, true);
    frames(2);
    EXPECT_EQ(text("Canvas/Over/Diamonds"), "4/4");
    EXPECT_TRUE(find("Canvas/Over/Perfect").activeSelf()) << "all of the level's diamonds and crowns";
    EXPECT_TRUE(find("Canvas/Over/Perfect Crown Icon 2").activeSelf());
    // With two crowns in the level the third icon stays hidden, rather than showing unlit as it
    // does for a crown that was missed.
    EXPECT_FALSE(find("Canvas/Over/Perfect Crown Icon 3").activeSelf()) << "the level has two crowns";

    load("line/track.json");  // a level with neither
    frames(3);
    tap();
    line().NowPercentage = 100;
    // Nothing is picked and nothing is there to pick, so 0 of 0 counts as all of it and the 100 %
    // alone makes the run perfect.
    line().GameOver(true, true);
    frames(2);
    EXPECT_FALSE(find("Canvas/Over/Diamonds").activeSelf());
    for (const char* icon : {"Canvas/Over/Crown Icon 1", "Canvas/Over/Perfect Crown Icon 1",
                             "Canvas/Over/Crown Icon 3", "Canvas/Over/Perfect Crown Icon 3"})
        EXPECT_FALSE(find(icon).activeSelf()) << icon;
    EXPECT_TRUE(find("Canvas/Over/Perfect").activeSelf());
}

TEST_F(GameOver, PlayAgainReloadsTheLevelMidRunWithoutStoringAnything) {
    // However the level was opened: through the scene loader, or read from its file
    // and set as the scene (`tapline play level.json`).
    for (bool throughLoader : {false, true}) {
        SCOPED_TRACE(throughLoader ? "through the loader" : "read and set");
        if (throughLoader) {
            ASSERT_TRUE(world->service<SceneList>().loadFile(test::fixturePath("line/track.json")));
            // The loader gets a frame before the new line is looked up; after setScene the lookup
            // follows directly.
            frames(1);
        } else {
            SceneLoadResult r = loadSceneFile(*world, test::fixturePath("line/track.json"));
            ASSERT_TRUE(r.ok()) << problemsText(r.problems);
            world->setScene(std::move(r.scene));
        }
        // The fixture's line_ was set for the scene that has just been replaced, so it has to be
        // renewed before startRun uses the line.
        line_ = world->findFirst<MainLine>();
        startRun();
        run(0.5);
        line().NowPercentage = 55;
        // Kept to tell a reloaded scene from the old one with its values reset: only a new object
        // has another handle.
        Handle before = lineObject().handle();
        LogCapture log;
        world->input().tapKey(Key::R);
        frames(2);
        // The capture began just before the key press, so this covers the reload alone, whichever
        // way the level was opened.
        EXPECT_EQ(log.count("scene loader"), 0);
        auto fresh = world->findFirst<MainLine>();
        ASSERT_TRUE(fresh);
        EXPECT_FALSE(fresh.object().handle() == before) << "a new scene";
        EXPECT_FALSE(fresh->start);
        EXPECT_EQ(fresh->NowPercentage, 0);
        // Asks for the key and not its value, so that even a stored 0 would be noticed. Both
        // passes share one world and its prefs.
        EXPECT_FALSE(world->prefs().hasKey("fixture_per"));
    }
}
