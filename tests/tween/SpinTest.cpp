// Spins: objects that turn a fixed step each frame, turned only where a camera may
// show them, catching up when they come near as if they had turned every frame.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/math/Smooth.h"
#include "engine/render/Camera.h"
#include "engine/tween/Spins.h"
#include "engine/world/World.h"
#include "support/TestWorld.h"

using namespace tap;

namespace {

class Pin : public Behaviour {
    TAP_COMPONENT(Pin)
public:
    void onBegin() override { world().service<Spins>().add(object(), *this, {0, 1, 0}); }
};

/// The y angle after `frames` turns of one degree, in [0, 360).
float turned(int frames) { return static_cast<float>(frames % 360); }

struct Scene3 {
    std::unique_ptr<World> w = test::makeWorld();
    SceneObject camera, near, far;
    Scene3(bool withCamera) {
        if (withCamera) {
            camera = w->create("Camera");
            camera.add<Camera>().farClip = 100;
        }
        near = w->create("Near");
        near.setPosition({0, 0, 50});
        near.add<Pin>();
        far = w->create("Far");
        far.setPosition({0, 0, 1000});
        far.add<Pin>();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) w->step(1.f / 60);
    }
};

float yOf(SceneObject o) { return o.eulerAngles().y; }

}  // namespace

TAP_REGISTER(Pin, tap::Behaviour) {}

TEST(Spins, WithoutACameraEveryOneTurnsOneStepEachFrame) {
    Scene3 s(false);
    s.frames(400);
    EXPECT_NEAR(deltaAngle(yOf(s.near), turned(400)), 0, 1e-2);
    EXPECT_NEAR(deltaAngle(yOf(s.far), turned(400)), 0, 1e-2);
    EXPECT_EQ(s.w->service<Spins>().turnedLastFrame(), 2u);
}

TEST(Spins, FarFromEveryCameraTheyWaitAndCatchUpWhenItComesNear) {
    Scene3 s(true);
    s.frames(100);
    Spins& spins = s.w->service<Spins>();
    EXPECT_EQ(spins.turnedLastFrame(), 1u) << "only the one the camera may show";
    EXPECT_NEAR(deltaAngle(yOf(s.near), turned(100)), 0, 1e-3);
    EXPECT_NEAR(yOf(s.far), 0, 1e-6) << "nobody can see it turn";
    // The camera goes to it: in the first frame it is near, it stands where a turn
    // every frame would have put it.
    s.camera.setPosition({0, 0, 950});
    s.frames(1);
    EXPECT_NEAR(deltaAngle(yOf(s.far), turned(101)), 0, 1e-3);
    EXPECT_NEAR(deltaAngle(yOf(s.near), turned(100)), 0, 1e-3) << "now the near one waits";
    s.frames(299);
    EXPECT_NEAR(deltaAngle(yOf(s.far), turned(400)), 0, 1e-2);
    s.camera.setPosition({0, 0, 0});
    s.frames(1);
    EXPECT_NEAR(deltaAngle(yOf(s.near), turned(401)), 0, 1e-2);
}

TEST(Spins, FramesWhenTheOwnerIsOffDoNotCountAndTheSpinEndsWithIt) {
    Scene3 s(true);
    s.frames(10);
    Pin& pin = *s.near.get<Pin>();
    pin.setEnabled(false);
    s.frames(20);
    EXPECT_NEAR(deltaAngle(yOf(s.near), turned(10)), 0, 1e-3);
    pin.setEnabled(true);
    s.frames(5);
    EXPECT_NEAR(deltaAngle(yOf(s.near), turned(15)), 0, 1e-3);
    pin.object().destroyNow();
    s.frames(2);
    EXPECT_EQ(s.w->service<Spins>().count(), 1u) << "the far one is left";
}

// What is drawn turns exactly as a turn of one degree about its own y axis each frame
// always did (the picture of a level is the same to the bit); the rotation its own
// colliders keep is the one it was placed with, also under a turned parent, until code
// sets its rotation again.
TEST(Spins, ThePictureTurnsAsRotateDidAndTheCollidersKeepThePlacedRotation) {
    auto w = test::makeWorld();
    SceneObject group = w->create("Group");
    group.setEulerAngles({0, 30, 0});
    SceneObject spun = w->create("Spun"), twin = w->create("Twin");
    for (SceneObject o : {spun, twin}) {
        o.setParent(group);
        o.setLocalEulerAngles({10, 20, 5});
    }
    const Quat placed = spun.rotation();
    spun.add<Pin>();
    const auto same = [](Quat a, Quat b) { return a.w == b.w && a.x == b.x && a.y == b.y && a.z == b.z; };
    for (int i = 0; i < 500; ++i) {
        w->step(1.f / 60);
        twin.rotate({0, 1, 0}, Space::Self);
        ASSERT_TRUE(same(spun.localRotation(), twin.localRotation())) << "frame " << i;
        ASSERT_TRUE(same(spun.rotation(), twin.rotation())) << "frame " << i;
    }
    EXPECT_TRUE(same(spun.placedRotation(), placed));
    EXPECT_FALSE(spun.rotation().sameAs(placed, 1e-3f));
    // The group moves and turns: the kept rotation goes with it, the spin does not.
    group.setEulerAngles({0, 75, 0});
    EXPECT_TRUE(spun.placedRotation().sameAs(Quat::fromEuler({0, 75, 0}) * Quat::fromEuler({10, 20, 5}), 1e-6f));
    // Out of the group, keeping its place in the world: so does the kept rotation.
    const Quat inGroup = spun.placedRotation();
    spun.setParent({});
    EXPECT_TRUE(spun.placedRotation().sameAs(inGroup, 1e-6f));
    EXPECT_FALSE(spun.rotation().sameAs(inGroup, 1e-3f));
    // A rotation set by code is where the colliders stand from then on.
    spun.setEulerAngles({0, 90, 0});
    EXPECT_TRUE(same(spun.placedRotation(), spun.rotation()));
    w->step(1.f / 60);
    EXPECT_TRUE(spun.placedRotation().sameAs(Quat::fromEuler({0, 90, 0}), 1e-6f));
    EXPECT_NEAR(deltaAngle(spun.eulerAngles().y, 91), 0, 1e-3);
}
