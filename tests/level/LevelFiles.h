#pragma once
// The bundled first level: where its files are, and loading its scene into a world.

#include <filesystem>
#include <memory>

#include "engine/world/World.h"
#include "studio/HeadlessRun.h"

namespace tap::test {

inline const std::filesystem::path kContent = std::filesystem::path(TAPLINE_SOURCE_DIR) / "content";
inline const std::filesystem::path kLevel = kContent / "levels/first";

/// The level's scene in `world` (false with a test failure when it does not load).
bool loadFirstLevel(World& world);

/// The level's tap list.
game::TapList firstLevelTaps();

}  // namespace tap::test
