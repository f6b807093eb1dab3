// Contacts met on a body's way (Physics::nextContact): where a box moving straight begins
// a contact with a static solid of a tag, by the measures a step begins one with.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "physics/PhysicsFixture.h"

namespace tap::test {
namespace {

constexpr float kDt = 1.f / 30;  // a physics step in every frame

SceneObject floatingBody(World& w, Vec3 pos) {
    SceneObject b = makeBody(w, "Body", pos);
    b.get<RigidBody>()->useGravity = false;
    return b;
}

SceneObject wall(World& w, Vec3 pos, std::string tag = "Wall", bool zone = false) {
    SceneObject o = makeBox(w, "Wall", pos, {1, 1, 1}, zone);
    o.setTag(std::move(tag));
    return o;
}

TEST(ContactSweep, FirstContactAlongTheWayAsAStepWouldBeginIt) {
    struct Case {
        const char* name;
        Vec3 at;  // the solid's place (a unit box); the body, a unit box, moves from the origin
        float yaw;
        Vec3 way;
        std::optional<double> want;  // the fraction of the way; none: no contact begins
        std::string tag = "Wall";
        bool zone = false;
    };
    const double corner = 3 - std::sqrt(0.5);
    const Case cases[] = {
        {"face on: where the faces meet", {3, 0, 0}, 0, {4, 0, 0}, 2.0 / 4},
        {"a turned solid's edge", {3, 0, 0}, 45, {4, 0, 0}, (corner - 0.5) / 4},
        {"short of it", {3, 0, 0}, 0, {1.9f, 0, 0}, std::nullopt},
        {"going away", {3, 0, 0}, 0, {-4, 0, 0}, std::nullopt},
        // Passing it edge to edge (a seam of the track): no patch, no contact.
        {"edge to edge", {1, 1, 3}, 0, {0, 0, 6}, std::nullopt},
        // Gliding along its face: the patch grows to a tenth of the width, 0.1 along z.
        {"along its face", {1, 0, 3}, 0, {0, 0, 6}, (2.5 - 0.5 + 0.1) / 6},
        {"0.5 mm beside it", {1.0005f, 0, 3}, 0, {0, 0, 6}, std::nullopt},
        {"overlapping it now", {0.8f, 0, 0}, 0, {1, 0, 0}, 0.0},
        {"another tag", {3, 0, 0}, 0, {4, 0, 0}, std::nullopt, "Untagged"},
        {"a zone", {3, 0, 0}, 0, {4, 0, 0}, std::nullopt, "Wall", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto w = makeWorld();
        SceneObject body = floatingBody(*w, {0, 0, 0});
        wall(*w, c.at, c.tag, c.zone).setEulerAngles({0, c.yaw, 0});
        Physics& physics = w->service<Physics>();
        auto hit = physics.nextContact(*body.get<BoxCollider>(), c.way, "Wall");
        ASSERT_EQ(hit.has_value(), c.want.has_value());
        if (hit) {
            EXPECT_NEAR(hit->at, *c.want, 1e-5);
            EXPECT_EQ(hit->solid->object().name(), "Wall");
        }
        // Looked for with the zones, in the same walk: the same.
        std::optional<Physics::SolidContact> with;
        physics.nextZoneCrossing(*body.get<BoxCollider>(), c.way, "Wall", with);
        ASSERT_EQ(with.has_value(), hit.has_value());
        if (with) {
            EXPECT_EQ(with->at, hit->at);
        }
    }
}

TEST(ContactSweep, TheNearestOfSeveralAndASolidMovedSinceTheLastStepWhereItStandsNow) {
    auto w = makeWorld();
    SceneObject body = floatingBody(*w, {0, 0, 0});
    wall(*w, {6, 0, 0}).setName("Far");
    SceneObject moved = wall(*w, {40, 0, 0});
    w->step(kDt);
    Physics& physics = w->service<Physics>();
    auto hit = physics.nextContact(*body.get<BoxCollider>(), {8, 0, 0}, "Wall");
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->solid->object().name(), "Far");
    // An animation put it in the way within this frame, far from where the last step saw it.
    moved.setPosition({3, 0, 0});
    hit = physics.nextContact(*body.get<BoxCollider>(), {8, 0, 0}, "Wall");
    ASSERT_TRUE(hit);
    EXPECT_TRUE(hit->solid->object() == moved);
    EXPECT_NEAR(hit->at, 2.0 / 8, 1e-5);
}

TEST(ContactSweep, AContactAStepBeganIsNotMetAgainTillItEnds) {
    auto w = makeWorld();
    SceneObject body = floatingBody(*w, {0, 0, 0});
    wall(*w, {0.9995f, 0, 0});  // half a millimetre into it
    w->step(kDt);
    ASSERT_EQ(body.get<HookRecorder>()->changes(), (std::vector<std::string>{"begin Wall"}));
    Physics& physics = w->service<Physics>();
    EXPECT_FALSE(physics.nextContact(*body.get<BoxCollider>(), {0.5f, 0, 0}, "Wall"));
    body.setPosition({-1, 0, 0});
    w->step(kDt);
    ASSERT_EQ(body.get<HookRecorder>()->changes(), (std::vector<std::string>{"begin Wall", "end Wall"}));
    auto hit = physics.nextContact(*body.get<BoxCollider>(), {1, 0, 0}, "Wall");
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->at, 0.4995 - (body.position().x + 0.5) - 1e-5, 1e-6) << "where the faces meet (less a hair)";
}

}  // namespace
}  // namespace tap::test
