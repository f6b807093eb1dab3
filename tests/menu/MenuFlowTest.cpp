// The bundled menu: each of its records names a level whose line stores the results
// under the keys the record reads, and a player's way from the menu into each level in
// turn, through a won run and back, shows the best the run just stored.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/app/SceneList.h"
#include "engine/io/Project.h"
#include "engine/io/SceneFile.h"
#include "engine/render/Quality.h"
#include "engine/ui/UIGraphics.h"
#include "game/line/MainLine.h"
#include "game/menu/LevelSelect.h"
#include "level/LevelFiles.h"
#include "menu/MenuWorld.h"
#include "support/TestWorld.h"

namespace tap::test {
namespace {

using game::MenuSettings;
namespace fs = std::filesystem;

// Reads the bundled project file and holds the menu and the levels it lists against each other.
// The first test loads each scene by hand into a world of its own and compares the keys on both
// sides; the last lets one world's SceneList swap menu and levels, so that the prefs a run writes
// are still there when the menu returns. The tests share this helper, which reports an unreadable
// project and then returns an empty one, leaving the caller's own asserts to stop the test.
// MenuSettings::NowLevelId is static and so outlives the menu scene it belongs to.
Project bundledProject() {
    auto r = readProject(kContent / "project.json");
    EXPECT_TRUE(r.project) << problemsText(r.problems);
    return r.project ? *r.project : Project{};
}

TEST(BundledMenu, IsSceneZeroAndEachRecordReadsTheKeysItsLevelsLineWrites) {
    Project project = bundledProject();
    // The menu and at least one level; with the menu alone the comparison would have nothing to
    // look at.
    ASSERT_GT(project.sceneCount(), 1);
    EXPECT_EQ(project.scenePath(0), kContent / "menu/menu.json");

    auto world = makeWorld();
    SceneReadOptions o;
    o.projectFolder = kContent;
    auto menu = loadSceneFile(*world, project.scenePath(0), o);
    ASSERT_TRUE(menu.ok()) << problemsText(menu.problems);
    world->setScene(std::move(menu.scene));
    auto& settings = *world->findFirst<MenuSettings>();
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(settings.LevelInfos.empty());
    for (auto& ref : settings.LevelInfos) {
        game::LevelMassage& record = *ref;
        SCOPED_TRACE(record.LevelNames);
        // Every level gets a separate world, because setting its scene in the menu's world would
        // replace the menu whose records the loop is still reading.
        auto levelWorld = makeWorld();
        // The options are reused from the menu's load, so the project folder carries over and only
        // the build index changes with each record.
        o.buildIndex = record.SceneId;
        auto level = loadSceneFile(*levelWorld, project.scenePath(record.SceneId), o);
        ASSERT_TRUE(level.ok()) << "scene " << record.SceneId << ": " << problemsText(level.problems);
        levelWorld->setScene(std::move(level.scene));
        // A record pointing at a scene without a MainLine, the menu itself for instance, is caught
        // here before its keys are read.
        auto line = levelWorld->findFirst<game::MainLine>();
        ASSERT_TRUE(line) << "scene " << record.SceneId << " is no level";
        // The keys are compared as they stand. If one differed, the run would store its result
        // under one name and the menu would look under another, showing no best although the level
        // was won.
        EXPECT_EQ(record.ThisLevelPerGeter, line->PerSet);
        EXPECT_EQ(record.ThisLevelDiamondGeter, line->DiaSet);
        EXPECT_EQ(record.ThisLevelCrownGeter, line->CroSet);
        EXPECT_TRUE(record.ThisLevelSound) << "a preview";
        for (SceneObject model : {record.ThisLevelCrownModel1, record.ThisLevelCrownModel2, record.ThisLevelCrownModel3,
                                  record.ThisLevelPerfactCrownHolder})
            EXPECT_TRUE(model);
    }
}

TEST(BundledMenu, TheQualityButtonNamesEachLevelInBothLanguages) {
    auto world = makeWorld();
    // Starting from level 0 makes the loop counter the expected level: i presses lead to level i.
    world->service<Quality>().setLevel(0);
    SceneReadOptions o;
    o.projectFolder = kContent;
    auto menu = loadSceneFile(*world, kContent / "menu/menu.json", o);
    ASSERT_TRUE(menu.ok()) << problemsText(menu.problems);
    world->setScene(std::move(menu.scene));
    stepFrames(*world, 2);
    press(*world, "Canvas/Settings Tab");
    // Lets the settings page slide in before its button is pressed.
    stepFrames(*world, 30);
    const char* names[] = {"极低 · Very low", "低 · Low", "中 · Medium", "高 · High", "极高 · Very high", "极致 · Ultra"};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        // The first pass presses nothing and checks the label as the page opened; the five others
        // press once each, which takes the level from 0 to 5.
        if (i > 0) {
            press(*world, "Canvas/Pages/Settings Page/Quality");
            // One frame, so that the label can follow the new level before it is read.
            world->step(1.f / 60);
        }
        EXPECT_EQ(world->service<Quality>().level(), i);
        EXPECT_EQ(world->scene().find("Canvas/Pages/Settings Page/Quality/Label").get<UIText>()->text,
                  std::string("画质：") + names[i]);
    }
}

TEST(BundledMenu, ItsLevelsComeInOrderOfDifficultyAndEachWonShowsItsPerfectResultBackInTheMenu) {
    auto world = makeWorld();
    auto& loader = world->service<tap::SceneList>();
    Project project = bundledProject();
    // The project has to be set first, since load(0) names a scene only by its place in the
    // project's list.
    loader.setProject(project);
    loader.load(0);
    // The loader does not swap scenes on the spot, so two frames are stepped and the build index
    // is then checked.
    world->step(1.f / 60);
    world->step(1.f / 60);
    ASSERT_EQ(world->scene().buildIndex(), 0);
    // Looks the path up afresh on each call, because the menu is replaced several times during
    // this test and a kept object would belong to a scene that is gone.
    auto text = [&](std::string_view path) { return world->scene().find(path).get<UIText>()->text; };
    EXPECT_EQ(text("Canvas/Pages/Levels Page/Best Percentage"), "0%");

    const size_t levels = world->findFirst<MenuSettings>()->LevelInfos.size();
    // Scene 0 is the menu, so n levels mean n + 1 scenes. A level added to the project but not to
    // the menu fails here.
    ASSERT_EQ(levels + 1, static_cast<size_t>(project.sceneCount())) << "every level of the project is in the menu";
    int lastDifficulty = 0;
    for (size_t i = 0; i < levels; ++i) {
        // Copied: the record goes with the menu when the level replaces it.
        const game::LevelMassage& shown = *world->findFirst<MenuSettings>()->LevelInfos[i];
        const std::string name = shown.LevelNames;
        const int sceneId = shown.SceneId, difficulty = shown.Difficulty;
        SCOPED_TRACE(name);
        EXPECT_EQ(sceneId, static_cast<int>(i) + 1) << "the levels are the project's scenes in order";
        // Equal neighbours are allowed and a drop is not: after a level of difficulty 3 the next
        // may be 3 or more. The 1 sets the lowest value permitted for the first level.
        EXPECT_GE(difficulty, std::max(1, lastDifficulty)) << "in order of difficulty";
        lastDifficulty = difficulty;
        // The press on Play below acts on the level now chosen, so the menu has to stand at record
        // i before anything else is checked.
        ASSERT_EQ(MenuSettings::NowLevelId, static_cast<int>(i));
        EXPECT_EQ(text("Canvas/Pages/Levels Page/Difficulty"), MenuSettings::difficultyText(difficulty));

        press(*world, "Canvas/Pages/Levels Page/Play");
        ASSERT_TRUE(stepUntilScene(*world, sceneId));
        // Found again for every level, as it belongs to the scene just loaded. It is used only
        // until the menu button is pressed.
        auto line = world->findFirst<game::MainLine>();
        ASSERT_TRUE(line);
        // Each level's taps lie beside its scene file, so a new level in the project needs a
        // taps.txt that wins with every diamond and crown.
        const fs::path folder = project.scenePath(sceneId).parent_path();
        std::string error;
        auto taps = game::TapList::read(folder / "taps.txt", &error);
        ASSERT_TRUE(taps) << error;
        game::HeadlessRunOptions run;
        // Caps the run, so that a level which neither ends nor kills the line fails instead of
        // stepping on without end.
        run.maxSeconds = 180;
        game::RunSummary s = game::playHeadless(*world, *taps, run);
        ASSERT_TRUE(s.won()) << s.text();
        EXPECT_EQ(s.hookFailures, 0u);
        // Half a second's worth of frames at 60 a second for the result screen to come up before
        // its button is looked for.
        stepFrames(*world, 30);
        SceneObject result = line->OverTab;
        ASSERT_TRUE(result.activeInScene()) << "the result screen";

        press(*world, result.findChild("Menu Button"));
        ASSERT_TRUE(stepUntilScene(*world, 0)) << "its menu button goes back to scene 0";
        // The static id has survived two scene changes, from the menu to the level and back.
        EXPECT_EQ(MenuSettings::NowLevelId, static_cast<int>(i)) << "the menu shows the level just played";
        EXPECT_EQ(text("Canvas/Pages/Levels Page/Best Percentage"), "100%");
        EXPECT_EQ(text("Canvas/Pages/Levels Page/Best Diamonds"), "10/10");
        SceneObject models = world->scene().find("Level Models");
        SceneObject level = world->findFirst<MenuSettings>()->LevelInfos[i].object();
        ASSERT_TRUE(models && level);
        EXPECT_TRUE(level.findChild("Perfect Crown").activeSelf()) << "a perfect run shows the perfect crown alone";
        for (const char* crown : {"Crown 1", "Crown 2", "Crown 3"})
            EXPECT_FALSE(level.findChild(crown).activeSelf()) << crown;
        // There is no next level after the last one, so the arrow is left alone on the final pass.
        if (i + 1 < levels) {
            press(*world, "Canvas/Pages/Levels Page/Next Level");
            stepFrames(*world, 90);  // the slide, and the second the arrows stay locked
        }
    }
    // Covers the whole journey, menus and levels alike, since it was all stepped in this one
    // world.
    EXPECT_TRUE(world->failureCounts().empty());
}

}  // namespace
}  // namespace tap::test
