/*
 * Puts a World through the menu fixture without a window. Opening gives the world's SceneList the
 * project and loads scene 0; a press finds an object, turns its rectangle into screen pixels and
 * feeds the pointer down and up, with a step after each. Problems are recorded as test failures
 * and the helper then returns, so a test that needs the menu has to check the bool.
 */
#include "menu/MenuWorld.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/app/SceneList.h"
#include "engine/io/Project.h"
#include "engine/render/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UIRect.h"

namespace tap::test {

bool openFixtureMenu(World& world) {
    auto& loader = world.service<SceneList>();
    // A world that already has a project keeps it, so a second call only loads scene 0 again.
    if (!loader.project()) {
        auto project = readProject(kMenuFixtures / "project.json");
        if (!project.project) {
            ADD_FAILURE() << problemsText(project.problems);
            return false;
        }
        loader.setProject(*project.project);
    }
    loader.load(0);
    world.step(1.f / 60);  // swapped in at the end of this frame
    world.step(1.f / 60);  // begun
    EXPECT_EQ(world.scene().buildIndex(), 0);
    return world.scene().buildIndex() == 0;
}

Vec2 pixelsOf(SceneObject o) {
    auto rect = o.get<UIRect>();
    if (!rect) {
        ADD_FAILURE() << o.path() << " has no UIRect";
        return {};
    }
    UIRectangle r = rect->canvasRect();
    Vec2 middle = (r.min + r.max) * 0.5f;
    Canvas* canvas = rect->canvas();
    float scale = canvas ? canvas->scaleFactor() : 1;
    float height = o.world().service<Screen>().size().y;
    // Canvas y grows upwards and pointer y downwards, hence the flip: middle (100, 50) at scale 2
    // on a screen 600 high gives (200, 500).
    return {middle.x * scale, height - middle.y * scale};
}

void press(World& world, SceneObject o) {
    Vec2 at = pixelsOf(o);
    world.input().pointerPress(at);
    world.step(1.f / 60);
    world.input().pointerRelease(at);
    world.step(1.f / 60);
}

void press(World& world, std::string_view path) {
    SceneObject o = world.scene().find(path);
    if (!o) {
        ADD_FAILURE() << "no object " << path;
        return;
    }
    press(world, o);
}

bool stepUntilScene(World& world, int number, int frames) {
    for (int i = 0; i < frames; ++i) {
        // Checked before stepping, so a scene that is already active costs one frame only.
        if (world.scene().buildIndex() == number) {
            world.step(1.f / 60);
            return true;
        }
        world.step(1.f / 60);
        // A background load reads on its own thread: give it a moment.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return world.scene().buildIndex() == number;
}

}  // namespace tap::test
