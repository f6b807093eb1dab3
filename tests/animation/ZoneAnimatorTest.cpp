// MovP2 (its move, camera and rotate modes, RotateRound) and RotateCamera: zones that
// act while their trigger object is inside.
#include <gtest/gtest.h>

#include "animation/AnimatorFixture.h"
#include "game/animation/ZoneAnimators.h"
#include "game/line/FollowCamera.h"

using namespace tap;
using namespace tap::game;

namespace {

class ZoneAnimators : public test::AnimatorFixture {
protected:
    /// A zone around the line's start: the line stays in it from the first physics step.
    SceneObject zoneAtTheLine(std::string name) { return addBox(std::move(name), {0, 0.5f, 0}, {2, 2, 2}, "Untagged", true); }
};

}  // namespace

TEST(RotateRound, TurnsAPointAboutALineThroughTheCentre) {
    struct Case {
        Vec3 position, center, axis;
        float angle;
        Vec3 want;
    };
    const Case cases[] = {
        {{0, 0, 1}, {0, 0, 0}, {0, 1, 0}, 90, {1, 0, 0}},      // the example: forward to right
        {{0, 0, 1}, {0, 0, 0}, {0, 7, 0}, 90, {1, 0, 0}},      // the axis's length does not matter
        {{0, 0, 1}, {0, 0, 0}, {0, -1, 0}, 90, {-1, 0, 0}},    // the other way round
        {{5, 2, 4}, {5, 2, 3}, {0, 1, 0}, 180, {5, 2, 2}},     // about a centre off the origin
        {{0, 1, 0}, {0, 0, 0}, {1, 0, 0}, 90, {0, 0, 1}},      // about x: up to forward
        {{2, 3, 4}, {1, 1, 1}, {1, 1, 1}, 120, {4, 2, 3}},     // a third of a turn about the diagonal cycles the axes
        {{3, 0, 0}, {0, 0, 0}, {1, 0, 0}, 45, {3, 0, 0}},      // a point on the axis stays
        {{2, 3, 4}, {1, 1, 1}, {0, 0, 0}, 90, {2, 3, 4}},      // no axis: the point as it is
    };
    for (const Case& c : cases)
        EXPECT_TRUE(near(MovP2::RotateRound(c.position, c.center, c.axis, c.angle), c.want, 1e-5f))
            << c.position << " about " << c.axis << " through " << c.center << " by " << c.angle;
}

TEST_F(ZoneAnimators, MovP2MovesItsObjectOnceWhenTheTriggerObjectIsInsideAndAZeroNewPosOnlyUsesItUp) {
    SceneObject crate = piece("Crate", {4, 0.5f, 0});
    SceneObject other = probe("Other body", "line");
    SceneObject zone = addBox("Zone", {10, 0.5f, 0}, {2, 2, 2}, "Untagged", true);
    auto& m = zone.add<MovP2>();
    m.TriggerObject = lineObject();
    m.MoveObject = crate;
    m.NewPos = {4, 2, 0};
    m.needtime = 0.25f;
    other.setPosition({10, 0.5f, 0});  // another body, even one tagged "line", does not fire it
    frames(5);
    EXPECT_FALSE(m.done());
    EXPECT_TRUE(near(crate.position(), {4, 0.5f, 0}));
    zone.setPosition({0, 0.5f, 0});
    frames(2);  // one physics step
    EXPECT_TRUE(m.done());
    run(0.3);
    EXPECT_TRUE(near(crate.position(), {4, 2, 0}));
    crate.setPosition({4, 0.5f, 0});
    run(0.3);
    EXPECT_TRUE(near(crate.position(), {4, 0.5f, 0})) << "once";

    SceneObject still = piece("Still", {-4, 0.5f, 0});
    auto& z = zoneAtTheLine("Zero zone").add<MovP2>();
    z.TriggerObject = lineObject();
    z.MoveObject = still;
    frames(2);
    EXPECT_TRUE(z.done()) << "a zero NewPos uses up the trigger";
    z.NewPos = {-4, 3, 0};
    run(0.5);
    EXPECT_TRUE(near(still.position(), {-4, 0.5f, 0})) << "and nothing moves";
}

TEST_F(ZoneAnimators, MovP2InCameraModeGivesTheFollowItsOffsetAndTheSmoothTimeOnlyWhenItDiffers) {
    for (float smooth : {0.5f, 0.2f}) {  // the follow's own value, and another
        SCOPED_TRACE("smooth time " + std::to_string(smooth));
        SetUp();
        SceneObject cam = piece("Follower");
        auto& f = cam.add<follow>();
        f.mainObject = lineObject();
        f.smoothTime = 0.5f;
        f.Vector = {0, 5, -5};
        auto& m = zoneAtTheLine("Camera zone").add<MovP2>();
        m.TriggerObject = lineObject();
        m.MoveObject = cam;
        m.IsCamera = true;
        m.NewPos = {0, 0, 0};  // camera mode acts on a zero offset too
        m.Camera = f;
        m.IfIsCameraIsTrueThisIsTheCameraSmoothTime = smooth;
        frames(2);
        EXPECT_TRUE(m.done());
        EXPECT_TRUE(f.Vector == Vec3::zero());
        EXPECT_EQ(f.smoothTime, smooth);
    }
}

TEST_F(ZoneAnimators, MovP2InRotateModeSwingsItsObjectAboutTheCentreForRotateTimeSteps) {
    for (bool spaceWorld : {true, false}) {
        SCOPED_TRACE(spaceWorld ? "world" : "local");
        SetUp();
        SceneObject rig = piece("Rig", {0, 0, 10});  // local positions are the rig's
        SceneObject centre = world->create("Centre", rig);
        SceneObject moon = world->create("Moon", rig);
        centre.setLocalPosition({1, 0, 0});
        moon.setLocalPosition({1, 0, 3});
        auto& m = zoneAtTheLine("Swing zone").add<MovP2>();
        m.TriggerObject = lineObject();
        m.MoveObject = moon;
        m.ForwardObject = centre;
        m.RotateForward = {0, 2, 0};
        m.IsRotate = true;
        m.RotateSpeed = 10;
        m.RotateTime = 9;
        m.SpaceWorld = spaceWorld;
        run(0.5);  // 25 physics steps with the line in the zone; the swing takes 9 of them
        EXPECT_EQ(m.i, 9.f);
        EXPECT_FALSE(m.done()) << "the rotate mode leaves Done alone";
        EXPECT_TRUE(near(moon.localPosition(), {4, 0, 0}, 1e-4f)) << "a quarter turn about the centre";
        EXPECT_TRUE(near(moon.position(), {4, 0, 10}, 1e-4f));
    }
}

TEST_F(ZoneAnimators, RotateCameraJumpsThePivotToTheLineAndSwingsTheRealCameraAboutIt) {
    SceneObject pivot = piece("Pivot", {3, 2, -6});
    SceneObject cam = world->create("Camera", pivot);
    cam.setLocalPosition({-3, 2, 1});  // the camera stands at (0, 4, -5), 5 behind the line's start
    SceneObject zone = addBox("Swing", {0, 0.5f, 0}, {2, 2, 2}, "Untagged", true);
    auto& r = zone.add<RotateCamera>();
    r.MainLine = line();
    r.TriggerObject = lineObject();
    r.TheCamera = pivot;
    r.TheRealCamera = cam;
    r.NewRot = {0, 90, 0};
    r.needtime = 0.5f;
    frames(2);  // the first physics step
    EXPECT_TRUE(r.done());
    EXPECT_TRUE(near(pivot.position(), lineObject().position()));
    run(0.6);
    EXPECT_TRUE(test::sameTurn(pivot.eulerAngles(), {0, 90, 0}));
    // Behind the line (0, 0, -5 from it) swung a quarter turn to its left (-5, 0, 0).
    EXPECT_TRUE(near(cam.position(), lineObject().position() + Vec3{-5, 3.5f, 0}, 1e-3f));
}
