// Zones: entries, stays and exits, zones whose size changes, colliders switched off
// and objects destroyed from inside a hook.

#include <gtest/gtest.h>

#include "physics/PhysicsFixture.h"

namespace tap::test {
namespace {

constexpr float kDt = 1.f / 60;

SceneObject floatingBody(World& w, std::string name, Vec3 pos) {
    SceneObject b = makeBody(w, std::move(name), pos);
    b.get<RigidBody>()->useGravity = false;
    return b;
}

// A body moved by code through a zone: [B] -> |zone| -> past it.
TEST(Zones, PassingThroughGivesOneEnterStaysAndOneExitOnBothSides) {
    auto w = makeWorld();
    SceneObject zone = makeBox(*w, "Zone", {5, 0, 0}, {2, 2, 2}, true);
    auto& zoneHeard = zone.add<HookRecorder>();
    SceneObject body = floatingBody(*w, "Body", {0, 0, 0});
    auto& heard = *body.get<HookRecorder>();

    for (int f = 0; f < 120; ++f) {
        body.translate({0.1f, 0, 0}, Space::World);
        w->step(kDt);
    }
    EXPECT_EQ(heard.changes(), (std::vector<std::string>{"enter Zone", "exit Zone"}));
    EXPECT_EQ(zoneHeard.changes(), (std::vector<std::string>{"enter Body", "exit Body"}));
    // Overlapping from x = 3.5 to 6.5 at 6 units/s: about 0.5 s, 25 steps.
    EXPECT_NEAR(heard.count("stay Zone"), 25, 3);
    EXPECT_EQ(zoneHeard.count("stay Body"), heard.count("stay Zone"));
    // Stays come between the enter and the exit, never after.
    EXPECT_EQ(heard.events.front(), "enter Zone");
    EXPECT_EQ(heard.events.back(), "exit Zone");
    // The zone does not block: the body went where code put it.
    EXPECT_NEAR(body.position().x, 12.f, 1e-3f);
}

// A body rests inside a zone that shrinks a little every frame (as the tapering tap
// markers do); it exits exactly once, when it is out.
TEST(Zones, ShrinkingZoneKeepsReportingAndExitsOnce) {
    auto w = makeWorld();
    SceneObject zone = makeBox(*w, "Zone", {0, 0, 0}, {1, 1, 1}, true);
    auto& box = *zone.get<BoxCollider>();
    box.setSize({6, 6, 6});
    SceneObject body = floatingBody(*w, "Body", {2, 0, 0});  // spans x 1.5..2.5
    auto& heard = *body.get<HookRecorder>();

    int exitFrame = -1;
    for (int f = 0; f < 240; ++f) {
        box.setSize(box.size() * 0.99f);
        w->step(kDt);
        if (exitFrame < 0 && heard.count("exit Zone") > 0) exitFrame = f;
    }
    EXPECT_EQ(heard.changes(), (std::vector<std::string>{"enter Zone", "exit Zone"}));
    // Out once the half size is below 1.5: 6 * 0.99^f < 3 at f = 69.
    EXPECT_NEAR(exitFrame, 69, 2);
    EXPECT_GE(heard.count("stay Zone"), 40);
}

// A zone growing from far away reaches a resting body, whoever sets its size: code,
// or the field table (as a scene file or an editor command does). The size is a
// property: physics hears of the change, nothing compares sizes between steps.
TEST(Zones, GrowingZoneFromFarAwayReachesTheBody) {
    for (bool throughTable : {false, true}) {
        auto w = makeWorld();
        SceneObject zone = makeBox(*w, "Zone", {30, 0, 0}, {1, 1, 1}, true);
        SceneObject body = floatingBody(*w, "Body", {0, 0, 0});
        stepFrames(*w, 10, kDt);
        BoxCollider& box = *zone.get<BoxCollider>();
        if (throughTable) {
            const FieldDesc* size = componentTypeOf<BoxCollider>().field("size");
            ASSERT_TRUE(size && size->isProperty());
            size->write(static_cast<Component*>(&box), [](void* v) { *static_cast<Vec3*>(v) = {62, 1, 1}; });
        } else {
            box.setSize({62, 1, 1});
        }
        EXPECT_EQ(box.size(), (Vec3{62, 1, 1}));
        stepFrames(*w, 2, kDt);
        EXPECT_EQ(body.get<HookRecorder>()->changes(), std::vector<std::string>{"enter Zone"})
            << (throughTable ? "through the table" : "by code");
    }
}

TEST(Zones, PairsWithoutARigidBodyReportNothing) {
    auto w = makeWorld();
    SceneObject zone = makeBox(*w, "Zone", {0, 0, 0}, {4, 4, 4}, true);
    auto& zoneHeard = zone.add<HookRecorder>();
    SceneObject inside = makeBox(*w, "Static", {0, 0, 0});
    auto& insideHeard = inside.add<HookRecorder>();
    stepFrames(*w, 30, kDt);
    inside.translate({0.5f, 0, 0});
    stepFrames(*w, 30, kDt);
    EXPECT_TRUE(zoneHeard.events.empty());
    EXPECT_TRUE(insideHeard.events.empty());
}

// Switching the zone's collider off, making its object inactive or destroying it
// takes it out at once; switching it on again is a new entry. Disabled behaviours
// still hear hooks; behaviours on inactive objects do not.
TEST(Zones, SwitchedOffInactiveOrDestroyedZonesLeaveAtOnce) {
    auto w = makeWorld();
    SceneObject zone = makeBox(*w, "Zone", {0, 0, 0}, {4, 4, 4}, true);
    SceneObject body = floatingBody(*w, "Body", {0, 0, 0});
    auto& heard = *body.get<HookRecorder>();
    heard.setEnabled(false);

    stepFrames(*w, 5, kDt);
    EXPECT_EQ(heard.changes(), std::vector<std::string>{"enter Zone"});
    zone.get<BoxCollider>()->setEnabled(false);
    heard.events.clear();
    stepFrames(*w, 5, kDt);
    EXPECT_TRUE(heard.events.empty());

    zone.get<BoxCollider>()->setEnabled(true);
    stepFrames(*w, 1, 0.02f);
    EXPECT_EQ(heard.events, (std::vector<std::string>{"enter Zone", "stay Zone"}));

    zone.setActive(false);
    heard.events.clear();
    stepFrames(*w, 5, kDt);
    EXPECT_TRUE(heard.events.empty());
    zone.setActive(true);
    stepFrames(*w, 5, kDt);
    EXPECT_EQ(heard.changes(), std::vector<std::string>{"enter Zone"});

    zone.destroyNow();
    heard.events.clear();
    stepFrames(*w, 5, kDt);
    EXPECT_TRUE(heard.events.empty());

    // The body's own object made inactive hears nothing, even from a new zone.
    makeBox(*w, "Zone 2", {0, 0, 0}, {4, 4, 4}, true);
    body.setActive(false);
    stepFrames(*w, 5, kDt);
    EXPECT_TRUE(heard.events.empty());
}

// Hooks that destroy objects: the body's enter hook destroys the zone it entered and
// another zone; the second zone's hooks never come and nothing dangles.
TEST(Zones, DestroyingObjectsInsideHooksIsSafe) {
    auto w = makeWorld();
    SceneObject a = makeBox(*w, "A", {0, 0, 0}, {4, 4, 4}, true);
    SceneObject b = makeBox(*w, "B", {0, 0, 0}, {4, 4, 4}, true);
    int bHeard = 0;
    b.add<HookRecorder>().onEvent = [&](const std::string&) { ++bHeard; };
    SceneObject body = floatingBody(*w, "Body", {0, 0, 0});
    auto& heard = *body.get<HookRecorder>();
    heard.onEvent = [&](const std::string& e) {
        if (e == "enter A") {
            a.destroyNow();
            b.destroy();  // at the end of the frame: B still hears this step
        }
    };
    stepFrames(*w, 5, kDt);
    EXPECT_FALSE(a.alive());
    EXPECT_FALSE(b.alive());
    EXPECT_EQ(heard.changes(), (std::vector<std::string>{"enter A", "enter B"}));
    EXPECT_EQ(bHeard, 2);  // "enter Body", "stay Body" in the one step

    // A body destroying itself in its own contact hook.
    auto w2 = makeWorld();
    makeBox(*w2, "Ground", {0, 0, 0}, {4, 1, 4});
    SceneObject falling = makeBody(*w2, "Falling", {0, 2, 0});
    falling.get<HookRecorder>()->onEvent = [&](const std::string&) { falling.destroyNow(); };
    stepFrames(*w2, 120, kDt);
    EXPECT_FALSE(falling.alive());
    EXPECT_EQ(w2->service<Physics>().stats().bodies, 0u);
}

// A long thin zone turns a quarter round while no body is near (as spinning pickups
// do, turned far from the line without being sent anew); a body that comes later meets
// it as it stands now, not as it stood when it was last sent.
TEST(Zones, AZoneTurnedWhileNoBodyWasNearIsMetAsItStandsNow) {
    struct Case {
        float turn;  // degrees about y, in steps of one a frame
        float x;     // where the body crosses z = 0
        bool meets;
    };
    // Along x before the turn (6 long across x, 0.2 along z), along z after a quarter.
    for (Case c : {Case{0, 2.5f, true}, Case{90, 2.5f, false}, Case{90, 0, true}, Case{45, 1.5f, true}}) {
        SCOPED_TRACE("turned " + std::to_string(c.turn) + ", crossing at x = " + std::to_string(c.x));
        auto w = makeWorld();
        SceneObject zone = makeBox(*w, "Zone", {0, 0, 0}, {6, 1, 0.2f}, true);
        SceneObject body = floatingBody(*w, "Body", {c.x, 0, -40});
        body.setLocalScale({0.2f, 0.2f, 0.2f});
        auto& heard = *body.get<HookRecorder>();
        w->step(kDt);
        for (int f = 0; f < static_cast<int>(c.turn); ++f) {
            zone.rotate({0, 1, 0}, Space::Self);
            w->step(kDt);
        }
        for (int f = 0; f < 400; ++f) {
            body.translate({0, 0, 0.2f}, Space::World);
            w->step(kDt);
        }
        EXPECT_EQ(heard.count("enter Zone"), c.meets ? 1 : 0);
    }
}

}  // namespace
}  // namespace tap::test
