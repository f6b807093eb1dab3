// The bundled menu: each of its records names a level whose line stores the results
// under the keys the record reads, and a player's way from the menu into the first
// level, through a won run and back shows the best the run just stored.
#include <gtest/gtest.h>

#include "engine/app/SceneLoader.h"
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

Project bundledProject() {
    auto r = readProject(kContent / "project.json");
    EXPECT_TRUE(r.project) << problemsText(r.problems);
    return r.project ? *r.project : Project{};
}

TEST(BundledMenu, IsSceneZeroAndEachRecordReadsTheKeysItsLevelsLineWrites) {
    Project project = bundledProject();
    ASSERT_GT(project.sceneCount(), 1);
    EXPECT_EQ(project.scenePath(0), kContent / "menu/menu.json");

    auto world = makeWorld();
    SceneReadOptions o;
    o.projectFolder = kContent;
    auto menu = loadSceneFile(*world, project.scenePath(0), o);
    ASSERT_TRUE(menu.ok()) << problemsText(menu.problems);
    world->setScene(std::move(menu.scene));
    auto& settings = *world->findFirst<MenuSettings>();
    ASSERT_FALSE(settings.LevelInfos.empty());
    for (auto& ref : settings.LevelInfos) {
        game::LevelMassage& record = *ref;
        SCOPED_TRACE(record.LevelNames);
        auto levelWorld = makeWorld();
        o.buildIndex = record.SceneId;
        auto level = loadSceneFile(*levelWorld, project.scenePath(record.SceneId), o);
        ASSERT_TRUE(level.ok()) << "scene " << record.SceneId << ": " << problemsText(level.problems);
        levelWorld->setScene(std::move(level.scene));
        auto line = levelWorld->findFirst<game::MainLine>();
        ASSERT_TRUE(line) << "scene " << record.SceneId << " is no level";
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
    world->service<Quality>().setLevel(0);
    SceneReadOptions o;
    o.projectFolder = kContent;
    auto menu = loadSceneFile(*world, kContent / "menu/menu.json", o);
    ASSERT_TRUE(menu.ok()) << problemsText(menu.problems);
    world->setScene(std::move(menu.scene));
    stepFrames(*world, 2);
    press(*world, "Canvas/Settings Tab");
    stepFrames(*world, 30);
    const char* names[] = {"极低 · Very low", "低 · Low", "中 · Medium", "高 · High", "极高 · Very high", "极致 · Ultra"};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        if (i > 0) {
            press(*world, "Canvas/Pages/Settings Page/Quality");
            world->step(1.f / 60);
        }
        EXPECT_EQ(world->service<Quality>().level(), i);
        EXPECT_EQ(world->scene().find("Canvas/Pages/Settings Page/Quality/Label").get<UIText>()->text,
                  std::string("画质：") + names[i]);
    }
}

TEST(BundledMenu, APlayerPicksTheFirstLevelWinsItAndComesBackToSeeTheNewBest) {
    auto world = makeWorld();
    auto& loader = world->service<tap::SceneLoader>();
    loader.setProject(bundledProject());
    loader.load(0);
    world->step(1.f / 60);
    world->step(1.f / 60);
    ASSERT_EQ(world->scene().buildIndex(), 0);
    auto text = [&](std::string_view path) { return world->scene().find(path).get<UIText>()->text; };
    EXPECT_EQ(text("Canvas/Pages/Levels Page/Best Percentage"), "0%");

    press(*world, "Canvas/Pages/Levels Page/Play");
    ASSERT_TRUE(stepUntilScene(*world, 1)) << "the first level is scene 1";
    auto line = world->findFirst<game::MainLine>();
    ASSERT_TRUE(line);

    std::string error;
    auto taps = game::TapList::read(kLevel / "taps.txt", &error);
    ASSERT_TRUE(taps) << error;
    game::HeadlessRunOptions run;
    run.maxSeconds = 120;
    game::RunSummary s = game::playHeadless(*world, *taps, run);
    ASSERT_TRUE(s.won()) << s.text();
    EXPECT_EQ(s.hookFailures, 0u);
    stepFrames(*world, 30);
    SceneObject result = line->OverTab;
    ASSERT_TRUE(result.activeInScene()) << "the result screen";

    press(*world, result.findChild("Menu Button"));
    ASSERT_TRUE(stepUntilScene(*world, 0)) << "its menu button goes back to scene 0";
    EXPECT_EQ(MenuSettings::NowLevelId, 0);
    EXPECT_EQ(text("Canvas/Pages/Levels Page/Best Percentage"), "100%");
    EXPECT_EQ(text("Canvas/Pages/Levels Page/Best Diamonds"), "10/10");
    SceneObject level = world->scene().find("Level Models/Level 0 First Light");
    EXPECT_TRUE(level.findChild("Perfect Crown").activeSelf()) << "a perfect run shows the perfect crown alone";
    for (const char* crown : {"Crown 1", "Crown 2", "Crown 3"}) EXPECT_FALSE(level.findChild(crown).activeSelf()) << crown;
    EXPECT_TRUE(world->failureCounts().empty());
}

}  // namespace
}  // namespace tap::test
