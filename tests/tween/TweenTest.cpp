/*
 * Pins down how single tweens behave: the curve they follow, what they read at the start, which
 * one wins when two overlap, and what ends them. Each test builds its own world, starts tweens
 * through the tween functions and steps frames of known length, so expected values follow from 1 -
 * (1 - t)^2 by hand. The Tweens service of that world is asked how many still run, which shows
 * that ended tweens are really let go and not just marked done.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/tween/Tweens.h"
#include "engine/world/World.h"
#include "support/TestWorld.h"

using namespace tap;

namespace {

// A component with a public field and a getter/setter pair, as render and UI
// components will have.
class Dial : public Behaviour {
    TAP_COMPONENT(Dial)
public:
    float fov = 60;
    Rgba tint() const { return tint_; }
    void setTint(Rgba c) {
        tint_ = c;
        // Counts setter calls, so a test can tell how often a property tween writes.
        ++writes;
    }
    int writes = 0;
    // Starts a tween from onFrame, like a game component.
    float startAt = -1;
    Vec3 target{};
    void onFrame() override {
        // Time is a sum of rounded frame lengths and may fall a hair short of startAt; without the
        // tolerance the tween could start a frame late.
        if (startAt >= 0 && world().time() >= startAt - 1e-6) {
            tween::moveTo(object(), target, 1);
            // A negative value means nothing is waiting, so the tween starts once and not again in
            // every later frame.
            startAt = -1;
        }
    }

private:
    Rgba tint_{1, 1, 1, 1};
};

}  // namespace

TAP_REGISTER(Dial, tap::Behaviour) { TAP_FIELD(fov); }

TEST(Tween, EasesOutQuadraticallyOnScaledFrameTime) {
    // value at fraction t of the duration: 1 - (1 - t)^2
    struct Case {
        // Frames since the tween started, not since the previous case. For 25 of 100 frames: 1 -
        // 0.75^2 = 0.4375, so x is 43.75.
        int frames;
        float expected;
    } cases[] = {{25, 43.75f}, {50, 75.f}, {75, 93.75f}, {99, 99.99f}, {100, 100.f}};
    auto w = test::makeWorld();
    SceneObject o = w->create("O");
    Tween t = tween::moveTo(o, {100, 0, 0}, 1);
    int done = 0;
    for (const Case& c : cases) {
        test::stepFrames(*w, c.frames - done, 0.01f);
        done = c.frames;
        EXPECT_NEAR(o.position().x, c.expected, 1e-3) << "after " << c.frames << " frames";
    }
    EXPECT_TRUE(t.done());
    EXPECT_EQ(w->service<Tweens>().running(), 0u);

    // Half time scale: half as far along the curve.
    w->setTimeScale(0.5f);
    // Starts from 100, where the first tween ended. 100 frames at half scale make 0.5 s of tween
    // time, so x is 100 + 100 * 0.75 = 175.
    tween::moveTo(o, {200, 0, 0}, 1);
    test::stepFrames(*w, 100, 0.01f);
    EXPECT_NEAR(o.position().x, 175.f, 1e-3);
}

TEST(Tween, StartedInAHookTakesItsFirstStepInThatFrame) {
    auto w = test::makeWorld();
    SceneObject o = w->create("O");
    Dial& d = o.add<Dial>();
    d.startAt = 0.1f;
    d.target = {10, 0, 0};
    test::stepFrames(*w, 10, 0.01f);  // the tween starts in frame 10
    // One step of 0.01 s has been taken: 10 * (1 - 0.99^2) = 0.199. A tween that waited for the
    // next frame would still be at 0.
    EXPECT_NEAR(o.position().x, 10 * applyEase(Ease::OutQuad, 0.01f), 1e-4);
    test::stepFrames(*w, 99, 0.01f);
    EXPECT_NEAR(o.position().x, 10.f, 1e-5);
}

TEST(Tween, NoDurationReachesTheTargetInTheCall) {
    // NaN fails every ordered comparison, so a plain "seconds <= 0" test would not catch it; it
    // has to count as no duration too.
    for (float seconds : {0.f, -1.f, NAN}) {
        auto w = test::makeWorld();
        SceneObject o = w->create("O");
        Tween t = tween::scaleTo(o, {2, 3, 4}, seconds);
        EXPECT_EQ(o.localScale(), Vec3(2, 3, 4)) << seconds;
        EXPECT_TRUE(t.done());
    }
}

TEST(Tween, AxesAndLocalSpaceMoveOnlyWhatTheyName) {
    auto w = test::makeWorld();
    SceneObject parent = w->create("P");
    parent.setPosition({100, 0, 0});
    SceneObject o = w->create("O", parent);
    o.setLocalPosition({1, 2, 3});
    // The two position tweens run at once on one object, so each may write only its own axis;
    // writing a whole position would undo the other's work.
    tween::moveAxis(o, Axis::Z, -5, 0.5f, true);
    tween::moveAxis(o, Axis::Y, 7, 0.5f);  // world y; local y equals it here
    tween::scaleAxis(o, Axis::X, 3, 0.5f);
    test::stepFrames(*w, 50, 0.01f);
    EXPECT_EQ(o.localPosition(), Vec3(1, 7, -5));
    EXPECT_EQ(o.localScale(), Vec3(3, 1, 1));

    tween::moveTo(o, {0, 0, 0}, 0.5f, true);
    tween::moveTo(parent, {0, 10, 0}, 0.5f);
    test::stepFrames(*w, 50, 0.01f);
    // The child is tweened in local space while its parent moves, so it ends at the parent's place
    // plus a local offset of zero.
    EXPECT_EQ(o.position(), Vec3(0, 10, 0));
}

TEST(Tween, RotationTurnsEachAngleTheShortestWay) {
    struct Case {
        Vec3 from, to;
        // From 350 to 10 the short way is 20 degrees up through 0, so y may be at least 350 or at
        // most 10, but nothing between.
        float minY, maxY;  // the y angle stays in [minY, maxY] (wrapping through 0 when minY > maxY)
        Vec3 end;
    } cases[] = {
        {{0, 350, 0}, {0, 10, 0}, 350, 10, {0, 10, 0}},
        {{0, 10, 0}, {0, 350, 0}, 350, 10, {0, 350, 0}},
        {{0, 30, 0}, {0, 390, 0}, 30, 30, {0, 30, 0}},      // plus a full turn: no turn at all
        {{0, 0, 0}, {0, -720 + 90, 0}, 0, 90, {0, 90, 0}},  // never more than a turn
    };
    for (bool local : {false, true}) {
        for (const Case& c : cases) {
            auto w = test::makeWorld();
            SceneObject o = w->create("O");
            o.setEulerAngles(c.from);
            tween::rotateTo(o, c.to, 1, local);
            for (int i = 0; i < 100; ++i) {
                w->step(0.01f);
                float y = o.eulerAngles().y;
                // Checked in every frame, because a turn the long way round would reach the same
                // end orientation and pass the final check.
                bool inside = c.minY <= c.maxY ? (y >= c.minY - 1e-3 && y <= c.maxY + 1e-3)
                                               : (y >= c.minY - 1e-3 || y <= c.maxY + 1e-3);
                ASSERT_TRUE(inside) << c.from << " -> " << c.to << " passed y = " << y << " at frame " << i;
            }
            EXPECT_TRUE(Quat::fromEuler(c.end).sameAs(o.rotation(), 1e-5)) << c.to;
        }
    }
}

TEST(Tween, ReachesAnOrientationByItsNearerSetOfAngles) {
    // (180, 0, 180) is the same orientation as (0, 180, 0): half a turn about y,
    // not half turns about x and z together.
    auto w = test::makeWorld();
    SceneObject o = w->create("O");
    tween::rotateTo(o, {180, 0, 180}, 1);
    test::stepFrames(*w, 50, 0.01f);
    // At half the time the eased turn is three quarters done. Turning about x and z instead would
    // show here as a changed x angle and a tilted forward, though the end would be the same.
    EXPECT_NEAR(o.eulerAngles().x, 0, 1e-3);
    EXPECT_NEAR(o.forward().y, 0, 1e-4) << "forward stays level while turning about y";
    test::stepFrames(*w, 50, 0.01f);
    EXPECT_TRUE(Quat::fromEuler({180, 0, 180}).sameAs(o.rotation(), 1e-5));
}

TEST(Tween, TheLastStartedWinsWhileTweensOverlap) {
    auto w = test::makeWorld();
    SceneObject o = w->create("O");
    tween::moveTo(o, {10, 0, 0}, 2);
    Tween second = tween::moveTo(o, {-10, 0, 0}, 1);
    test::stepFrames(*w, 50, 0.01f);
    // Both tweens are running, and the position is the later one's alone: -10 * 0.75 = -7.5, with
    // no blending.
    EXPECT_NEAR(o.position().x, -10 * applyEase(Ease::OutQuad, 0.5f), 1e-4);
    test::stepFrames(*w, 50, 0.01f);
    EXPECT_TRUE(second.done());
    EXPECT_NEAR(o.position().x, -10, 1e-4);
    // The first goes on along its own curve from where it started (0).
    w->step(0.01f);
    // The older tween kept its time while it was overridden: 1.01 s of 2 s is 0.505, so x jumps
    // from -10 to about 7.55.
    EXPECT_NEAR(o.position().x, 10 * applyEase(Ease::OutQuad, 0.505f), 1e-3);
    test::stepFrames(*w, 99, 0.01f);
    EXPECT_NEAR(o.position().x, 10, 1e-4);
    EXPECT_EQ(w->service<Tweens>().running(), 0u);
}

TEST(Tween, StopsSilentlyWhenItsOwnerIsGone) {
    auto w = test::makeWorld();
    LogCapture log;
    SceneObject o = w->create("O");
    SceneObject holder = w->create("Holder");
    Dial& d = holder.add<Dial>();
    Ref<Dial> dial(d);
    float kept = 0;
    Tween move = tween::moveTo(o, {10, 0, 0}, 1);
    Tween fov = tween::field(dial, &Dial::fov, 30.f, 1);
    // This value belongs to no object, so the owner passed in is what ends the tween; here that is
    // the Dial on the holder.
    Tween free = tween::value<float>(*w, dial, [&] { return kept; }, [&](float v) { kept = v; }, 5.f, 1);
    test::stepFrames(*w, 10, 0.01f);
    o.destroyNow();
    holder.destroy();  // at the end of the next frame
    test::stepFrames(*w, 20, 0.01f);
    EXPECT_TRUE(move.done());
    EXPECT_TRUE(fov.done());
    EXPECT_TRUE(free.done());
    // Taken only after the holder is gone, since it lives on through one more frame in which the
    // tween may still write.
    float at = kept;
    test::stepFrames(*w, 20, 0.01f);
    EXPECT_EQ(kept, at) << "the owner's tween no longer writes";
    EXPECT_EQ(w->service<Tweens>().running(), 0u);
    // The message is evaluated only when the expectation fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
    EXPECT_TRUE(w->failureCounts().empty());
    // Starting one on a destroyed object is the caller's missing reference.
    EXPECT_THROW(tween::moveTo(o, {}, 1), MissingReference);
}

TEST(Tween, FieldsPropertiesAndValuesOfEveryKind) {
    auto w = test::makeWorld();
    SceneObject holder = w->create("Holder");
    Ref<Dial> dial(holder.add<Dial>());
    Vec2 anchor{0, 0};
    Vec3 v3{1, 1, 1};
    tween::field(dial, &Dial::fov, 30.f, 0.5f);
    tween::property(dial, &Dial::tint, &Dial::setTint, Rgba{0, 0, 0, 0}, 0.5f);
    tween::value<Vec2>(*w, TweenOwner::scene(), [&] { return anchor; }, [&](Vec2 v) { anchor = v; }, {4, -4}, 0.5f);
    tween::value<Vec3>(*w, holder, [&] { return v3; }, [&](Vec3 v) { v3 = v; }, {3, 3, 3}, 0.5f);
    // Half the duration is 0.75 of the way on the default curve, for each type alike: fov 60 to
    // 37.5, alpha 1 to 0.25, anchor.x 0 to 3, v3.y 1 to 2.5.
    w->step(0.25f);
    EXPECT_NEAR(dial->fov, 60 - 30 * 0.75f, 1e-4);
    EXPECT_NEAR(dial->tint().a, 0.25f, 1e-5);
    EXPECT_NEAR(anchor.x, 3, 1e-5);
    EXPECT_NEAR(v3.y, 2.5f, 1e-5);
    w->step(0.25f);
    EXPECT_FLOAT_EQ(dial->fov, 30);
    EXPECT_EQ(dial->tint(), Rgba(0, 0, 0, 0));
    EXPECT_EQ(anchor, Vec2(4, -4));
    EXPECT_EQ(v3, Vec3(3, 3, 3));
    // Two frames, two writes: starting the tween does not call the setter, and the final value is
    // part of the last frame's step, not an extra call.
    EXPECT_EQ(dial->writes, 2);
}

TEST(Tween, AFailingSetterEndsItsTweenWithOneLogLine) {
    auto w = test::makeWorld();
    LogCapture log;
    SceneObject gone = w->create("Gone");
    gone.destroyNow();
    float v = 0;
    Tween t = tween::value<float>(*w, TweenOwner::scene(), [&] { return v; },
                                  [&](float x) { v = x; gone.setPosition({x, 0, 0}); }, 1.f, 1);
    // Several frames run on purpose: a tween that lived on after the failure would fail again and
    // log more than one line.
    test::stepFrames(*w, 5, 0.01f);
    EXPECT_TRUE(t.done());
    EXPECT_EQ(log.count("tween"), 1);
}

TEST(Tween, KillStopsWhereItIsAndSceneUnloadEndsEverything) {
    auto w = test::makeWorld();
    SceneObject o = w->create("O");
    Tween t = tween::moveTo(o, {10, 0, 0}, 1);
    test::stepFrames(*w, 50, 0.01f);
    t.kill();
    float x = o.position().x;
    test::stepFrames(*w, 10, 0.01f);
    EXPECT_EQ(o.position().x, x);
    float kept = 0;
    Tween scene = tween::value<float>(*w, TweenOwner::scene(), [&] { return kept; }, [&](float f) { kept = f; }, 1.f, 5);
    // No frame is stepped after this, so the tween has to end within the call itself, long before
    // its 5 s are over.
    w->setScene(std::make_unique<Scene>(*w));
    EXPECT_TRUE(scene.done());
    EXPECT_EQ(w->service<Tweens>().running(), 0u);
}

TEST(Tween, EveryEaseRunsFromZeroToOne) {
    for (Ease e : {Ease::OutQuad, Ease::Linear, Ease::InQuad, Ease::InOutQuad}) {
        EXPECT_FLOAT_EQ(applyEase(e, 0), 0);
        EXPECT_FLOAT_EQ(applyEase(e, 1), 1);
        float last = 0;
        for (int i = 1; i <= 100; ++i) {
            float v = applyEase(e, i / 100.f);
            // Beyond the two ends, the curve must never step back, or a tween would visibly
            // reverse.
            EXPECT_GE(v, last);
            last = v;
        }
    }
    EXPECT_FLOAT_EQ(applyEase(Ease::InOutQuad, 0.5f), 0.5f);
}
