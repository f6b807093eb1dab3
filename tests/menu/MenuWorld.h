#pragma once
// Helpers of the menu tests: pressing UI objects with the pointer as a player would,
// and stepping until a background load has swapped its scene in.

#include <filesystem>

#include "engine/world/World.h"

namespace tap::test {

/// The fixture menu's project: a menu of three levels (scene 0) and their scenes.
inline const std::filesystem::path kMenuFixtures = std::filesystem::path(TAPLINE_SOURCE_DIR) / "tests/menu/fixtures";

/// The scene loader of `world` given the fixture project, and its menu loaded and begun
/// (as coming back from a level). false, with a test failure, when it did not load.
bool openFixtureMenu(World& world);

/// Where the middle of a UI object lies on the (headless) screen, in window pixels.
Vec2 pixelsOf(SceneObject uiObject);
/// The pointer goes down on the object in one frame and up in the next.
void press(World& world, SceneObject uiObject);
/// Same, with the object found by its path ("Canvas/Play").
void press(World& world, std::string_view path);
/// Steps frames of 1/60 s until the active scene is scene `number` of the project, and
/// one frame more (its behaviours begin); false after `frames` frames.
bool stepUntilScene(World& world, int number, int frames = 600);

}  // namespace tap::test
