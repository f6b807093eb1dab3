// The level select on a fixture menu of three levels (Alpha, Beta, Gamma): the arrows
// and their grey disabled ends, the 45-unit slide, the best results read from the
// prefs, the crown models, the reset, the play button and the way back.
#include <gtest/gtest.h>

#include "engine/app/SceneList.h"
#include "engine/audio/AudioPlayer.h"
#include "engine/render/Camera.h"
#include "engine/render/ParticleEffect.h"
#include "engine/ui/UIButton.h"
#include "engine/ui/UIGraphics.h"
#include "game/menu/LevelSelect.h"
#include "game/menu/SettingsPanels.h"
#include "menu/MenuWorld.h"
#include "support/TestWorld.h"

namespace tap::test {
namespace {

using game::LRButton;
using game::MenuSettings;

// Presses buttons and keys on a small menu, steps the world at 60 frames a second and reads
// labels, colours, positions and locks back from the scene. A press changes the chosen level at
// once, but the labels follow on the next frame, so the tests step before reading them. Opening
// the menu again in the same world stands for coming back from a level: the prefs and the static
// MenuSettings::NowLevelId carry over while the scene is new. Timing matters throughout, because
// an arrow starts a slide and also a lock that lasts longer than the slide.
constexpr float kFrame = 1.f / 60;

// Helpers look their objects up on every call and keep none, so they stay valid after open() or a
// scene load has replaced the menu. They dereference what they find, which means a path has to
// exist in the scene at that moment.
struct LevelSelect : ::testing::Test {
    std::unique_ptr<World> world = makeWorld();
    // Must stay below world: members are initialised in the order they are declared, and this one
    // asks the world for its service.
    tap::SceneList* loader = &world->service<tap::SceneList>();

    void SetUp() override { open(); }
    // A failed assert leaves only this function. Called from SetUp() it keeps the test body from
    // running, but a test that calls open() itself goes on to its next line.
    void open() { ASSERT_TRUE(openFixtureMenu(*world)); }
    MenuSettings& menu() { return *world->findFirst<MenuSettings>(); }
    SceneObject find(std::string_view path) { return world->scene().find(path); }
    std::string text(std::string_view path) { return find(path).get<UIText>()->text; }
    UIButton& button(std::string_view path) { return *find(path).get<UIButton>(); }
    Rgba arrowColor(std::string_view path) { return find(path).get<UIImage>()->color; }
    float holderX() { return find("Levels").position().x; }
    // Turns seconds into whole frames, rounding to the nearest: 0.75 s gives 45 and 0.2 s gives
    // 12. Without the added half, a product that falls just short of a whole number would lose a
    // frame.
    void wait(float seconds) { stepFrames(*world, static_cast<int>(seconds * 60 + 0.5f), kFrame); }
    bool shown(std::string_view path) { return find(path).activeSelf(); }
};

const Rgba kGrey = MenuSettings::kDisabledArrow;

TEST_F(LevelSelect, AFirstVisitShowsLevelZeroWithItsColourMusicAndTheLeftArrowGreyAndDisabled) {
    EXPECT_EQ(MenuSettings::NowLevelId, 0);
    EXPECT_EQ(text("Canvas/Name"), "Alpha");
    EXPECT_EQ(text("Canvas/Percentage"), "0%");
    EXPECT_EQ(text("Canvas/Diamonds"), "0/10");
    // The level's scene number and not its place in the list: level 0 is scene 1, since scene 0 is
    // the menu.
    EXPECT_EQ(menu().SceneId, 1);
    EXPECT_EQ(holderX(), 0);
    EXPECT_EQ(arrowColor("Canvas/Left"), kGrey);
    EXPECT_FALSE(button("Canvas/Left").interactable);
    EXPECT_EQ(arrowColor("Canvas/Right"), Rgba::white());
    EXPECT_TRUE(button("Canvas/Right").interactable);
    EXPECT_EQ(find("Camera").get<Camera>()->backgroundColor, Rgba(0.2f, 0.1f, 0.4f, 1));
    auto player = find("Menu").get<AudioPlayer>();
    EXPECT_TRUE(player->isPlaying());
    EXPECT_EQ(player->clip(), find("Levels/Alpha").get<game::LevelMassage>()->ThisLevelSound);
    EXPECT_TRUE(find("Camera/Sparkles").get<ParticleEffect>()->playing());
    // Compares the component itself, so the menu must hold the very PlayLevel that sits on the
    // play button.
    EXPECT_EQ(menu().PlayButton.get(), find("Canvas/Play").get<game::PlayLevel>().get());

    // Pressing the grey arrow does nothing.
    press(*world, "Canvas/Left");
    // As long as a complete slide and lock would take, so a press that had been accepted would
    // show by now.
    wait(1);
    EXPECT_EQ(MenuSettings::NowLevelId, 0);
    EXPECT_EQ(holderX(), 0);
}

TEST_F(LevelSelect, WithOneLevelOnlyBothArrowsAreGreyAndDisabled) {
    // With one record left, level 0 is both the first and the last, so both ends disable their
    // arrow. The step lets the menu notice the shorter list.
    menu().LevelInfos.resize(1);
    world->step(kFrame);
    for (const char* arrow : {"Canvas/Left", "Canvas/Right"}) {
        SCOPED_TRACE(arrow);
        EXPECT_EQ(arrowColor(arrow), kGrey);
        EXPECT_FALSE(button(arrow).interactable);
    }
}

TEST_F(LevelSelect, AnArrowSlidesTheModels45UnitsAndLocksTheControlsForASecond) {
    // Stored before the arrow is pressed, so the first frame that shows Beta already has a best to
    // display.
    world->prefs().setInt("beta_per", 64);
    press(*world, "Canvas/Right");
    EXPECT_EQ(MenuSettings::NowLevelId, 1);
    world->step(kFrame);  // the next frame shows the level now chosen
    EXPECT_EQ(text("Canvas/Name"), "Beta");
    EXPECT_EQ(text("Canvas/Percentage"), "64%");
    EXPECT_EQ(menu().SceneId, 2);
    EXPECT_FALSE(find("Canvas/Right").get<LRButton>()->canclick);
    for (const char* locked : {"Canvas/Play", "Canvas/Trip", "Canvas/Setting"}) {
        SCOPED_TRACE(locked);
        EXPECT_FALSE(button(locked).interactable);
    }
    EXPECT_TRUE(button("Canvas/Left").interactable) << "the other arrow stays pressable";
    // One frame into the slide the holder has left 0 but is still short of -45, so the models move
    // gradually and do not jump.
    EXPECT_GT(holderX(), -45);
    EXPECT_LT(holderX(), 0);

    // With the frame above this makes 46 frames, about 0.77 s: the slide is over, while the lock
    // still has some time to run.
    wait(0.75f);
    EXPECT_FLOAT_EQ(holderX(), -45);
    EXPECT_EQ(find("Camera").get<Camera>()->backgroundColor, Rgba(0.8f, 0.3f, 0.1f, 1));
    EXPECT_FLOAT_EQ(MenuSettings::NowLevelModelX, -45);
    EXPECT_FALSE(button("Canvas/Play").interactable);

    // Another 15 frames bring the total to 61, just over a second, so the lock must have been
    // lifted.
    wait(0.25f);
    EXPECT_TRUE(find("Canvas/Right").get<LRButton>()->canclick);
    for (const char* unlocked : {"Canvas/Play", "Canvas/Trip", "Canvas/Setting"}) {
        SCOPED_TRACE(unlocked);
        EXPECT_TRUE(button(unlocked).interactable);
    }
    // The preview of the level now chosen plays from its start.
    auto player = find("Menu").get<AudioPlayer>();
    EXPECT_EQ(player->clip(), find("Levels/Beta").get<game::LevelMassage>()->ThisLevelSound);
    EXPECT_TRUE(player->isPlaying());
    // Near the start of the clip, which shows that the preview began anew and did not carry on
    // from the time Alpha's had reached.
    EXPECT_LT(player->time(), 0.1f);

    // To the last level: there the right arrow turns grey and does nothing.
    press(*world, "Canvas/Right");
    wait(1);
    EXPECT_EQ(MenuSettings::NowLevelId, 2);
    // Two slides of 45 units each, measured from level 0 at x = 0.
    EXPECT_FLOAT_EQ(holderX(), -90);
    EXPECT_EQ(arrowColor("Canvas/Right"), kGrey);
    EXPECT_FALSE(button("Canvas/Right").interactable);
    EXPECT_EQ(arrowColor("Canvas/Left"), Rgba::white());
    // Goes past the button and its interactable flag, so LRButton itself has to refuse at the last
    // level.
    find("Canvas/Right").get<LRButton>()->click();  // even when called directly
    wait(1);
    EXPECT_EQ(MenuSettings::NowLevelId, 2);
    EXPECT_FLOAT_EQ(holderX(), -90);
}

TEST_F(LevelSelect, RightThenLeftWithinASecondBothActAndTheModelComesToRestInItsPlace) {
    press(*world, "Canvas/Right");
    // 12 frames, well inside the slide. The two asserts make sure the holder really is between the
    // places, or the second press would not interrupt anything.
    wait(0.2f);
    float midway = holderX();
    ASSERT_LT(midway, -5);
    ASSERT_GT(midway, -44);
    press(*world, "Canvas/Left");
    EXPECT_EQ(MenuSettings::NowLevelId, 0) << "each arrow has its own lock";
    world->step(kFrame);
    EXPECT_EQ(text("Canvas/Name"), "Alpha");
    // The second slide starts from where the first had brought the holder...
    EXPECT_NEAR(holderX(), midway, 12);
    // ...and ends where level 0's model stands, not 45 units from where it was pressed.
    wait(1);
    // Adding 45 to where the holder was caught would go wrong: from -30, say, it would come to
    // rest at 15. The slide has to aim at the level's own place, here 0.
    EXPECT_FLOAT_EQ(holderX(), 0);
    EXPECT_EQ(menu().LV3Next, Vec3(45, 0, 0));
    EXPECT_EQ(menu().LV3Last, Vec3(-45, 0, 0));
}

TEST_F(LevelSelect, StoredBestsShowAsTheyAreWithTheirCrownsOrThePerfectModelAlone) {
    struct Case {
        int per, dia, cro;
        const char* perText;
        const char* diaText;
        bool c1, c2, c3, perfect;
    };
    // Around the perfect result, 100% with 10 diamonds and only 2 crowns still shows single
    // crowns, and so does 88% with all 3. Only the last row has everything, and there the perfect
    // model replaces the three crowns.
    const Case cases[] = {
        {0, 0, 0, "0%", "0/10", false, false, false, false},
        {37, 4, 1, "37%", "4/10", true, false, false, false},
        {100, 10, 2, "100%", "10/10", true, true, false, false},
        {88, 13, 3, "88%", "13/10", true, true, true, false},  // nothing caps the diamonds
        {100, 10, 3, "100%", "10/10", false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.perText) + " " + c.diaText + " " + std::to_string(c.cro) + " crowns");
        Prefs& prefs = world->prefs();
        prefs.setInt("alpha_per", c.per);
        prefs.setInt("alpha_dia", c.dia);
        prefs.setInt("alpha_cro", c.cro);
        // One frame is enough for new values to show, without opening the menu again: it reads the
        // prefs while it is on screen.
        world->step(kFrame);
        EXPECT_EQ(text("Canvas/Percentage"), c.perText);
        EXPECT_EQ(text("Canvas/Diamonds"), c.diaText);
        EXPECT_EQ(shown("Levels/Alpha/Crown 1"), c.c1);
        EXPECT_EQ(shown("Levels/Alpha/Crown 2"), c.c2);
        EXPECT_EQ(shown("Levels/Alpha/Crown 3"), c.c3);
        EXPECT_EQ(shown("Levels/Alpha/Perfect"), c.perfect);
    }
}

TEST_F(LevelSelect, TheResetErasesEveryResultAndShowsZerosButKeepsTheSettings) {
    Prefs& prefs = world->prefs();
    prefs.setInt("alpha_per", 100);
    prefs.setInt("alpha_dia", 10);
    prefs.setInt("alpha_cro", 3);
    prefs.setInt("beta_per", 20);
    // Neither a result nor a setting, but a record under another kind of key, which the reset has
    // to remove as well.
    prefs.setFloat("ClickRecord.0:1", 1.5f);
    prefs.setInt(game::QualitySetting::kPrefsKey, 4);
    world->step(kFrame);
    // Makes sure the perfect model was on show before the reset; otherwise finding it hidden
    // afterwards would prove nothing.
    ASSERT_TRUE(shown("Levels/Alpha/Perfect"));
    // Created before the press, so that a message logged during the click itself is caught too.
    LogCapture log;
    press(*world, "Canvas/Reset");
    // Six entries were stored: three for Alpha, one for Beta, the click record and the quality.
    // Only the last may remain.
    EXPECT_EQ(prefs.size(), 1u) << "results and tool records go";
    EXPECT_EQ(prefs.getInt(game::QualitySetting::kPrefsKey), 4) << "the quality chosen is a setting, not a result";
    world->step(kFrame);
    EXPECT_TRUE(log.contains("OK"));
    EXPECT_EQ(text("Canvas/Percentage"), "0%");
    EXPECT_EQ(text("Canvas/Diamonds"), "0/10");
    for (const char* model : {"Crown 1", "Crown 2", "Crown 3", "Perfect"}) {
        SCOPED_TRACE(model);
        EXPECT_FALSE(shown(std::string("Levels/Alpha/") + model));
    }
}

TEST_F(LevelSelect, PlayLoadsTheChosenLevelsSceneAndComingBackShowsItWhereItWas) {
    press(*world, "Canvas/Right");
    press(*world, "Canvas/Play");  // locked for a second after the arrow
    // The press during the lock must not be remembered either, as the test waits the lock out next
    // and expects Play to need a new press.
    EXPECT_FALSE(loader->loading());
    wait(1);
    press(*world, "Canvas/Play");
    ASSERT_TRUE(stepUntilScene(*world, 2)) << "Beta's scene is scene 2";
    EXPECT_TRUE(find("Level B"));

    // Written while the level's scene is loaded, so the menu opened next has to take it from the
    // prefs.
    world->prefs().setInt("beta_dia", 7);  // what the run stored
    open();
    EXPECT_EQ(MenuSettings::NowLevelId, 1);
    // Checked without waiting for a slide: the returning menu puts its models where the chosen
    // level stands, 1 * -45, instead of starting at level 0.
    EXPECT_FLOAT_EQ(holderX(), -45);
    EXPECT_EQ(text("Canvas/Name"), "Beta");
    EXPECT_EQ(text("Canvas/Diamonds"), "7/10");
    EXPECT_EQ(arrowColor("Canvas/Left"), Rgba::white());
    EXPECT_EQ(find("Camera").get<Camera>()->backgroundColor, Rgba(0.8f, 0.3f, 0.1f, 1));
}

TEST_F(LevelSelect, KeysPressTheArrowsAndPlayAsTheirButtonsWould) {
    world->input().tapKey(Key::LeftArrow);  // the grey arrow: nothing
    wait(1);
    EXPECT_EQ(MenuSettings::NowLevelId, 0);
    world->input().tapKey(Key::RightArrow);
    // Keys are handled when the world steps, unlike press(), so a frame has to pass before the
    // chosen level is read.
    world->step(kFrame);
    EXPECT_EQ(MenuSettings::NowLevelId, 1);
    // Falls in the first frames of the lock. After the full second nothing may be loading, so the
    // key was dropped and not kept for later; the same key pressed again then works.
    world->input().tapKey(Key::Return);  // the play button is locked for a second
    wait(1);
    EXPECT_FALSE(loader->loading());
    EXPECT_EQ(world->scene().buildIndex(), 0);
    world->input().tapKey(Key::Return);
    ASSERT_TRUE(stepUntilScene(*world, 2));
}

TEST_F(LevelSelect, AChosenLevelOutsideTheRecordsStopsTheMenuWithAMissingReference) {
    MenuSettings::NowLevelId = 5;  // no arrow does this; a hand-made state might
    open();
    // The menu is expected to record a failure and not to read past its three records.
    EXPECT_FALSE(world->failureCounts().empty());
    bool named = false;
    // Searches all recorded failures, since the wording around the index is not fixed here; what
    // counts is that one of them names record 5.
    for (auto& [what, n] : world->failureCounts()) named = named || what.find("level record 5") != std::string::npos;
    EXPECT_TRUE(named);
}

}  // namespace
}  // namespace tap::test
