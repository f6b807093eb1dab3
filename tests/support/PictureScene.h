#pragma once
// A scene file drawn in an offscreen window, for picture tests: a windowed world with the
// scene loaded, its window and its renderer, and the screen told the window's size.

#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "engine/app/Window.h"
#include "engine/render/gl/GlRenderer.h"
#include "engine/world/World.h"

namespace tap::test {

class PictureScene : public ::testing::Test {
protected:
    /// Loads `file` into a new world and opens a `width` x `height` window titled `title`;
    /// fails the test (and returns) when either does not work.
    void openScene(const std::filesystem::path& file, int width, int height, const char* title);

    std::unique_ptr<World> world;
    Window window;
    std::unique_ptr<GlRenderer> renderer;
};

}  // namespace tap::test
