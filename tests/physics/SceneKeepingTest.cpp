// How the physics world keeps up with the scene: bad values, far boxes, scene loads.

#include <gtest/gtest.h>

#include "engine/log/Log.h"
#include "physics/PhysicsFixture.h"

namespace tap::test {
namespace {

constexpr float kDt = 1.f / 60;

// Bad sizes and positions are logged with the object's path and the collider is left
// out (a body falls through it); fixing the value brings it back.
TEST(SceneKeeping, BadSizesAndPositionsAreLoggedAndLeftOut) {
    struct Case { const char* what; Vec3 size, scale, pos; };
    const Case cases[] = {
        {"zero size", {0, 1, 1}, {4, 1, 4}, {0, 0, 0}},
        {"negative size", {1, -1, 1}, {4, 1, 4}, {0, 0, 0}},
        {"size not a number", {1, NAN, 1}, {4, 1, 4}, {0, 0, 0}},
        {"zero scale", {1, 1, 1}, {4, 0, 4}, {0, 0, 0}},
        {"position not a number", {1, 1, 1}, {4, 1, 4}, {0, NAN, 0}},
        {"infinite position", {1, 1, 1}, {4, 1, 4}, {INFINITY, 0, 0}},
    };
    for (const Case& c : cases) {
        LogCapture logged;
        auto w = makeWorld();
        SceneObject track = w->create("Track");
        SceneObject ground = w->create("Ground", track);
        ground.setLocalScale(c.scale);
        ground.setPosition(c.pos);
        ground.add<BoxCollider>().setSize(c.size);
        SceneObject body = makeBody(*w, "Body", {0, 2, 0});
        stepFrames(*w, 60, kDt);
        EXPECT_TRUE(logged.contains("/Track/Ground")) << c.what;
        EXPECT_EQ(logged.count("/Track/Ground"), 1) << c.what << ": logged once";
        EXPECT_TRUE(body.get<HookRecorder>()->events.empty()) << c.what;
        EXPECT_LT(body.position().y, 0.f) << c.what << ": fell through";

        // Fixed: the ground is back.
        ground.setLocalScale({4, 1, 4});
        ground.setPosition({0, 0, 0});
        ground.get<BoxCollider>()->setSize({1, 1, 1});
        body.setPosition({0, 2, 0});
        body.get<RigidBody>()->setVelocity({});
        stepFrames(*w, 60, kDt);
        EXPECT_EQ(body.get<HookRecorder>()->events, std::vector<std::string>{"begin Ground"}) << c.what;
    }
    LogCapture logged;
    auto w = makeWorld();
    SceneObject b = makeBody(*w, "Heavy", {0, 0, 0});
    b.get<RigidBody>()->mass = -2;
    stepFrames(*w, 3, kDt);
    EXPECT_TRUE(logged.contains("/Heavy")) << "a bad mass is reported";
    EXPECT_LT(b.get<RigidBody>()->velocity().y, 0.f) << "and the body still falls";
}

// Static boxes join the simulation only near a rigid body: a body running along a
// 2,000-box track keeps a handful in, and each box joins before the body reaches it.
TEST(SceneKeeping, FarStaticBoxesStayOutOfTheSimulation) {
    auto w = makeWorld();
    auto& physics = w->service<Physics>();
    for (int i = 0; i < 2000; ++i) makeBox(*w, "Block " + std::to_string(i), {float(i), 0, 0});
    SceneObject line = makeBody(*w, "Line", {0, 1.0f, 0});
    auto& heard = *line.get<HookRecorder>();
    size_t most = 0;
    for (int f = 0; f < 600; ++f) {
        line.translate({12 * kDt, 0, 0}, Space::World);
        w->step(kDt);
        most = std::max(most, physics.stats().simulated);
        ASSERT_TRUE(groundTest(*w, line)) << "frame " << f;
    }
    EXPECT_EQ(physics.stats().colliders, 2001u);
    EXPECT_LT(most, 120u);
    EXPECT_EQ(heard.count("begin Block 100"), 1);
    EXPECT_EQ(heard.count("end Block 100"), 1);
    EXPECT_EQ(heard.count("begin Block 119"), 1);
    EXPECT_NEAR(line.position().y, 1.f, 0.01f);

    // A far box moved next to the body by code joins at once.
    SceneObject far = w->scene().find("Block 1999");
    far.setPosition(line.position() + Vec3{0, 0, 1});
    w->step(0.02f);
    EXPECT_EQ(heard.count("begin Block 1999"), 1);
}

// The world has the physics service as soon as a collider exists; a new scene starts
// from a clean physics world.
TEST(SceneKeeping, ServiceJoinsWithTheFirstColliderAndSceneLoadsStartClean) {
    auto w = makeWorld();
    EXPECT_EQ(w->findService<Physics>(), nullptr);
    makeBox(*w, "Box", {0, 0, 0});
    ASSERT_NE(w->findService<Physics>(), nullptr);
    makeBody(*w, "Body", {0, 0.9f, 0});
    stepFrames(*w, 5, kDt);
    w->setScene(std::make_unique<Scene>(*w, "Next"));
    auto s = w->service<Physics>().stats();
    EXPECT_EQ(s.colliders, 0u);
    EXPECT_EQ(s.simulated, 0u);
    SceneObject b = makeBody(*w, "Body", {0, 0.9f, 0});
    makeBox(*w, "Box", {0, 0, 0});
    stepFrames(*w, 5, kDt);
    EXPECT_EQ(b.get<HookRecorder>()->changes(), std::vector<std::string>{"begin Box"});
}

}  // namespace
}  // namespace tap::test
