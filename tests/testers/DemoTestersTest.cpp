// The testers' demo level (content/demos/testers/): played with its taps, the jump
// tester measures and traces both drops and the checkpoint tester drops a marker every
// second and a half while the line is on the ground.
#include <gtest/gtest.h>

#include "engine/io/SceneFile.h"
#include "engine/prefs/Prefs.h"
#include "engine/render/Polyline.h"
#include "game/line/MainLine.h"
#include "game/tools/CheckpointTester.h"
#include "studio/HeadlessRun.h"
#include "game/tools/JumpTester.h"
#include "support/TestWorld.h"

namespace tap::test {
namespace {

namespace fs = std::filesystem;
const fs::path kDemo = fs::path(TAPLINE_SOURCE_DIR) / "content/demos/testers";

TEST(TestersDemo, BothDropsAreMeasuredAndCheckpointsAreDroppedOnTheWay) {
    auto world = makeWorld();
    auto loaded = loadSceneFile(*world, kDemo / "level.json");
    ASSERT_TRUE(loaded.ok()) << problemsText(loaded.problems);
    world->setScene(std::move(loaded.scene));
    std::string error;
    auto taps = game::TapList::read(kDemo / "taps.txt", &error);
    ASSERT_TRUE(taps) << error;
    game::HeadlessRunOptions o;
    o.maxSeconds = 60;
    const game::RunSummary s = game::playHeadless(*world, *taps, o);
    ASSERT_TRUE(s.won()) << s.text();

    Ref<game::JumpTester> jumps = world->findFirst<game::JumpTester>();
    EXPECT_EQ(jumps->jumps(), 2);
    EXPECT_EQ(world->prefs().getInt("JumpTesterBlast"), 2);
    // The drops leave the upper runs at z = 45 and z = 95, 3 units down each time.
    for (int n : {0, 1}) {
        SCOPED_TRACE(n);
        EXPECT_NEAR(jumps->endposition(n).y, jumps->startposition(n).y - 3, 0.1f);
        EXPECT_NEAR(jumps->startposition(n).z, n == 0 ? 45 : 95, 0.5f);
    }
    const Polyline& firstTrace = *world->scene().find("Jump Trace (JumpTester's TestCube)").get<Polyline>();
    EXPECT_GT(firstTrace.pointCount(), 20);

    Ref<game::GameTester> checkpoints = world->findFirst<game::GameTester>();
    // One every 1.5 s from 1 s until the win a little before 24 s: a number for each call.
    EXPECT_EQ(checkpoints->count, 16);
    int markers = 0;
    for (int n = 1; n <= checkpoints->count; ++n) markers += checkpoints->point(n)->Tester ? 1 : 0;
    EXPECT_GE(markers, checkpoints->count - 2);  // a call in a flight makes none
}

}  // namespace
}  // namespace tap::test
