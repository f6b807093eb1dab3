#pragma once
// The triggers' floor (tests/fixtures/triggers/floor.json): the line at (0, 0.5, 0)
// heading +z at 10 units a second on a wide floor, and the moves the trigger tests make
// on it: zones across the way, the line run past them and back, a crate through them.

#include <string>

#include "engine/physics/BoxCollider.h"
#include "engine/physics/RigidBody.h"
#include "support/LineFixture.h"
#include "support/TestWorld.h"

namespace tap::test {

class TriggerFloor : public LineFixture {
protected:
    void SetUp() override {
        world = makeWorld();
        load("triggers/floor.json");
    }

    /// A zone across the line's way at z.
    SceneObject zoneAt(std::string name, float z) { return addBox(std::move(name), {0, 0.5f, z}, {2, 2, 1}, "Untagged", true); }
    /// Lets the line settle, then the start tap.
    void start() {
        frames(3);
        tap();
    }
    /// Runs until the line is a unit past z (or two seconds).
    void runPast(float z) {
        for (int i = 0; i < 120 && lineObject().position().z < z + 1; ++i) frames(1);
    }
    /// The line back at z = 0, heading on as before: it meets the zones ahead again.
    void lineBack() {
        Vec3 p = lineObject().position();
        lineObject().setPosition({p.x, p.y, 0});
        frames(2);
    }
    /// A kinematic crate (no tag) moved by code into the zone and out again.
    void crateThrough(SceneObject zone) {
        SceneObject crate = world->create("Crate");
        crate.setPosition({6, 0.5f, -6});
        crate.setLocalScale({0.5f, 0.5f, 0.5f});
        crate.add<BoxCollider>();
        crate.add<RigidBody>().isKinematic = true;
        frames(2);
        crate.setPosition(zone.position());
        frames(2);
        crate.setPosition({6, 0.5f, -6});
        frames(2);
    }
};

}  // namespace tap::test
