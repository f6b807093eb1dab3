// Rigid bodies: jumps, kinematic holds, gravity switches, rotation freezes.

#include <gtest/gtest.h>

#include "physics/PhysicsFixture.h"

namespace tap::test {
namespace {

constexpr float kDt = 1.f / 60;

// An instant velocity change up from rest on the ground gives a jump of v^2 / 2g,
// whatever the mass.
TEST(Bodies, JumpHeightMatchesTheVelocityChange) {
    struct Case { float v, mass; };
    for (Case c : {Case{3, 1}, Case{5, 0.2f}, Case{8, 50}, Case{12, 1}}) {
        auto w = makeWorld();
        makeBox(*w, "Ground", {0, 0, 0}, {4, 1, 4});
        SceneObject body = makeBody(*w, "Body", {0, 1.0f, 0});
        auto& rb = *body.get<RigidBody>();
        rb.mass = c.mass;
        stepFrames(*w, 30, kDt);
        float start = body.position().y;
        rb.addVelocityChange({0, c.v, 0});
        float top = start;
        for (int f = 0; f < 240; ++f) {
            w->step(0.02f);
            top = std::max(top, body.position().y);
        }
        float want = c.v * c.v / (2 * 9.81f);
        EXPECT_NEAR(top - start, want, want * 0.02f) << "v " << c.v << " mass " << c.mass;
    }
}

TEST(Bodies, KinematicBodyFreezesAndFallsAgainWhenDynamic) {
    auto w = makeWorld();
    SceneObject body = makeBody(*w, "Body", {0, 50, 0});
    auto& rb = *body.get<RigidBody>();
    stepFrames(*w, 30, kDt);
    ASSERT_LT(rb.velocity().y, -4.f);
    rb.isKinematic = true;
    stepFrames(*w, 2, kDt);
    Vec3 held = body.position();
    stepFrames(*w, 60, kDt);
    EXPECT_EQ(body.position(), held);
    rb.isKinematic = false;
    w->step(0.02f);
    EXPECT_NEAR(rb.velocity().y, -9.81f * 0.02f, 1e-4f) << "it starts again from rest";
    stepFrames(*w, 30, kDt);
    EXPECT_LT(body.position().y, held.y - 1.f);
}

// World gravity off, on and flipped; a body's own gravity switch.
TEST(Bodies, GravityCanBeSwitchedAndFlipped) {
    auto w = makeWorld();
    auto& physics = w->service<Physics>();
    SceneObject body = makeBody(*w, "Body", {0, 10, 0});
    auto& rb = *body.get<RigidBody>();
    EXPECT_EQ(physics.gravity(), (Vec3{0, -9.81f, 0}));

    physics.setGravity({0, 0, 0});
    stepFrames(*w, 30, kDt);
    EXPECT_NEAR(body.position().y, 10.f, 1e-5f);

    physics.setGravity({0, -9.81f, 0});
    stepFrames(*w, 30, kDt);
    EXPECT_LT(body.position().y, 9.f);

    physics.setGravity({0, 9.81f, 0});
    rb.setVelocity({});
    float before = body.position().y;
    stepFrames(*w, 30, kDt);
    EXPECT_GT(body.position().y, before + 1.f);

    rb.useGravity = false;
    rb.setVelocity({});
    before = body.position().y;
    stepFrames(*w, 30, kDt);
    EXPECT_NEAR(body.position().y, before, 1e-5f);

    physics.setGravity({0, NAN, 0});  // ignored, with a log line
    EXPECT_EQ(physics.gravity(), (Vec3{0, 9.81f, 0}));
}

// A body landing half over an edge tips over unless its rotation is frozen.
//    [B]
//     [ground]
TEST(Bodies, FrozenRotationKeepsABodyUpright) {
    for (bool frozen : {true, false}) {
        auto w = makeWorld();
        makeBox(*w, "Ground", {0, 0, 0});
        SceneObject body = makeBody(*w, "Body", {0.8f, 1.2f, 0});
        body.get<RigidBody>()->setFreezeRotation(frozen);
        stepFrames(*w, 120, kDt);
        Quat r = body.rotation();
        EXPECT_EQ(r.sameAs(Quat::identity(), 1e-4f), frozen) << "frozen " << frozen;
    }
}

// Code moves a body every frame; it keeps the velocity physics gave it, and the
// body's collider offset is kept.
TEST(Bodies, CodeMovesKeepVelocityAndCentre) {
    auto w = makeWorld();
    SceneObject body = makeBody(*w, "Body", {0, 100, 0});
    body.get<BoxCollider>()->setCenter({0, -0.5f, 0});
    body.get<BoxCollider>()->setSize({1, 2, 1});
    stepFrames(*w, 30, kDt);
    float vy = body.get<RigidBody>()->velocity().y;
    body.setPosition({5, body.position().y, 0});
    w->step(0.02f);
    EXPECT_NEAR(body.position().x, 5.f, 1e-5f);
    EXPECT_NEAR(body.get<RigidBody>()->velocity().y, vy - 9.81f * 0.02f, 1e-3f);
    // The box hangs 0.5 below the object: a ray from 1.2 below the object hits nothing
    // of it, a ray from beside it hits its side at the right height.
    RaycastHit hit;
    Vec3 p = body.position();
    ASSERT_TRUE(w->service<Physics>().raycast(p + Vec3{-3, -1.4f, 0}, Vec3::right(), 5, &hit));
    EXPECT_NEAR(hit.point.x, 4.5f, 1e-3f);
    EXPECT_FALSE(w->service<Physics>().raycast(p + Vec3{-3, -1.6f, 0}, Vec3::right(), 5));
}

}  // namespace
}  // namespace tap::test
