// The follow camera, its retargeting zones, the plain follower and the shake.
#include <gtest/gtest.h>

#include "engine/physics/BoxCollider.h"
#include "engine/physics/RigidBody.h"
#include "game/line/FollowCamera.h"
#include "support/TestWorld.h"

using namespace tap;
using namespace tap::game;

namespace {

// A world with a target and a follow camera already linked to it. The members are built in the
// order they are declared and destroyed in reverse, so `world` has to stay first: the objects and
// the `follow` reference live in it. SetUp sets Line before any frame runs, so the camera has its
// target from its first update.
struct Cameras : ::testing::Test {
    std::unique_ptr<World> world = test::makeWorld();
    SceneObject target = world->create("Target");
    SceneObject cam = world->create("Camera");
    FollowCamera& follow = cam.add<FollowCamera>();

    void SetUp() override {
        target.setTag("line");
        follow.Line = target;
    }
    void frames(int n) { test::stepFrames(*world, n); }
    /// A zone at the origin and a body tagged `tag` dropped into it.
    SceneObject zoneWith(Behaviour*& added, bool shake, std::string tag = "line") {
        SceneObject z = world->create("Zone");
        z.setLocalScale({4, 4, 4});
        z.add<BoxCollider>().setTrigger(true);
        // The caller gets the base type and casts it back, so its cast has to match `shake`: false
        // gives a ChangeFollowCamera.
        if (shake) added = &z.add<CameraShakeTrigger>();
        else added = &z.add<ChangeFollowCamera>();
        SceneObject body = world->create("Body");
        body.setTag(std::move(tag));
        body.setPosition({0, 0, 0});
        body.add<BoxCollider>();
        // Kinematic, so that gravity does not pull the body out of the zone before the test has
        // looked.
        body.add<RigidBody>().isKinematic = true;
        return z;
    }
};

}  // namespace

TEST_F(Cameras, FollowCameraTakesTheShortWayFrom350To10) {
    follow.targetX = 350;
    frames(1);
    // One degree a second over one frame of 1/60 s is about 0.017 degrees, well inside the
    // tolerance.
    EXPECT_NEAR(follow.x, 350, 0.1) << "starts at its target angles (the velocity state starts at 1 degree a second)";
    follow.targetX = 10;
    for (int i = 0; i < 600; ++i) {
        frames(1);
        // The angle may run on past 360, so it is wrapped first: 365 counts as 5 and lies on the
        // short arc. Checking each frame matters, since a camera that went the long way through
        // 180 would end at the same angle.
        float x = wrapDegrees360(follow.x);
        ASSERT_TRUE(x >= 349.9f || x <= 10.01f) << "left the short arc at " << x;
    }
    EXPECT_NEAR(deltaAngle(follow.x, 10), 0, 0.05);
    EXPECT_NEAR(cam.eulerAngles().x, 10, 0.05);
}

TEST_F(Cameras, FollowsTheTargetOfTheFrameItDraws) {
    // With both angles at 0 the view runs along +z, so the camera belongs at the target's z minus
    // 10: first -10, and 40 once the target stands at 50.
    follow.targetX = 0;
    follow.targetY = 0;
    follow.TargetDistance = 10;
    follow.SmoothTime = 0.01f;  // nearly no smoothing
    frames(1);
    target.setPosition({0, 0, 50});
    frames(1);
    EXPECT_TRUE(cam.position() == follow.position) << "the frame shows the placement it computed";
    EXPECT_GT(cam.position().z, 20) << "already after the target moved in this frame (it stood at -10)";
    for (int i = 0; i < 60; ++i) frames(1);
    EXPECT_NEAR(cam.position().z, 40, 0.01) << "behind the target along the view";
}

TEST_F(Cameras, ChangeFollowCameraWritesItsTargetsAsItsSwitchesSay) {
    Behaviour* b = nullptr;
    zoneWith(b, false);
    auto& change = static_cast<ChangeFollowCamera&>(*b);
    change.FollowCamera = follow;
    change.ActiveRot = false;
    change.ActiveOffset = false;
    change.targetX = 10;
    change.targetY = 20;
    change.targetZ = 30;
    change.TargetDistance = 7;
    change.SmoothTime = 0.5f;
    change.needtime = 0.25f;
    // Unlike the camera's own offset below, so that a write made in spite of the switch would
    // show.
    change.pivotOffset = {1, 2, 3};
    follow.pivotOffset = {9, 9, 9};
    frames(2);
    // 45 is the value the camera came with; the zone's 10 must not arrive.
    EXPECT_EQ(follow.targetX, 45) << "ActiveRot off leaves x";
    EXPECT_EQ(follow.targetY, 20);
    EXPECT_EQ(follow.targetZ, 30);
    EXPECT_EQ(follow.TargetDistance, 7);
    EXPECT_EQ(follow.SmoothTime, 0.5f);
    EXPECT_EQ(follow.needtime, 0.25f);
    EXPECT_TRUE(follow.pivotOffset == (Vec3{9, 9, 9})) << "ActiveOffset off leaves the offset";
}

TEST_F(Cameras, ZonesIgnoreBodiesNotTaggedLine) {
    Behaviour* b = nullptr;
    zoneWith(b, false, "Untagged");
    auto& change = static_cast<ChangeFollowCamera&>(*b);
    change.FollowCamera = follow;
    change.targetY = 99;
    frames(2);
    EXPECT_EQ(follow.targetY, 45);
}

TEST_F(Cameras, ASecondShakeEndsAtTheEarlierTimerAndJitterStaysWithinQuakeOverFive) {
    // A child of the camera, so the jitter can be measured in local space, apart from where the
    // camera stands.
    SceneObject shaker = world->create("Shaker", cam);
    CameraShake& shake = shaker.add<CameraShake>();
    follow.setEnabled(false);  // the gate stops the follow camera; the shake still works
    Vec3 home = shaker.localPosition();
    CameraShake::ShakeFor(1.0f, 0.5f);
    frames(1);
    EXPECT_TRUE(CameraShake::startShake);
    EXPECT_FALSE(CameraShake::started);
    double maxOff = 0;
    for (int i = 0; i < 30; ++i) {  // 0.5 s in, a second request of 2 s
        frames(1);
        maxOff = std::max<double>(maxOff, (shaker.localPosition() - home).length());
    }
    EXPECT_GT(maxOff, 0.0);
    // A strength of 0.5 allows 0.1 units of jitter; the small addition covers float rounding.
    EXPECT_LE(maxOff, 0.5 / 5 + 1e-5);
    CameraShake::ShakeFor(2.0f, 0.1f);
    frames(1);
    EXPECT_LE((shaker.localPosition() - home).length(), 0.1 / 5 + 1e-5) << "the new strength from the next late frame";
    // The first timer (1 s) ends the shake, not the second (2 s).
    test::stepFrames(*world, 31);
    // 1 + 30 + 1 + 31 frames are 63, or 1.05 s at 60 a second: just past the first timer, while
    // the second would run to about 2.5 s.
    EXPECT_FALSE(CameraShake::startShake);
    Vec3 rest = shaker.localPosition();
    frames(5);
    EXPECT_TRUE(shaker.localPosition() == rest) << "no jitter once the shake ended";
    EXPECT_TRUE(cam.position() == Vec3{}) << "the disabled follow camera stays put";
    (void)shake;
}

TEST_F(Cameras, FollowTrailsWithItsOffsetAndTurnsOnceAtTheStart) {
    SceneObject trailer = world->create("Trailer");
    // The namespace is needed here, because the fixture's member `follow` hides the component type
    // of that name.
    game::follow& f = trailer.add<game::follow>();
    f.mainObject = target;
    f.Vector = {0, 5, -5};
    f.Rotation = {0, 90, 0};
    f.smoothTime = 0.1f;
    target.setPosition({10, 0, 0});
    // Two seconds are twenty smoothing times, enough for the trailer to settle at the target plus
    // its offset, (10, 5, -5).
    for (int i = 0; i < 120; ++i) frames(1);
    EXPECT_NEAR((trailer.position() - Vec3{10, 5, -5}).length(), 0, 0.01);
    EXPECT_NEAR(trailer.eulerAngles().y, 90, 1e-3);
}
