// The settings panels on the fixture menu: the two tabs and their sliding panel, the
// cross-fade of two pages, and the quality button over the engine's six levels.
#include <gtest/gtest.h>

#include "engine/render/Quality.h"
#include "engine/render/Texture.h"
#include "engine/ui/UIButton.h"
#include "engine/ui/UIGraphics.h"
#include "engine/ui/UIGroup.h"
#include "engine/ui/UIRect.h"
#include "game/menu/LevelSelect.h"
#include "game/menu/SettingsPanels.h"
#include "menu/MenuWorld.h"
#include "support/TestWorld.h"

namespace tap::test {
namespace {

using game::QualitySetting;

constexpr float kFrame = 1.f / 60;

// Gives each test a fresh world with the menu already open. When the menu does not open, the fatal
// assertion in SetUp keeps the test body from running, so the unchecked lookups in the tests do
// not start on a missing scene.
struct Settings : ::testing::Test {
    std::unique_ptr<World> world = makeWorld();
    void SetUp() override { ASSERT_TRUE(openFixtureMenu(*world)); }
    SceneObject find(std::string_view path) { return world->scene().find(path); }
    // The half rounds to the nearest whole frame, as a product just under a whole number would
    // otherwise lose one: 0.1 s gives 6.5, cut to 6 frames, and 0.25 s gives 15.5, cut to 15.
    void wait(float seconds) { stepFrames(*world, static_cast<int>(seconds * 60 + 0.5f), kFrame); }
};

/// What the tabs and the panel show.
struct TabState {
    Vec2 tripAt, settingAt, panelAt;
    Vec3 tripScale, settingScale;
    // Plain pointers taken from the picture handles, compared by address: a tab must show the very
    // texture its component names, not one that looks like it.
    const Texture *tripPicture, *settingPicture;
    bool tripButton, settingButton, nowIsTrip, nowIsSetting;
};

// Used for failure messages. The pictures are not printed, so when every printed value is as
// expected, the difference lies in them.
std::ostream& operator<<(std::ostream& os, const TabState& s) {
    return os << "trip at " << s.tripAt << " scale " << s.tripScale << (s.tripButton ? " on" : " off") << ", setting at "
              << s.settingAt << " scale " << s.settingScale << (s.settingButton ? " on" : " off") << ", panel at "
              << s.panelAt << ", NowIsTrip " << s.nowIsTrip << ", NowIsSetting " << s.nowIsSetting;
}

// Positions and scales are compared exactly, without a tolerance, so an animation has to end on
// its target and not merely near it. A new field of TabState must be added here too, or the tests
// will not notice it.
bool same(const TabState& a, const TabState& b) {
    return a.tripAt == b.tripAt && a.settingAt == b.settingAt && a.panelAt == b.panelAt && a.tripScale == b.tripScale &&
           a.settingScale == b.settingScale && a.tripPicture == b.tripPicture && a.settingPicture == b.settingPicture &&
           a.tripButton == b.tripButton && a.settingButton == b.settingButton && a.nowIsTrip == b.nowIsTrip &&
           a.nowIsSetting == b.nowIsSetting;
}

struct Tabs : Settings {
    // Reads the state from the live components. The values are given by position, so their order
    // must follow the fields of TabState, as in selected().
    TabState now() {
        SceneObject trip = find("Canvas/Trip"), setting = find("Canvas/Setting");
        auto& panel = *find("Canvas/Panel").get<game::LowerSetting>();
        return {trip.get<UIRect>()->anchorPosition,
                setting.get<UIRect>()->anchorPosition,
                panel.object().get<UIRect>()->anchorPosition,
                trip.localScale(),
                setting.localScale(),
                trip.get<UIImage>()->picture.get(),
                setting.get<UIImage>()->picture.get(),
                trip.get<UIButton>()->interactable,
                setting.get<UIButton>()->interactable,
                panel.NowIsTrip,
                panel.NowIsSetting};
    }
    // Builds the expected state from the targets stored in the components themselves, so the tests
    // hold whatever numbers the fixture uses. The tabs are opposites: for trip, Trip takes its On
    // values and Setting its Off values, and the button of the selected tab is the one switched
    // off, hence !trip before trip.
    TabState selected(bool trip) {
        auto& t = *find("Canvas/Trip").get<game::Trip>();
        auto& s = *find("Canvas/Setting").get<game::Setting>();
        auto& panel = *find("Canvas/Panel").get<game::LowerSetting>();
        return {trip ? t.OnRect : t.OffRect,
                trip ? s.OffRect : s.OnRect,
                trip ? panel.To_Trip_Rect : panel.To_Setting_Rect,
                trip ? t.OnScale : t.OffScale,
                trip ? s.OffScale : s.OnScale,
                (trip ? t.OnSprite : t.OffSprite).get(),
                (trip ? s.OffSprite : s.OnSprite).get(),
                !trip,
                trip,
                trip,
                !trip};
    }
};

TEST_F(Tabs, TripStartsSelectedAndSettingThenTripComesBackToTheTripState) {
    EXPECT_FALSE(find("Canvas/Trip").get<UIButton>()->interactable) << "the selected tab cannot be pressed";
    EXPECT_TRUE(find("Canvas/Setting").get<UIButton>()->interactable);

    press(*world, "Canvas/Setting");
    // Fifteen frames on top of the two that the press takes. The animations must be over by then,
    // since same() accepts no remainder.
    wait(0.25f);
    EXPECT_TRUE(same(now(), selected(false))) << now();

    press(*world, "Canvas/Trip");
    wait(0.25f);
    EXPECT_TRUE(same(now(), selected(true))) << now();

    // The level select switches both tab buttons on after an arrow; the selected tab
    // pressed again plays its animation to the same targets.
    press(*world, "Canvas/Right");
    wait(1);
    // Has to hold before the next press: while the tab's button is still off, the press would not
    // reach it and the check after it would pass without a second animation.
    ASSERT_TRUE(find("Canvas/Trip").get<UIButton>()->interactable);
    press(*world, "Canvas/Trip");
    wait(0.25f);
    EXPECT_TRUE(same(now(), selected(true))) << now();
}

// Writes the flags directly instead of pressing a tab, so a change of picture can only come from
// the per-frame update. With both flags set, one frame shows Trip's On picture and also clears
// NowIsSetting.
TEST_F(Tabs, ThePicturesFollowThePanelsFlagsEveryFrameAndTripWinsWhenBothAreSet) {
    auto& panel = *find("Canvas/Panel").get<game::LowerSetting>();
    auto& trip = *find("Canvas/Trip").get<game::Trip>();
    panel.NowIsTrip = false;
    panel.NowIsSetting = true;
    world->step(kFrame);
    EXPECT_EQ(find("Canvas/Trip").get<UIImage>()->picture, trip.OffSprite);
    panel.NowIsTrip = true;
    world->step(kFrame);
    EXPECT_EQ(find("Canvas/Trip").get<UIImage>()->picture, trip.OnSprite);
    EXPECT_FALSE(panel.NowIsSetting);
}

TEST_F(Settings, CanvasAlphaFadesBetweenTwoPagesAndSwitchesOffTheOneFadedOut) {
    auto& fade = *find("Pages").get<game::CanvasAlpha>();
    SceneObject settings = find("Canvas/Settings Page"), other = find("Canvas/Other Page");
    // The page to be shown is switched on within the call, before any frame runs. The other one
    // stays active while it fades, still on after 6 frames and off after 12.
    fade.to_setting();
    EXPECT_TRUE(settings.activeSelf());
    wait(0.1f);
    EXPECT_TRUE(other.activeSelf());
    wait(0.1f);
    EXPECT_FALSE(other.activeSelf());
    EXPECT_FLOAT_EQ(settings.get<UIGroup>()->opacity, 1);
    EXPECT_FLOAT_EQ(other.get<UIGroup>()->opacity, 0);

    fade.to_ms();
    EXPECT_TRUE(other.activeSelf());
    wait(0.2f);
    EXPECT_FALSE(settings.activeSelf());
    EXPECT_FLOAT_EQ(other.get<UIGroup>()->opacity, 1);
}

// Two fades overlap here. The first starts at frame 0 and would end at frame 12, the second starts
// at frame 6 and ends at frame 18. The other page is checked at frame 12, where the end of the
// first fade would switch it off if it were still in force.
TEST_F(Settings, AFadeBackWithinItsTimeKeepsThePageItFadesTo) {
    auto& fade = *find("Pages").get<game::CanvasAlpha>();
    SceneObject settings = find("Canvas/Settings Page"), other = find("Canvas/Other Page");
    fade.to_setting();
    wait(0.1f);
    fade.to_ms();
    // 0.2 s after the first fade: the page now faded in is not switched off by it.
    wait(0.1f);
    EXPECT_TRUE(other.activeSelf());
    // 0.2 s after the second: the settings page is off, the other one shows whole.
    wait(0.1f);
    EXPECT_FALSE(settings.activeSelf());
    EXPECT_TRUE(other.activeSelf());
    EXPECT_FLOAT_EQ(other.get<UIGroup>()->opacity, 1);
}

// The empty SetUp replaces the one that opens the menu, so a test has to call openFixtureMenu
// itself before using shown() or button(), which both look the object up in the loaded scene.
struct QualityButton : Settings {
    void SetUp() override {}  // each test sets the engine's level before the menu opens
    Quality& quality() { return world->service<Quality>(); }
    std::string shown() { return find("Canvas/Quality").get<UIText>()->text; }
    QualitySetting& button() { return *find("Canvas/Quality").get<QualitySetting>(); }
};

TEST_F(QualityButton, FromTheHighestLevelOnePressGoesToTheLowestAndTheChoiceIsKept) {
    quality().setLevel(5);
    ASSERT_TRUE(openFixtureMenu(*world));
    // The button's id runs one above the engine's level, so level 5 gives 6.
    EXPECT_EQ(button().id, 6);
    EXPECT_EQ(shown(), "画质：极致");
    EXPECT_FALSE(world->prefs().hasKey(QualitySetting::kPrefsKey)) << "showing the level is no choice";

    press(*world, "Canvas/Quality");
    EXPECT_EQ(quality().level(), 5) << "the press's frame applies level 5 once more";
    // The new level arrives one frame after the press has ended, wrapping from 5 to 0.
    world->step(kFrame);
    EXPECT_EQ(quality().level(), 0);
    EXPECT_EQ(shown(), "画质：极低");
    EXPECT_EQ(world->prefs().getInt(QualitySetting::kPrefsKey), 0);
}

TEST_F(QualityButton, PressesStepThroughTheSixLevelsWithTheirNames) {
    quality().setLevel(0);
    ASSERT_TRUE(openFixtureMenu(*world));
    const char* names[] = {"极低", "低", "中", "高", "极高", "极致", "极低"};
    // Round 0 checks the starting state without a press, and rounds 1 to 6 press once each. In
    // round 6 the level is 6 % 6 = 0, which is why the list of names ends with the first one
    // again. The stored choice is checked only after a press, because showing a level stores
    // nothing.
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        if (i > 0) {
            press(*world, "Canvas/Quality");
            world->step(kFrame);
        }
        EXPECT_EQ(quality().level(), i % 6);
        EXPECT_EQ(shown(), std::string("画质：") + names[i]);
        if (i > 0) {
            EXPECT_EQ(world->prefs().getInt(QualitySetting::kPrefsKey), i % 6);
        }
    }
}

TEST(QualityChoice, TheLevelKeptInThePrefsIsTakenUpAtTheStart) {
    struct Case {
        const char* name;
        int stored;  // -1: nothing stored
        int level;
    };
    // The level is 3 before the choice is restored, so each outcome can be told apart: with
    // nothing stored it stays 3, a stored 2 replaces it, and a stored 9 ends at the highest level,
    // 5.
    for (const Case& c : {Case{"nothing stored", -1, 3}, Case{"a level", 2, 2}, Case{"out of range", 9, 5}}) {
        SCOPED_TRACE(c.name);
        auto world = makeWorld();
        world->service<Quality>().setLevel(3);
        if (c.stored >= 0) world->prefs().setInt(QualitySetting::kPrefsKey, c.stored);
        QualitySetting::restoreChoice(*world);
        EXPECT_EQ(world->service<Quality>().level(), c.level);
    }
}

}  // namespace
}  // namespace tap::test
