// The bundled game's levels, as the project lists them after the menu: each is built
// from its plan as committed, and each is won perfectly from its own tap list at the
// common display rates and with frame times that wander; the first two also forgive
// every tap 50 ms late or 40 ms early.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/io/Project.h"
#include "engine/io/SceneFile.h"
#include "studio/HeadlessRun.h"
#include "studio/TrackBuilder.h"
#include "level/LevelFiles.h"
#include "support/TestWorld.h"

namespace tap::test {
namespace {

namespace fs = std::filesystem;

struct BundledLevel {
    fs::path scene, folder;
    game::TapList taps;
};

std::vector<BundledLevel> projectLevels() {
    auto project = readProject(kContent / "project.json");
    EXPECT_TRUE(project.project) << problemsText(project.problems);
    std::vector<BundledLevel> out;
    if (!project.project) return out;
    for (int i = 1; i < project.project->sceneCount(); ++i) {
        BundledLevel l{project.project->scenePath(i), project.project->scenePath(i).parent_path(), {}};
        std::string error;
        auto taps = game::TapList::read(l.folder / "taps.txt", &error);
        EXPECT_TRUE(taps) << error;
        if (taps) l.taps = *taps;
        out.push_back(std::move(l));
    }
    return out;
}

game::RunSummary play(const BundledLevel& level, double fps, double late, bool wander) {
    auto world = makeWorld();
    SceneReadOptions o;
    o.projectFolder = kContent;
    auto loaded = loadSceneFile(*world, level.scene, o);
    if (!loaded.ok()) {
        ADD_FAILURE() << problemsText(loaded.problems);
        return {};
    }
    world->setScene(std::move(loaded.scene));
    game::HeadlessRunOptions run;
    run.fps = fps;
    run.tapOffset = late;
    run.maxSeconds = 180;
    if (wander) run.minFrameTime = 0.004, run.maxFrameTime = 0.05;
    return game::playHeadless(*world, level.taps, run);
}

TEST(BundledLevels, EachTrackIsWhatTheBuilderMakesFromItsPlanAndTaps) {
    for (const BundledLevel& level : projectLevels()) {
        // A level whose decoration lives in its scene file builds its track into track.json.
        const fs::path built = fs::exists(level.folder / "track.json") ? level.folder / "track.json" : level.scene;
        SCOPED_TRACE(built.string());
        std::string fresh;
        Problems problems = game::buildLevelText(level.folder / "plan.json", fresh, built);
        ASSERT_TRUE(problems.empty()) << problemsText(problems);
        std::ifstream in(built, std::ios::binary);
        std::stringstream committed;
        committed << in.rdbuf();
        EXPECT_TRUE(fresh == committed.str()) << built << " is stale: run tapline build-level on "
                                              << (level.folder / "plan.json");
    }
}

TEST(BundledLevels, EachIsWonPerfectlyFromItsTapsAt60And75And144FpsAndWanderingFrameTimesAndTheFirstTwoForgiveALateOrEarlyHand) {
    const auto levels = projectLevels();
    ASSERT_GE(levels.size(), 2u);
    for (size_t n = 0; n < levels.size(); ++n) {
        const BundledLevel& level = levels[n];
        struct Case {
            double fps, late;
            bool wander;  // frame times drawn between 4 and 50 ms
        };
        std::vector<Case> cases = {{60, 0, false}, {75, 0, false}, {144, 0, false}, {60, 0, true}};
        if (n < 2) cases.insert(cases.end(), {{60, 0.050, false}, {60, -0.040, false}});
        for (const Case& c : cases) {
            SCOPED_TRACE(level.folder.filename().string() + " at " +
                         (c.wander ? std::string("wandering frame times") : std::to_string(static_cast<int>(c.fps)) + " fps") +
                         ", every tap " + std::to_string(static_cast<int>(c.late * 1000)) + " ms late");
            game::RunSummary s = play(level, c.fps, c.late, c.wander);
            EXPECT_TRUE(s.won()) << s.text();
            EXPECT_EQ(s.percentage, 100);
            EXPECT_EQ(s.diamonds, 10);
            EXPECT_EQ(s.crowns, 3);
            EXPECT_EQ(s.hookFailures, 0u) << s.text();
            EXPECT_GE(s.musicTime, 60) << "a level lasts a minute at least";
        }
    }
}

}  // namespace
}  // namespace tap::test
