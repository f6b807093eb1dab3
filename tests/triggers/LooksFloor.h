#pragma once
// The mood triggers' floor: the triggers' floor with a main camera looking down the
// track and a sun that carries a lens flare.

#include <string>

#include "engine/physics/BoxCollider.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/RenderSettings.h"
#include "triggers/TriggerFloor.h"

namespace tap::test {

class LooksFloor : public TriggerFloor {
protected:
    void SetUp() override {
        TriggerFloor::SetUp();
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

    Fog& fog() { return RenderSettings::of(*world).fog; }

    Ref<Camera> camera;
    Ref<Light> light;
    Ref<LensFlare> flare;
};

}  // namespace tap::test
