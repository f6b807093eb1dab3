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
