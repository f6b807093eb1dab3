#pragma once
// Helpers for tests: a headless world with program-wide state reset, and stepping.

#include <filesystem>
#include <memory>
#include <string>

#include "engine/log/Log.h"
#include "engine/world/World.h"

namespace tap::test {

/// A headless world whose program-wide state starts fresh; prefs in memory unless a file is given.
std::unique_ptr<World> makeWorld(WorldOptions options = {});

/// A new empty folder under the system's temporary folder, unique to this process
/// and call (tests run in parallel processes), removed when the program ends.
std::filesystem::path uniqueTempDir(const std::string& stem);

/// Steps `frames` frames of `dt` seconds.
void stepFrames(World& world, int frames, float dt = 1.f / 60);

}  // namespace tap::test
