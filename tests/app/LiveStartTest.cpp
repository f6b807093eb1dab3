// A live run's start: the window opens on this thread while the scene is read on
// another (openWindowWhile), and a world that is heard starts its audio there meanwhile.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include "engine/app/LiveApp.h"
#include "engine/app/Window.h"
#include "engine/io/SceneFile.h"
#include "engine/render/gl/Gl.h"
#include "engine/render/gl/GlRenderer.h"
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
