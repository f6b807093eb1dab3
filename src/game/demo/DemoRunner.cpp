/*
 * Moves an object forward by Speed units a second and flips its heading between two directions on
 * taps, while a repeating timer calls tick by its registered name.
 */
#include "game/demo/DemoRunner.h"

#include "engine/world/World.h"

namespace tap::game {

void DemoRunner::onBegin() { invokeRepeating("tick", 1, 1); }

void DemoRunner::onFrame() {
    if (world().input().tapped()) {
        ++turns;
        // Odd turns face 90 degrees and even ones 0, so the path is a staircase: the third tap
        // gives 90 again.
        object().setEulerAngles({0, turns % 2 ? 90.f : 0.f, 0});
    }
    float step = Speed * world().deltaTime();
    object().translate({0, 0, step});
    distance += step;
}

std::unique_ptr<Scene> makeDemoScene(World& world) {
    auto scene = std::make_unique<Scene>(world, "Demo");
    SceneObject runner = scene->create("Runner");
    runner.add<DemoRunner>();
    return scene;
}

}  // namespace tap::game

TAP_REGISTER(tap::game::DemoRunner, tap::Behaviour) {
    t.menu("Tapline/Demo/DemoRunner");
    t.help("Runs forward and turns on every tap; the engine's headless demo.");
    TAP_FIELD(Speed).help("metres a second");
    t.method("tick", &DemoRunner::tick);
}
