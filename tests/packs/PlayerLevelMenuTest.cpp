// The player's levels in the bundled menu: after the bundled ones, a good one that
// plays and wins with its results shown there afterwards, a broken one greyed with its
// problem, a level folder that appears while the menu is up, and a delete that asks.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <fstream>

#include "engine/app/SceneList.h"
#include "engine/io/Project.h"
#include "engine/ui/UIButton.h"
#include "engine/ui/UIGraphics.h"
#include "game/line/MainLine.h"
#include "game/menu/LevelSelect.h"
#include "game/menu/PlayerLevelShelf.h"
#include "level/LevelFiles.h"
#include "menu/MenuWorld.h"
#include "packs/PackFixtures.h"
#include "studio/HeadlessRun.h"
#include "support/TestWorld.h"

namespace tap::test {
namespace {

namespace fs = std::filesystem;
using game::MenuSettings;

// Each test gets its own scratch folder and world, so levels made or deleted in one test don't
// reach the next. Members are destroyed in reverse order, so the world goes before the folder it
// reads from, and TearDown runs before either.
struct PlayerLevelMenu : ::testing::Test {
    ScratchFolder data;
    std::unique_ptr<World> world = makeWorld();

    // The data folder variable and both level folders are in place before the menu opens, so the
    // tests start with the player's levels already listed.
    void SetUp() override {
        ::setenv("TAPLINE_DATA_DIR", data.path.c_str(), 1);
        // These are statics and outlive the world: a test that ended on a later level would
        // otherwise pass its choice on, and choose(), which only steps forward, would press
        // nothing.
        MenuSettings::NowLevelId = 0;
        MenuSettings::NowLevelModelX = 0;
        // "a-broken" sorts before "good": the first of the player's levels is the broken one.
        fs::create_directories(data / "levels/a-broken");
        std::ofstream(data / "levels/a-broken/level.json") << R"({"objects": [{"id": "x", "instance": "missing.json"}]})";
        makeLevelFolder(data / "levels/good");
        auto project = readProject(kContent / "project.json");
        // A fatal failure here ends SetUp, and gtest then skips the test body, so no test runs
        // against a menu that was never opened.
        ASSERT_TRUE(project.project);
        world->service<tap::SceneList>().setProject(*project.project);
        openMenu();
    }
    void TearDown() override { ::unsetenv("TAPLINE_DATA_DIR"); }

    void openMenu() {
        world->service<tap::SceneList>().load(0);
        stepFrames(*world, 2);
    }
    // Looked up afresh at each call, because playing a level replaces the menu scene and a kept
    // reference would dangle. Call it only while the menu scene is loaded.
    game::PlayerLevelShelf& shelf() { return *world->findFirst<game::PlayerLevelShelf>(); }
    MenuSettings& menu() { return *world->findFirst<MenuSettings>(); }
    std::string text(std::string_view path) { return world->scene().find(path).get<UIText>()->text; }
    SceneObject find(std::string_view path) { return world->scene().find(path); }
    // Goes forward only: an index at or below the current one presses nothing. The loop ends when
    // the menu reaches the index, so it must be that of a listed level.
    void choose(int index) {
        while (MenuSettings::NowLevelId < index) {
            press(*world, "Canvas/Pages/Levels Page/Next Level");
            stepFrames(*world, 70);  // the controls rest a second after a step
        }
    }
};

TEST_F(PlayerLevelMenu, ShowsTheGoodOneToPlayAndTheBrokenOneWithItsProblem) {
    int first = shelf().firstIndex();
    // If firstIndex() were 3, the broken level would be entry 3, the good one entry 4, and the
    // size 5.
    ASSERT_EQ(menu().LevelInfos.size(), static_cast<size_t>(first + 2)) << "both of the player's levels, after the bundled";

    choose(first);
    EXPECT_EQ(text("Canvas/Pages/Levels Page/Level Name"), "a-broken");
    SceneObject problem = find("Canvas/Pages/Levels Page/Level Problem");
    EXPECT_TRUE(problem.activeInScene());
    EXPECT_NE(problem.get<UIText>()->text.find("missing scene file 'missing.json'"), std::string::npos)
        << problem.get<UIText>()->text;
    EXPECT_FALSE(find("Canvas/Pages/Levels Page/Play").get<UIButton>()->interactable);
    press(*world, "Canvas/Pages/Levels Page/Play");
    // Gives a start that was wrongly accepted time to change the scene before the index is
    // checked.
    stepFrames(*world, 10);
    EXPECT_EQ(world->scene().buildIndex(), 0) << "a broken level does not start";

    choose(first + 1);
    EXPECT_EQ(text("Canvas/Pages/Levels Page/Level Name"), "good");
    EXPECT_FALSE(problem.activeInScene());
    EXPECT_EQ(text("Canvas/Pages/Levels Page/Best Percentage"), "0%");
    EXPECT_TRUE(menu().LevelInfos.back()->ThisLevelSound) << "its music as the preview";
    press(*world, "Canvas/Pages/Levels Page/Play");
    // Read before stepping on, while the menu that holds it is still the loaded scene.
    int number = menu().SceneId;
    ASSERT_TRUE(stepUntilScene(*world, number)) << "the player's level is scene " << number;
    auto line = world->findFirst<game::MainLine>();
    ASSERT_TRUE(line);

    std::string error;
    auto taps = game::TapList::read(data / "levels/good/taps.txt", &error);
    ASSERT_TRUE(taps) << error;
    game::HeadlessRunOptions run;
    // Bounds the run, so taps that fail to finish the level end in a failed check.
    run.maxSeconds = 120;
    game::RunSummary s = game::playHeadless(*world, *taps, run);
    ASSERT_TRUE(s.won()) << s.text();
    stepFrames(*world, 30);
    press(*world, line->OverTab.findChild("Menu Button"));
    ASSERT_TRUE(stepUntilScene(*world, 0));
    EXPECT_EQ(MenuSettings::NowLevelId, first + 1);
    EXPECT_EQ(text("Canvas/Pages/Levels Page/Best Percentage"), "100%");
    EXPECT_EQ(text("Canvas/Pages/Levels Page/Best Diamonds"), std::to_string(s.diamonds) + "/10");
    // The bundled first level keeps its own results.
    EXPECT_EQ(world->prefs().getInt("first_level_per"), 0);
}

TEST_F(PlayerLevelMenu, ALevelFolderAddedWhileTheMenuIsUpShowsWithinASecond) {
    // Counted before the folder is made; the menu isn't reopened, so the extra entry can only come
    // from the running shelf.
    size_t before = menu().LevelInfos.size();
    makeLevelFolder(data / "levels/newer");
    stepFrames(*world, 75);
    EXPECT_EQ(menu().LevelInfos.size(), before + 1);
    EXPECT_EQ(shelf().levels().back().id, "newer");
}

TEST_F(PlayerLevelMenu, DeletingALevelAsksFirst) {
    int first = shelf().firstIndex();
    // SetUp left the choice at 0, a bundled level.
    EXPECT_FALSE(find("Canvas/Pages/Levels Page/Delete Level").activeInScene()) << "a bundled level cannot be deleted";
    choose(first + 1);
    SceneObject ask = find("Canvas/Pages/Levels Page/Delete Level");
    ASSERT_TRUE(ask.activeInScene());
    press(*world, ask);
    SceneObject question = find("Canvas/Pages/Levels Page/Confirm Delete");
    ASSERT_TRUE(question.activeInScene());
    EXPECT_NE(question.findChild("Question").get<UIText>()->text.find("good"), std::string::npos);

    press(*world, question.findChild("Keep"));
    EXPECT_FALSE(question.activeInScene());
    EXPECT_TRUE(fs::exists(data / "levels/good"));

    // Keep closed the question, so it has to be asked again before Delete can be pressed.
    press(*world, ask);
    press(*world, find("Canvas/Pages/Levels Page/Confirm Delete/Delete"));
    stepFrames(*world, 2);
    EXPECT_FALSE(fs::exists(data / "levels/good"));
    EXPECT_TRUE(fs::exists(data / "levels/a-broken"));
    // Only the broken level is left of the player's two: with firstIndex() 3, five entries become
    // four, and the last valid index is 3, where the choice must land.
    EXPECT_EQ(menu().LevelInfos.size(), static_cast<size_t>(first + 1));
    EXPECT_EQ(MenuSettings::NowLevelId, first) << "the menu shows the level before the one deleted";
}

}  // namespace
}  // namespace tap::test
