// Distance animators: dis_rotate, dis_scale, randommove and randommoveonly, with the
// line running toward them on the test track (10 units a second along +z).
#include <gtest/gtest.h>

#include <algorithm>

#include "animation/AnimatorFixture.h"
#include "engine/log/Log.h"
#include "game/animation/DistanceAnimators.h"
#include "support/TestWorld.h"

using namespace tap;
using namespace tap::game;

namespace {

class Distance : public test::AnimatorFixture {
protected:
    /// Frames until the line is within `d` of `o` (at most two seconds).
    void untilLineWithin(SceneObject o, float d) {
        // The distance is measured in space, centre to centre, so an object beside the track is
        // reached later than its z suggests: 3 units to the side, a range of 5 begins 4 units
        // before it. Running out of frames is not reported here; the caller's own checks have to
        // catch it.
        for (int i = 0; i < 120 && tap::distance(lineObject().position(), o.position()) > d; ++i) frames(1);
    }
};

}  // namespace

TEST_F(Distance, DisRotateStartsAtStartRotAndTurnsToEndRotOnceWhenTheLineIsNear) {
    SceneObject flag = piece("Flag", {3, 0.5f, 10});
    auto& r = flag.add<dis_rotate>();
    r.start_rot = {0, 0, 30};
    r.end_rot = {0, 90, 0};
    r.distance = 5;
    r.needtime = 0.25f;
    frames(1);
    EXPECT_TRUE(test::sameTurn(flag.eulerAngles(), {0, 0, 30}));
    startRunAt(0);
    run(0.3);
    EXPECT_FALSE(r.fired()) << "the line is still far";
    untilLineWithin(flag, 5);
    // One more frame, so the animator has run with the line in range whichever of the two updates
    // first.
    frames(1);
    EXPECT_TRUE(r.fired());
    // Longer than needtime (0.25 s), so the turn has ended.
    run(0.3);
    EXPECT_TRUE(test::sameTurn(flag.eulerAngles(), {0, 90, 0}));
    // An angle that is neither start_rot nor end_rot: a second firing would turn the flag away
    // from it and show up below.
    flag.setEulerAngles({0, 0, 0});
    run(0.3);
    EXPECT_TRUE(test::sameTurn(flag.eulerAngles(), {0, 0, 0})) << "once";
}

TEST_F(Distance, DisScaleKeepsDrivingTowardItsScaleWhileTheLineIsNear) {
    SceneObject bloom = piece("Bloom", {3, 0.5f, 10});
    auto& s = bloom.add<dis_scale>();
    s.start_scale = {0.1f, 0.1f, 0.1f};
    s.original_scale = {2, 2, 2};
    s.distance = 8;
    s.needtime = 0.2f;
    frames(1);
    EXPECT_TRUE(near(bloom.localScale(), {0.1f, 0.1f, 0.1f}));
    startRunAt(0);
    untilLineWithin(bloom, 8);
    // Every frame starts a tween from where the scale is: it closes in on the target.
    run(0.6);
    // The tolerance is wide because a tween restarted every frame closes in on the target without
    // having to land on it.
    EXPECT_TRUE(near(bloom.localScale(), {2, 2, 2}, 1e-2f));
    bloom.setLocalScale({1, 1, 1});  // still near: the next tweens take it back
    // The line is still in range at the end: it enters about 7.4 units before the bloom, and 1.2 s
    // at 10 units a second leaves it about 4.6 past.
    run(0.6);
    EXPECT_TRUE(near(bloom.localScale(), {2, 2, 2}, 1e-2f)) << "no once-only flag";
}

TEST_F(Distance, RandommoveWithRate10AndDistance4NeverOffsetsBy4OrMoreOverATableOfSeeds) {
    float lowest = 0, highest = -100;
    for (uint64_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // A new world for each seed makes its draws repeatable, so the seed in the trace is enough
        // to reproduce a failure.
        world = test::makeWorld(WorldOptions{.seed = seed});
        load("line/track.json");
        SceneObject rock = piece("Rock", {2, 0.5f, 12});
        auto& m = rock.add<randommove>();
        m.RandomRate = 10;
        m.distance = 4;
        m.needtime = 0.2f;
        frames(1);
        // Each axis is offset by RandomRate x v, with v no lower than -1, and only draws below
        // `distance` are kept. The bound is one-sided: -8 is accepted while 4 is not.
        const Vec3 offset = rock.position() - Vec3{2, 0.5f, 12};
        for (float a : {offset.x, offset.y, offset.z}) {
            EXPECT_LT(a, 4.f);
            EXPECT_GE(a, -10.f);
            lowest = std::min(lowest, a);
            highest = std::max(highest, a);
        }
        EXPECT_TRUE(near(m.home(), {2, 0.5f, 12}));
    }
    // Without these two checks a mover that never left home would pass, as an offset of 0 lies
    // within the range.
    EXPECT_LT(lowest, -8.f) << "offsets reach far below zero";
    EXPECT_GT(highest, 2.f) << "and up toward the bound";
}

TEST_F(Distance, RandommoveonlyMovesAlongItsChosenOwnAxesAndFliesHomeWhenTheLineIsNear) {
    SceneObject tilted = piece("Tilted", {2, 0.5f, 12});
    tilted.setEulerAngles({90, 0, 0});  // its own y axis points along world z
    auto& only = tilted.add<randommoveonly>();
    only.RandomRate = 3;
    only.distance = 5;
    only.needtime = 0.2f;
    SceneObject calm = piece("Calm", {-2, 0.5f, 12});
    auto& zero = calm.add<randommove>();
    // 0 x v is 0, which is below the distance of 2, so the draw is accepted and the offset is
    // zero.
    zero.RandomRate = 0;
    zero.distance = 2;
    frames(1);
    const Vec3 d = tilted.position() - Vec3{2, 0.5f, 12};
    EXPECT_NEAR(d.x, 0, 1e-5);
    EXPECT_NEAR(d.y, 0, 1e-5);
    // The size of the draw is random, so only its being non-zero can be checked. No axis is chosen
    // above, so own y is the default.
    EXPECT_NE(d.z, 0.f) << "moved along its own y only";
    EXPECT_TRUE(near(calm.position(), {-2, 0.5f, 12}, 0)) << "RandomRate 0 moves nothing";

    startRunAt(0);
    untilLineWithin(tilted, 5);
    frames(1);
    EXPECT_TRUE(only.fired());
    run(0.3);
    EXPECT_TRUE(near(tilted.position(), {2, 0.5f, 12})) << "home when the line came near";
}

TEST_F(Distance, ADistanceNoDrawCanMeetGivesNoOffsetAndSaysSoInsteadOfHanging) {
    struct Case {
        float rate, distance;
    };
    // With v between -1 and 1, 10 x v never gets below -20, 0 is not below 0, and -3 x v never
    // gets below -3.
    for (Case c : {Case{10, -20}, Case{0, 0}, Case{-3, -3}}) {
        SCOPED_TRACE("RandomRate " + std::to_string(c.rate) + ", distance " + std::to_string(c.distance));
        // Gives each case a fresh world, and the log capture begins after it, so the count of 3
        // covers this case's rock alone.
        SetUp();
        LogCapture log;
        SceneObject rock = piece("Stuck rock", {2, 0.5f, 12});
        auto& m = rock.add<randommove>();
        m.RandomRate = c.rate;
        m.distance = c.distance;
        frames(1);
        EXPECT_TRUE(near(rock.position(), {2, 0.5f, 12}, 0)) << "at home on every axis";
        EXPECT_EQ(log.count("no draw in 100 gave RandomRate x v below distance"), 3) << "one line for each axis";
        EXPECT_TRUE(log.contains("Stuck rock"));
    }
}
