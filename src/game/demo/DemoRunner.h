#pragma once
// The demo that `tapline run --headless` plays while no scene file is given: an
// object runs forward and turns 90 degrees on every tap; a repeating timer counts
// the seconds. It exercises the frame, input and timers of the engine end to end.

#include <memory>

#include "engine/scene/Behaviour.h"
#include "engine/scene/Scene.h"

namespace tap::game {

class DemoRunner : public Behaviour {
    TAP_COMPONENT(DemoRunner)
public:
    float Speed = 12;
    int turns = 0;
    int ticks = 0;
    float distance = 0;

    void onBegin() override;
    void onFrame() override;
    void tick() { ++ticks; }
};

/// A scene with one DemoRunner on an object named "Runner".
std::unique_ptr<Scene> makeDemoScene(World& world);

}  // namespace tap::game
