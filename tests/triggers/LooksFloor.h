#pragma once
// The mood triggers' floor (tests/fixtures/triggers/floor.json): the line at
// (0, 0.5, 0) heading +z at 10 units a second on a wide floor, with a main camera
// looking down the track and a sun that carries a lens flare.

#include <string>

#include "engine/physics/BoxCollider.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/RenderSettings.h"
#include "support/LineFixture.h"
#include "support/TestWorld.h"

namespace tap::test {

class LooksFloor : public LineFixture {
protected:
    void SetUp() override {
        world = makeWorld();
        load("triggers/floor.json");
        SceneObject cam = world->create("Main Camera");
        cam.setTag("MainCamera");
        cam.setPosition({0, 4, -8});
        cam.setEulerAngles({20, 0, 0});
        camera = cam.add<Camera>();
        SceneObject sun = world->create("Sun");
        sun.setEulerAngles({50, 30, 0});
        light = sun.add<Light>();
        flare = sun.add<LensFlare>();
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
    Fog& fog() { return RenderSettings::of(*world).fog; }

    Ref<Camera> camera;
    Ref<Light> light;
    Ref<LensFlare> flare;
};

}  // namespace tap::test
