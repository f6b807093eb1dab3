// Ray casts: the closest solid box, seen through zones and ray-ignoring boxes.

#include <gtest/gtest.h>

#include "physics/PhysicsFixture.h"

namespace tap::test {
namespace {

// Looking down from y = 10 at x = 0:
//   zone (y 6..8)  ignored box (y 4..5)  box A (y 0..1)  box B (y -3..-2)
TEST(Raycast, FindsTheClosestSolidBoxPastZonesAndIgnoredLayers) {
    auto w = makeWorld();
    auto& physics = w->service<Physics>();
    makeBox(*w, "Zone", {0, 7, 0}, {2, 2, 2}, true);
    makeBox(*w, "Ignored", {0, 4.5f, 0}).setLayer(kIgnoreRaycastLayer);
    SceneObject a = makeBox(*w, "A", {0, 0.5f, 0});
    makeBox(*w, "B", {0, -2.5f, 0});
    SceneObject turned = makeBox(*w, "Turned", {10, 0, 0}, {2, 2, 2});
    turned.setEulerAngles({0, 0, 45});

    struct Case { const char* what; Vec3 origin, dir; float length; const char* hit; float distance; };
    const Case cases[] = {
        {"down to A", {0, 10, 0}, {0, -1, 0}, 20, "A", 9},
        {"too short for A", {0, 10, 0}, {0, -1, 0}, 8.9f, nullptr, 0},
        {"from inside A: A unseen", {0, 0.5f, 0}, {0, -1, 0}, 20, "B", 2.5f},
        {"unnormalised direction", {0, 10, 0}, {0, -7, 0}, 20, "A", 9},
        {"sideways misses", {0, 10, 0}, {1, 0, 0}, 5, nullptr, 0},
        {"turned box corner", {10, 10, 0}, {0, -1, 0}, 20, "Turned", 10 - std::sqrt(2.f)},
        {"zero length", {0, 10, 0}, {0, -1, 0}, 0, nullptr, 0},
        {"zero direction", {0, 10, 0}, {0, 0, 0}, 20, nullptr, 0},
        {"not a number", {NAN, 10, 0}, {0, -1, 0}, 20, nullptr, 0},
    };
    for (const Case& c : cases) {
        RaycastHit hit;
        bool got = physics.raycast(c.origin, c.dir, c.length, &hit);
        EXPECT_EQ(got, c.hit != nullptr) << c.what;
        if (!got || !c.hit) continue;
        EXPECT_EQ(hit.object.name(), c.hit) << c.what;
        EXPECT_NEAR(hit.distance, c.distance, 1e-3f) << c.what;
    }
    RaycastHit hit;
    ASSERT_TRUE(physics.raycast({0, 10, 0}, Vec3::down(), 20, &hit));
    EXPECT_EQ(hit.collider, a.get<BoxCollider>().get());
    EXPECT_EQ(hit.normal, Vec3::up());
    EXPECT_NEAR(hit.point.y, 1.f, 1e-4f);
}

// Rays see boxes wherever they are: far from any body (outside the simulation), just
// moved by code, and not any more once switched off or destroyed.
TEST(Raycast, SeesFarBoxesAndMovesAtOnce) {
    auto w = makeWorld();
    auto& physics = w->service<Physics>();
    makeBody(*w, "Body", {0, 0, 0}).get<RigidBody>()->useGravity = false;
    SceneObject far = makeBox(*w, "Far", {500, 0, 0});
    stepFrames(*w, 3);
    EXPECT_EQ(physics.simulatedObjects().size(), 1u) << "only the body";
    EXPECT_TRUE(physics.raycast({500, 10, 0}, Vec3::down(), 20));
    // A long ray across many empty cells.
    RaycastHit hit;
    ASSERT_TRUE(physics.raycast({2, 0, 0}, Vec3::right(), 1000, &hit));
    EXPECT_EQ(hit.object, far);

    far.setPosition({600, 0, 0});
    EXPECT_FALSE(physics.raycast({500, 10, 0}, Vec3::down(), 20));
    EXPECT_TRUE(physics.raycast({600, 10, 0}, Vec3::down(), 20));
    far.get<BoxCollider>()->setEnabled(false);
    EXPECT_FALSE(physics.raycast({600, 10, 0}, Vec3::down(), 20));
    far.get<BoxCollider>()->setEnabled(true);
    far.destroyNow();
    EXPECT_FALSE(physics.raycast({600, 10, 0}, Vec3::down(), 20));
}

}  // namespace
}  // namespace tap::test
