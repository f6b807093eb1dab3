// The small controls: the pulsing loading block, the scene loader button, quit, the
// link button, the mirrored label, the loading screen and the keys of buttons.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "engine/app/SceneList.h"
#include "engine/app/UrlOpener.h"
#include "engine/tween/Tweens.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UIGraphics.h"
#include "engine/ui/UIRect.h"
#include "game/menu/SmallControls.h"
#include "menu/MenuWorld.h"
#include "support/TestWorld.h"

namespace tap::test {

/// Reads the prefs file from the disk when the program quits.
class QuitWatch : public Behaviour {
    TAP_COMPONENT(QuitWatch)
public:
    std::filesystem::path file;
    int32_t onDisk = -1;
    // Opens the file with a Prefs of its own, not the world's, so a value held only in memory does
    // not count. onDisk stays -1 if this never runs.
    void onQuit() override { onDisk = Prefs(file).getInt("first_level_per"); }
};

namespace {

constexpr float kFrame = 1.f / 60;
const Rgba kRed{1, 0, 0, 1}, kBlue{0, 0, 1, 1}, kGreen{0, 1, 0, 1};

struct Pulse {
    std::unique_ptr<World> world = makeWorld();
    SceneObject block;
    // The image gets its starting colour and the block its colours and duration before any frame
    // is stepped, so the first frame already sees the values of the test.
    Pulse(Rgba start, Rgba c1, Rgba c2) {
        SceneObject canvas = world->create("Canvas");
        canvas.add<Canvas>();
        block = world->create("Block", canvas);
        block.add<UIRect>();
        block.add<UIImage>().color = start;
        auto& b = block.add<game::LoadingBlock>();
        b.Color1 = c1;
        b.Color2 = c2;
        b.Times = 0.5f;
    }
    Rgba color() const { return block.get<UIImage>()->color; }
    // Adding 0.5 rounds to the nearest whole frame, so a product just under a whole number does
    // not lose one: 0.5 s is 30 frames, 0.25 s is 15.
    void wait(float seconds) { stepFrames(*world, static_cast<int>(seconds * 60 + 0.5f), kFrame); }
};

TEST(LoadingBlock, FadesToTheFirstColourThenTheSecondAndBack) {
    // With Times at 0.5 each fade takes 30 frames: red at frame 30, more than half blue at 45,
    // blue at 60, and more than half red again at 75.
    Pulse p(Rgba::white(), kRed, kBlue);
    p.wait(0.5f);
    EXPECT_EQ(p.color(), kRed);
    p.wait(0.25f);
    EXPECT_GT(p.color().b, 0.5f) << "on its way to the second colour";
    p.wait(0.25f);
    EXPECT_EQ(p.color(), kBlue);
    p.wait(0.25f);
    EXPECT_GT(p.color().r, 0.5f) << "and back";
}

TEST(LoadingBlock, AnImageAlreadyShowingTheFirstColourStartsTheSecondFadeInTheFirstFrame) {
    Pulse p(kRed, kRed, kBlue);
    p.world->step(kFrame);
    EXPECT_GT(p.color().b, 0.f);
    EXPECT_LT(p.color().r, 1.f);
}

TEST(LoadingBlock, TwoEqualColoursKeepTheColourWhileBothFadesRestartEveryFrame) {
    // The first half second takes white to green; from then on each frame must show exactly green.
    // Two new fades a frame, living 30 frames each, make about 60 at once, so the limit of 70
    // leaves a little room while a pile-up over 120 frames would pass it.
    Pulse p(Rgba::white(), kGreen, kGreen);
    p.wait(0.5f);
    for (int i = 0; i < 120; ++i) {
        p.world->step(kFrame);
        ASSERT_EQ(p.color(), kGreen) << "frame " << i;
    }
    // Two fades a frame, each half a second long: they end as fast as they come.
    EXPECT_LE(p.world->service<Tweens>().runningTweens(), 70u);
}

struct Controls : ::testing::Test {
    std::unique_ptr<World> world = makeWorld();
    // Declared after world because members are initialised in that order and this reference comes
    // from it.
    tap::SceneList& loader = world->service<tap::SceneList>();
    void SetUp() override { ASSERT_TRUE(openFixtureMenu(*world)); }
    SceneObject find(std::string_view path) { return world->scene().find(path); }
};

TEST_F(Controls, TheSceneLoaderButtonLoadsItsSceneInTheBackgroundOrReloadsTheOneLoadedNow) {
    auto& button = find("Menu").add<game::SceneLoader>();
    button.LoadSceneID = 3;
    button.Self = true;  // LoadSceneID is not used
    // The scene number is 0 before and after a reload, so it proves nothing by itself. This extra
    // object is not in the scene's file and disappears only if the scene was really loaded again.
    world->create("Left Behind");
    button.Click();
    world->step(kFrame);
    world->step(kFrame);
    EXPECT_EQ(world->scene().buildIndex(), 0);
    EXPECT_FALSE(find("Left Behind")) << "the menu was loaded again";

    // The reload replaced the menu's objects, so the button is added to the new "Menu"; the
    // earlier reference belongs to the old one. Self is left unset here, which makes LoadSceneID
    // count.
    auto& again = find("Menu").add<game::SceneLoader>();
    again.LoadSceneID = 3;
    again.Click();
    EXPECT_TRUE(loader.loading());
    ASSERT_TRUE(stepUntilScene(*world, 3));
    EXPECT_TRUE(find("Level C"));
}

TEST_F(Controls, TheLoadingScreenShowsWhileASceneLoadsInTheBackground) {
    EXPECT_FALSE(find("Canvas/Loading").activeSelf());
    loader.loadInBackground(1);
    world->step(kFrame);  // the load swaps in at the end of a later frame
    EXPECT_TRUE(find("Canvas/Loading").activeSelf());
    ASSERT_TRUE(stepUntilScene(*world, 1));
}

TEST_F(Controls, AKeyPressesItsButtonOnlyWhileTheButtonIsOnTheScreen) {
    auto rect = find("Canvas/Play").get<UIRect>();
    Vec2 home = rect->anchorPosition;
    // Only x changes, far enough to leave the screen. The key and the button are the same in both
    // halves, so the position alone decides whether a load starts.
    rect->anchorPosition = {3000, home.y};  // a page slid away
    world->input().tapKey(Key::Return);
    world->step(kFrame);
    EXPECT_FALSE(loader.loading());
    rect->anchorPosition = home;
    world->input().tapKey(Key::Return);
    world->step(kFrame);
    EXPECT_TRUE(loader.loading());
    ASSERT_TRUE(stepUntilScene(*world, 1));
}

TEST_F(Controls, ALabelMirrorsAnotherEveryFrame) {
    SceneObject shadow = find("Canvas/Name Shadow");
    EXPECT_EQ(shadow.get<UIText>()->text, "Alpha");
    auto& source = world->create("Source").add<UIText>();
    source.text = "one";
    // Holds a pointer to the source's text component, so the source has to live as long as the
    // label follows it. Changing the text twice shows that copying goes on and did not happen just
    // once.
    shadow.get<game::ToText>()->follow = &source;
    world->step(kFrame);
    EXPECT_EQ(shadow.get<UIText>()->text, "one");
    source.text = "two";
    world->step(kFrame);
    EXPECT_EQ(shadow.get<UIText>()->text, "two");
}

TEST(Quit, SavesThePrefsBeforeTheProgramEnds) {
    auto dir = uniqueTempDir("tapline-quit");
    WorldOptions o;
    o.prefsFile = dir / "prefs.json";
    auto world = makeWorld(o);
    SceneObject button = world->create("Quit");
    auto& quit = button.add<game::Quit>();
    auto& watch = button.add<QuitWatch>();
    watch.file = o.prefsFile;
    world->step(kFrame);
    // Set after the frame and not saved here, so 42 can reach the file only through the click.
    world->prefs().setInt("first_level_per", 42);  // a best stored without a save of its own
    LogCapture log;
    // No frame is stepped after this, so the save, the quit request and the onQuit that reads the
    // file all have to happen inside the click, in an order that puts the save before onQuit.
    quit.click();
    EXPECT_TRUE(world->quitRequested());
    EXPECT_EQ(watch.onDisk, 42) << "on the disk when the program was told to end";
    EXPECT_TRUE(log.contains("Quit The Game!"));
}

TEST(OpenUrl, TheButtonHandsOnlyWebAddressesToTheSystem) {
    auto dir = uniqueTempDir("tapline-openurl");
    auto opener = dir / "opener";
    // A small shell script takes the place of the system's opener and writes its first argument to
    // "opened", so the test can read which address was handed over and no browser starts.
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$1\" > \"" << (dir / "opened").string() << "\"\n";
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    auto world = makeWorld();
    world->service<UrlOpener>().setProgram(opener.string());
    auto& link = world->create("Link").add<game::openurl>();
    EXPECT_EQ(link.url, "");

    LogCapture log;
    // Each of these, the empty address included, must log one refusal, which makes the count of 3
    // below.
    for (const char* refused : {"", "javascript:alert(1)", "file:///etc/passwd"}) {
        link.url = refused;
        link.click();
    }
    EXPECT_EQ(log.count("refused"), 3);
    link.url = "https://example.org/help";
    link.click();
    std::string opened;
    // The script runs on its own, so its file may be absent or still empty at first; both leave
    // the string empty and the loop tries again, for up to 500 waits of 10 ms, about 5 s.
    for (int i = 0; i < 500 && opened.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(dir / "opened");
        std::getline(in, opened);
    }
    EXPECT_EQ(opened, "https://example.org/help");
}

}  // namespace
}  // namespace tap::test

TAP_REGISTER(tap::test::QuitWatch, tap::Behaviour) {}
