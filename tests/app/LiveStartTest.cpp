// A live run's start: the window opens on this thread while the scene is read on
// another (openWindowWhile), and a world that is heard starts its audio there meanwhile.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include "engine/app/LiveApp.h"
#include "engine/app/Screenshot.h"
#include "engine/app/Window.h"
#include "engine/io/SceneFile.h"
#include "engine/render/gl/Gl.h"
#include "engine/render/gl/GlRenderer.h"
#include "engine/ui/draw/UIRenderer.h"
#include "engine/world/World.h"
#include "game/core/ProgramState.h"
#include "game/line/MainLine.h"
#include "support/TestWorld.h"

namespace tap {
namespace {

const std::filesystem::path kFirstLevel = std::filesystem::path(TAPLINE_SOURCE_DIR) / "content/levels/first/level.json";
const WindowSettings kHidden{320, 180, false, false, true, "start"};

TEST(LiveStart, TheSceneIsReadOnAnotherThreadWhileTheWindowOpensAndDrawsOnceBothAreDone) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    // Three starts in a row: the audio's start and stop on the reading thread meet the
    // window's on this one at different moments.
    for (int run = 0; run < 3; ++run) {
        game::ProgramState::reset();
        WorldOptions options;
        options.headless = false;  // heard, as a player's: the level's music starts the audio
        World world(options);
        test::failOnSwallowed(world);
        Window window;
        std::string error;
        std::thread::id reader;
        bool loaded = false;
        const bool opened = openWindowWhile(
            window, kHidden,
            [&] {
                reader = std::this_thread::get_id();
                auto r = loadSceneFile(world, kFirstLevel);
                if (!r.ok()) return;
                world.setScene(std::move(r.scene));
                loaded = true;
            },
            &error);
        ASSERT_TRUE(opened) << error;
        ASSERT_TRUE(loaded);
        EXPECT_NE(reader, std::this_thread::get_id());
        EXPECT_TRUE(world.findFirst<game::MainLine>());
        // The context is this thread's: the renderer makes its objects and draws here.
        GlRenderer renderer(world);
        world.step(1.f / 60);
        renderer.draw(window.width(), window.height());
        glFinish();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        EXPECT_GT(renderer.stats().drawCalls, 0);
    }
}

TEST(LiveStart, TheInterfacesDrawAheadOfTheFirstFrameLeavesEveryPixelAsItWas) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    Window window;
    std::string error;
    ASSERT_TRUE(window.open(kHidden, &error)) << error;
    World world;
    LiveDrawing drawing(world);
    // A colour of every channel, alpha among them, below full: a blend that added or
    // took anything would show.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, window.width(), window.height());
    glClearColor(0.3f, 0.55f, 0.8f, 0.5f);
    glClear(GL_COLOR_BUFFER_BIT);
    const Image before = readFramebuffer(window.width(), window.height());
    drawing.ui->warm(window.width(), window.height());
    const Image after = readFramebuffer(window.width(), window.height());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    ASSERT_EQ(before.pixels.size(), after.pixels.size());
    EXPECT_TRUE(before.pixels == after.pixels);
    EXPECT_EQ(before.pixels[1], 140);  // the clear itself was read back
}

TEST(LiveStart, WhatTheReadThrowsComesOutOnceTheWindowIsOpen) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    Window window;
    std::string error;
    EXPECT_THROW(openWindowWhile(window, kHidden, [] { throw std::runtime_error("unreadable"); }, &error),
                 std::runtime_error);
    EXPECT_TRUE(window.isOpen()) << error;
}

}  // namespace
}  // namespace tap
