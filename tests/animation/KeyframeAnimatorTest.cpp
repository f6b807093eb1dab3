// Keyframe lists (MovingPosMax, RatateMax, ScaleMax): a sequence of tweens and pauses
// started by every entry of a collider tagged "line".
#include <gtest/gtest.h>

#include "animation/AnimatorFixture.h"
#include "engine/tween/Tweens.h"
#include "game/animation/KeyframeAnimators.h"

using namespace tap;
using namespace tap::game;

namespace {

// Checks timed lists of keys that a trigger zone plays on another object. SetUp puts the zone at z
// = 30 and the lift beside it at x = 6, outside the box. A test fills in the animators first, lets
// a few frames pass, then moves a probe in with enter(), and reads the outcome from the lift's
// transform and the number of running sequences.
class Keyframes : public test::AnimatorFixture {
protected:
    void SetUp() override {
        AnimatorFixture::SetUp();
        zone = addBox("Keyframe zone", {0, 0.5f, 30}, {2, 2, 2}, "Untagged", true);
        lift = piece("Lift", {6, 0, 30});
    }
    SceneObject zone, lift;
    /// Sequences running now.
    size_t sequences() {
        Tweens& t = world->service<Tweens>();
        // running() counts sequences and tweens together, so taking the tweens away leaves the
        // sequences.
        return t.running() - t.runningTweens();
    }
    /// Drops `body` into the zone and runs frames until a new sequence runs (a frame of
    /// 1/60 s may hold no physics step), at most three.
    void enter(SceneObject body) {
        // Counted before the move, so enter() also works while earlier sequences are still
        // running. If nothing starts, the loop gives up quietly and the caller's expectations have
        // to show it.
        const size_t had = sequences();
        body.setPosition({0, 0.5f, 30});
        for (int i = 0; i < 3 && sequences() == had; ++i) frames(1);
    }
};

}  // namespace

TEST_F(Keyframes, ZeroTimesReachTheirKeyAtOnceAndTheStepsRunOneAfterAnother) {
    auto& k = zone.add<MovingPosMax>();
    k.animated = lift;
    // Each key is a target, a tween time and a pause. From the entry on, key one is reached at 0
    // s, key two from 0 to 0.5 s, the pause lasts until 1.0 s and key three follows there.
    k.Position = {{{6, 1, 30}, 0, 0},       // at once, and on at once
                  {{6, 3, 30}, 0.5f, 0.5f},  // a tween, then a pause
                  {{8, 3, 30}, 0, 0}};       // at once when the pause ends
    frames(3);
    SceneObject body = probe("Body");
    enter(body);
    // Read after the frame that started the sequence, so the sequence may be slightly ahead of
    // this clock. The 0.9 s check leaves room for that before the pause ends at 1.0 s.
    const double entered = world->time();
    EXPECT_GT(lift.position().y, 1.f) << "the first key was reached at once and the tween to the second began";
    EXPECT_LT(lift.position().y, 3.f);
    while (world->time() < entered + 0.5 + 1e-6) frames(1);
    EXPECT_TRUE(near(lift.position(), {6, 3, 30})) << "the second key after its PosTime";
    while (world->time() < entered + 0.9) frames(1);
    EXPECT_TRUE(near(lift.position(), {6, 3, 30})) << "held through the pause";
    while (world->time() < entered + 1.0 + 2 * kDt) frames(1);
    EXPECT_TRUE(near(lift.position(), {8, 3, 30})) << "the third key at once after the pause";
    EXPECT_EQ(sequences(), 0u) << "and the sequence is over";
}

TEST_F(Keyframes, EveryEntryOfALineStartsAnotherSequenceAndOtherTagsAndEmptyListsDoNothing) {
    auto& k = zone.add<ScaleMax>();
    k.animated = lift;
    k.Sca = {{{2, 2, 2}, 1, 0}};
    SceneObject empty = addBox("Empty zone", {0, 0.5f, 30}, {2, 2, 2}, "Untagged", true);
    SceneObject still = piece("Still", {-6, 0, 30});
    // This zone covers the same space as the other, so the count of 2 below also shows that an
    // empty list leaves no sequence running.
    empty.add<MovingPosMax>().animated = still;
    frames(3);

    SceneObject stranger = probe("Stranger", "Untagged");
    stranger.setPosition({0, 0.5f, 30});
    frames(3);
    EXPECT_TRUE(near(lift.localScale(), {1, 1, 1})) << "only a collider tagged \"line\" starts it";

    SceneObject first = probe("First");
    enter(first);
    frames(20);
    SceneObject second = probe("Second");
    enter(second);
    EXPECT_EQ(sequences(), 2u) << "the second sequence runs alongside the first";
    // About a third of a second into a one-second growth, so the scale must lie above 1.
    const float early = lift.localScale().x;
    run(1.1);
    EXPECT_GT(early, 1.f);
    EXPECT_TRUE(near(lift.localScale(), {2, 2, 2}));
    EXPECT_TRUE(near(still.position(), {-6, 0, 30})) << "an empty list moves nothing";
}

TEST_F(Keyframes, RatateMaxTurnsTheWorldRotationAndScaleMaxTheLocalScale) {
    SceneObject parent = piece("Parent", {6, 0, 30});
    // The turned and scaled parent separates world from local values: a world angle of 60 is a
    // local -30, and a local scale of 3 is a world scale of 6.
    parent.setEulerAngles({0, 90, 0});
    parent.setLocalScale({2, 2, 2});
    SceneObject arm = world->create("Arm", parent);
    auto& r = zone.add<RatateMax>();
    r.animated = arm;
    r.Rotate = {{{0, 30, 0}, 0.2f, 0.1f}, {{0, 60, 0}, 0.2f, 0}};
    auto& s = zone.add<ScaleMax>();
    s.animated = arm;
    s.Sca = {{{3, 1, 1}, 0.3f, 0}};
    frames(3);
    enter(probe("Body"));
    // The rotation list takes 0.2 + 0.1 + 0.2 = 0.5 s and the scale 0.3 s, so both are over by
    // now.
    run(0.6);
    EXPECT_TRUE(test::sameTurn(arm.eulerAngles(), {0, 60, 0})) << "world angles";
    EXPECT_TRUE(near(arm.localScale(), {3, 1, 1})) << "local scale";
}
