// The two triggers that are not zones: Down_Base, which holds the line until the first
// tap and carries it down, and Mushrooms, which rise by a fixed step a frame while the
// line is near on both x and z.
#include <gtest/gtest.h>

#include <string>

#include "studio/HeadlessRun.h"
#include "game/triggers/DownBase.h"
#include "game/triggers/Mushrooms.h"
#include "support/LineFixture.h"
#include "support/TestWorld.h"

using namespace tap;
using namespace tap::game;

namespace {

// Plays the descent and mushroom scenes frame by frame and checks who holds the line, who receives
// a tap and how far things have moved. The world starts without a scene, so a test loads its own
// before it looks anything up. In the descent the base first owns the line as its parent and keeps
// the runner disabled; after the timed descent it hands both back, and the next tap starts the
// run. The mushrooms depend on distance and on the number of frames, not on taps or elapsed time.
class StandingTriggers : public test::LineFixture {
protected:
    void SetUp() override { world = test::makeWorld(); }
    // Counts exact name matches in the whole scene, which shows whether a second tap spawned a
    // second effect.
    int countNamed(const std::string& name) {
        int n = 0;
        for (SceneObject o : world->scene().objects())
            if (o.name() == name) ++n;
        return n;
    }
};

}  // namespace

// descent.json: the line stands on Start Base, 3 up; DownY 3, DownTimes 1 s.
TEST_F(StandingTriggers, DownBaseIgnoresLaterTapsUntilEndingAndLeavesTheLineUnparentedWhereItIs) {
    load("triggers/descent.json");
    SceneObject base = find("Start Base");
    auto& down = *base.get<Down_Base>();
    frames(3);
    EXPECT_EQ(lineObject().parent(), base) << "the base holds the line";
    EXPECT_NEAR(lineObject().position().y, 3.5f, 0.02f) << "keeping its world placement";
    EXPECT_FALSE(line().enabled()) << "the runner is off until the base lets go";

    tap();  // the first tap: down
    EXPECT_FALSE(down.waiting());
    EXPECT_EQ(countNamed("Landing Effect"), 1);
    EXPECT_FALSE(line().start) << "the runner did not see the tap";
    // Half of DownTimes. The base travels from 2.5 down to -0.5, so strictly between the two means
    // that it is under way.
    run(0.5);
    const float halfway = base.position().y;
    EXPECT_LT(halfway, 2.5f);
    EXPECT_GT(halfway, -0.5f);
    const float turning = lineObject().eulerAngles().y;
    // Angles are read in 0 to 360, so a turn from 0 toward -90 shows as 360 falling to 270:
    // halfway round reads 315. An unturned line would read 0 and fail.
    EXPECT_GT(turning, 270) << "the line turns toward DownRot (0, -90, 0)";
    tap();  // ignored by the base and by the runner
    EXPECT_FALSE(line().start);
    EXPECT_EQ(countNamed("Landing Effect"), 1);
    EXPECT_LT(base.position().y, halfway) << "the descent goes on";

    // Together with the half second above this makes 1.05 s, just past the one-second descent.
    run(0.55);  // past DownTimes: "ending" has run
    EXPECT_FALSE(lineObject().parent()) << "the line is let go";
    EXPECT_TRUE(base.children().empty());
    EXPECT_NEAR(base.position().y, -0.5f, 1e-4f);
    EXPECT_NEAR(lineObject().position().y, 0.5f, 0.03f) << "where the base carried it";
    // Without a parent, local and world positions are the same value, so an exact comparison
    // holds.
    EXPECT_TRUE(lineObject().localPosition() == lineObject().position());
    EXPECT_TRUE(line().NowForward == lineObject().eulerAngles()) << "turned back to its heading";
    EXPECT_TRUE(line().enabled());
    EXPECT_FALSE(down.enabled());

    tap();
    EXPECT_TRUE(line().start) << "the next tap is the runner's start tap";
    // Read after the start tap, so the distance below covers just the half second that follows: 5
    // units at 10 a second.
    const float z = lineObject().position().z;
    run(0.5);
    EXPECT_NEAR(lineObject().position().z, z + 5, 0.05f);
    EXPECT_EQ(lineObject().parent(), SceneObject{});
}

TEST_F(StandingTriggers, DownBaseWithoutALandingEffectStillLetsTheLineGo) {
    load("triggers/descent.json");
    frames(3);
    // Cleared before the tap, because the effect is spawned when the descent begins. Letting go
    // must not depend on there being one.
    line().jump_effect = {};
    tap();
    run(1.05);
    EXPECT_TRUE(line().enabled());
    EXPECT_FALSE(lineObject().parent());
    EXPECT_EQ(countNamed("Landing Effect"), 0);
}

TEST_F(StandingTriggers, AHeadlessRunGivesTheBaseTheFirstTapAndTheRunnerTheNextOnceItIsLetGo) {
    load("triggers/descent.json");
    std::string error;
    // Both taps are due at time 0, yet they must not both reach the base: the second has to wait
    // until the runner is enabled again.
    auto taps = TapList::parse("0  # down\n0  # the run starts\n", "taps", &error);
    // Stops here on a parse failure, since the list is dereferenced below.
    ASSERT_TRUE(taps) << error;
    HeadlessRunOptions o;
    o.maxSeconds = 2;
    playHeadless(*world, *taps, o);
    EXPECT_TRUE(line().start);
    EXPECT_FALSE(lineObject().parent());
    EXPECT_GT(lineObject().position().z, 3) << "the run started about a second in";
    // Two full seconds of running would cover 20 units, so the upper limit shows that the descent
    // came first.
    EXPECT_LT(lineObject().position().z, 12);
}

// mushrooms.json: the line runs up x = 0; Beside is 3 off its way, the others out of
// reach on x (10.5, and 10 exactly: the test is strict) or on z (20 behind its start).
TEST_F(StandingTriggers, MushroomsRiseBackOnlyWithinReachOnBothXAndZ) {
    load("triggers/mushrooms.json");
    frames(3);
    tap();
    // At 10 units a second the line covers about 35 units, enough to come within reach of Beside
    // and stay there while it rises.
    run(3.5);
    const struct {
        const char* name;
        bool rises;
    } cases[] = {{"Beside", true}, {"Far On X", false}, {"Edge On X", false}, {"Far On Z", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SceneObject m = find(c.name);
        const auto& mush = *m.get<Mushrooms>();
        // The height it was placed at, which is the ceiling of the rise and not its present,
        // sunken position.
        EXPECT_FLOAT_EQ(mush.height(), 1);
        if (c.rises) {
            // The rise goes in whole steps, so it may end up to one step short of the top; the
            // small extra terms allow for float rounding.
            EXPECT_GT(m.position().y, 1 - mush.upSpeed - 1e-4f);
            EXPECT_LE(m.position().y, 1 + 1e-5f);
        } else {
            EXPECT_FLOAT_EQ(m.position().y, -2) << "sunk by DownSOM for the whole run";
        }
    }
}

TEST_F(StandingTriggers, MushroomsRiseAFixedStepEachFrameAtAnyFrameRateAndNeverSinkAgain) {
    for (float fps : {30.f, 60.f, 144.f}) {
        SCOPED_TRACE(std::to_string(static_cast<int>(fps)) + " fps");
        // Loading again for each frame rate puts the mushroom back at its sunken height.
        load("triggers/mushrooms.json");
        SceneObject m = find("Far On X");
        SceneObject walker = world->create("Walker");
        walker.setPosition({10.5f, 0, 20});
        // A walker stands in for the line, so the test decides when the mushroom is within reach:
        // at x 10.5 it is level with it, at x 50 it is 39.5 away.
        m.get<Mushrooms>()->MainObject = walker;
        test::stepFrames(*world, 40, 1 / fps);
        // -2 + 40 * 0.03 = -0.8 at each rate, although 40 frames last 1.33 s at 30 fps and 0.28 s
        // at 144 fps.
        EXPECT_NEAR(m.position().y, -2 + 40 * 0.03f, 1e-4f) << "40 frames, 40 steps";
        walker.setPosition({50, 0, 20});
        test::stepFrames(*world, 20, 1 / fps);
        EXPECT_NEAR(m.position().y, -2 + 40 * 0.03f, 1e-4f) << "stopped where it was when the walker left";
        walker.setPosition({10.5f, 0, 20});
        // The whole rise of 3 takes about 100 steps and 40 are done, so 200 frames are more than
        // enough to run into the ceiling.
        test::stepFrames(*world, 200, 1 / fps);
        const float up = m.position().y;
        EXPECT_GT(up, 1 - 0.03f - 1e-4f);
        EXPECT_LE(up, 1 + 1e-5f) << "never above the height it started at";
        walker.setPosition({50, 0, 20});
        test::stepFrames(*world, 20, 1 / fps);
        // Compared exactly: once risen, the height must not change at all, not even by rounding.
        EXPECT_EQ(m.position().y, up) << "and never sinks again";
    }
}
