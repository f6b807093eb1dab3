/*
 * Sets up world, window and renderer in that order, since the renderer needs the GL context the
 * window brings.
 */
#include "support/PictureScene.h"

#include <cstdlib>
#include <string>

#include "engine/io/Problem.h"
#include "engine/io/SceneFile.h"
#include "engine/render/Screen.h"
#include "support/TestWorld.h"

namespace tap::test {

void PictureScene::openScene(const std::filesystem::path& file, int width, int height, const char* title) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    WorldOptions o;
    o.headless = false;
    world = std::make_unique<World>(o);
    failOnSwallowed(*world);
    auto loaded = loadSceneFile(*world, file);
    // A failed ASSERT leaves this function but not the calling test, which then has a world but
    // neither an open window nor a renderer.
    ASSERT_TRUE(loaded.ok()) << problemsText(loaded.problems);
    world->setScene(std::move(loaded.scene));
    std::string error;
    ASSERT_TRUE(window.open({width, height, false, false, true, title}, &error)) << error;
    renderer = std::make_unique<GlRenderer>(*world);
    world->service<Screen>().width = width;
    world->service<Screen>().height = height;
}

}  // namespace tap::test
