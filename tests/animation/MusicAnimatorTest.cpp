// The music-timed animators (MovingPos, RotateRot, ScaleSiz) and ScaleSelf: the
// window of music time, the window missed, the once-per-start reset, switching off.
#include <gtest/gtest.h>

#include <functional>

#include "animation/AnimatorFixture.h"
#include "game/animation/MusicAnimators.h"

using namespace tap;
using namespace tap::game;

namespace {

// Checks animators that act in a window of music time, from waittime to waittime + needtime, and
// one that counts from loading instead. Tests place and configure the objects, start the run at a
// chosen music time, and step frames up to the times of interest. Continuing at an earlier time
// then shows which components return to their start and which stay as they are.
class MusicAnimators : public test::AnimatorFixture {};

/// One member of the family on an object: how to set its target, and how to read the
/// value it drives.
struct Member {
    const char* name;
    // Returns the common base type, so a test can set waittime and needtime without knowing which
    // animator it has.
    std::function<MusicTimedAnimator&(SceneObject, Vec3 target)> add;
    std::function<Vec3(SceneObject)> read;
    Vec3 target;
    // True when the value is a rotation. Euler angles must then be compared as turns, since 315
    // and -45 degrees are the same one.
    bool angles;
};

const std::vector<Member>& members() {
    // Built on the first call and kept for the whole program, so references to its entries stay
    // valid.
    static const std::vector<Member> m = {
        {"MovingPos",
         [](SceneObject o, Vec3 v) -> MusicTimedAnimator& { auto& c = o.add<MovingPos>(); c.NewPos = v; return c; },
         [](SceneObject o) { return o.position(); }, {4, 3, 0}, false},
        {"RotateRot",
         [](SceneObject o, Vec3 v) -> MusicTimedAnimator& { auto& c = o.add<RotateRot>(); c.NewRot = v; return c; },
         [](SceneObject o) { return o.eulerAngles(); }, {0, 90, 0}, true},
        {"ScaleSiz",
         [](SceneObject o, Vec3 v) -> MusicTimedAnimator& { auto& c = o.add<ScaleSiz>(); c.NewSca = v; return c; },
         [](SceneObject o) { return o.localScale(); }, {2, 2, 2}, false},
    };
    return m;
}

::testing::AssertionResult holds(const Member& m, SceneObject o, Vec3 want) {
    return m.angles ? test::sameTurn(m.read(o), want) : near(m.read(o), want);
}

}  // namespace

TEST_F(MusicAnimators, NeedtimeZeroMissesItsInstantAndHoldsTheTargetEveryFrameWithoutSwitchingOff) {
    std::vector<std::pair<SceneObject, MusicTimedAnimator*>> placed;
    for (const Member& m : members()) {
        SceneObject o = piece(m.name);
        MusicTimedAnimator& c = m.add(o, m.target);
        // With needtime 0 the window is a single instant. Frames of 1/60 s fall at 0.5 and about
        // 0.517, so this one is stepped over.
        c.waittime = 0.51f;  // no frame lands on it exactly
        c.needtime = 0;
        placed.emplace_back(o, &c);
    }
    startRunAt(0);
    runToMusic(0.4);
    // placed was filled in the order of members(), so one index serves both lists.
    for (size_t k = 0; k < placed.size(); ++k)
        EXPECT_FALSE(holds(members()[k], placed[k].first, members()[k].target)) << members()[k].name;
    runToMusic(0.55);
    for (size_t k = 0; k < placed.size(); ++k) {
        const Member& m = members()[k];
        auto [o, c] = placed[k];
        EXPECT_TRUE(holds(m, o, m.target)) << m.name;
        // Whatever moves it, the next frame puts it back on the target.
        o.setPosition({4, 0.5f, 0});
        o.setEulerAngles({10, 20, 30});
        o.setLocalScale({1, 1, 1});
        frames(1);
        EXPECT_TRUE(holds(m, o, m.target)) << m.name << " held every frame";
    }
    runToMusic(2);
    for (auto [o, c] : placed) EXPECT_TRUE(c->enabled()) << "past the window it never switches off";
}

TEST_F(MusicAnimators, TheTweenLastsTheFullNeedtimeFromTheFirstFrameInTheWindowThenTheComponentIsOff) {
    // A run from the start, and one started half way through the window [1, 1.5].
    for (double startAt : {0.0, 1.25}) {
        SCOPED_TRACE("run started at " + std::to_string(startAt));
        // The framework has already called SetUp once. Calling it again gives each pass its own
        // starting state.
        SetUp();
        SceneObject o = piece("Riser");
        auto& c = o.add<MovingPos>();
        c.NewPos = {4, 3, 0};
        c.waittime = 1;
        c.needtime = 0.5f;
        startRunAt(startAt);
        if (startAt == 0) {
            runToMusic(0.9);
            EXPECT_TRUE(near(o.position(), {4, 0.5f, 0})) << "before the window it stands where it began";
            EXPECT_TRUE(c.enabled());
            runToMusic(1.0);
        }
        // For the start at 1.25 no frame is run here between startRunAt and this check, so
        // starting the run must itself take the component through its first frame.
        EXPECT_FALSE(c.enabled()) << "the first frame in the window started the tween and switched it off";
        const double began = musicTime() - kDt;  // the music time of the frame that started it
        // The end is counted from the tween's own start, not from the window's. Begun near 1.25,
        // it ends near 1.75, although the window closes at 1.5. The small tolerance keeps a nearly
        // finished tween from passing as arrived.
        runToMusic(began + 0.5 - 2 * kDt);
        EXPECT_FALSE(near(o.position(), c.NewPos, 1e-3f)) << "still on its way";
        runToMusic(began + 0.5 + kDt);
        EXPECT_TRUE(near(o.position(), c.NewPos));
    }
}

TEST_F(MusicAnimators, AContinueBeforeTheWindowPutsBackOnceAndAFiredMemberIsNeverReplayed) {
    // Waiting: a child moving in its parent's space, missed by a run that starts at 3 s.
    SceneObject parent = piece("Parent", {10, 0, 0});
    SceneObject waiting = world->create("Waiting", parent);
    waiting.setLocalPosition({0, 1, 0});
    auto& w = waiting.add<MovingPos>();
    w.NewPos = {0, 4, 0};
    // NewPos is now in the parent's space: with the parent at x = 10, local (0, 4, 0) is world
    // (10, 4, 0).
    w.SpaceWorld = false;
    w.waittime = 1;
    w.needtime = 0.5f;
    // Fired: its window comes in the run that starts at 3 s.
    SceneObject fired = piece("Fired");
    auto& f = fired.add<ScaleSiz>();
    f.NewSca = {3, 3, 3};
    // The window is 3.2 to 3.4, so the tween is over when the run reaches 3.5.
    f.waittime = 3.2f;
    f.needtime = 0.2f;

    startRunAt(3);
    frames(1);
    EXPECT_TRUE(near(waiting.localPosition(), {0, 4, 0})) << "past its window: at the target, in local terms";
    runToMusic(3.5);
    EXPECT_FALSE(f.enabled());
    EXPECT_TRUE(near(fired.localScale(), {3, 3, 3}));

    // 0.2 lies before both windows, so only the component's own state decides: the one still
    // enabled is reset, while the one that fired is already off.
    continueAt(0.2);
    frames(1);
    EXPECT_TRUE(near(waiting.localPosition(), {0, 1, 0})) << "put back to its local start";
    // Neither the start nor the target, so a second reset would show.
    waiting.setLocalPosition({0, 2, 0});
    frames(5);
    EXPECT_TRUE(near(waiting.localPosition(), {0, 2, 0})) << "put back once per start, not every frame";
    EXPECT_TRUE(near(fired.localScale(), {3, 3, 3})) << "a fired member stays as its tween left it";

    // Past the first window, which ends at 1.5, but well short of the other at 3.2.
    runToMusic(1.6);
    EXPECT_FALSE(w.enabled());
    EXPECT_TRUE(near(waiting.localPosition(), {0, 4, 0})) << "the window fired normally";
    EXPECT_TRUE(near(waiting.position(), {10, 4, 0}));
    EXPECT_FALSE(f.enabled());
}

TEST_F(MusicAnimators, RotateRotTurnsTheWorldOrTheLocalRotationAndPutsBackTheLocalOne) {
    struct Case {
        bool spaceWorld;
        Vec3 world, local;  // the object's angles once turned
    };
    // The parent is turned by 90 degrees. A world target of 45 is then 45 - 90 = -45 locally,
    // which is 315, and a local target of 45 is 90 + 45 = 135 in the world.
    for (Case k : {Case{true, {0, 45, 0}, {0, 315, 0}}, Case{false, {0, 135, 0}, {0, 45, 0}}}) {
        SCOPED_TRACE(k.spaceWorld ? "SpaceWorld" : "local");
        SetUp();
        SceneObject parent = piece("Turntable");
        parent.setEulerAngles({0, 90, 0});
        SceneObject arm = world->create("Arm", parent);
        arm.setLocalEulerAngles({0, 10, 0});
        auto& r = arm.add<RotateRot>();
        r.NewRot = {0, 45, 0};
        r.SpaceWorld = k.spaceWorld;
        r.waittime = 1;
        r.needtime = 0.25f;
        startRunAt(2);  // past the window: held at the target
        frames(1);
        EXPECT_TRUE(test::sameTurn(arm.eulerAngles(), k.world));
        EXPECT_TRUE(test::sameTurn(arm.localEulerAngles(), k.local));
        // Before the window again, so the held object goes back. The start is kept as local angles
        // even when the target is a world one.
        continueAt(0.5);
        frames(1);
        EXPECT_TRUE(test::sameTurn(arm.localEulerAngles(), {0, 10, 0})) << "the start's local angles";
        runToMusic(1.3);
        EXPECT_TRUE(test::sameTurn(arm.eulerAngles(), k.world)) << "tweened";
        EXPECT_TRUE(test::sameTurn(arm.localEulerAngles(), k.local));
    }
}

TEST_F(MusicAnimators, ScaleSelfWithItsDefaultsShrinksToNothingBetween5And7SecondsAfterLoading) {
    SceneObject o = piece("Shrinker");
    // No run is started, because this component counts from loading and not from the music. The
    // checks fall at 4.95, 5.95 and 7.05 s: before, during and after the shrinking.
    o.add<ScaleSelf>();
    run(4.95);
    EXPECT_TRUE(near(o.localScale(), {1, 1, 1}));
    run(1.0);
    const float mid = o.localScale().x;
    EXPECT_GT(mid, 0.f);
    EXPECT_LT(mid, 1.f);
    run(1.1);
    EXPECT_TRUE(near(o.localScale(), {0, 0, 0}));
}
