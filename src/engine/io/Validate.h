#pragma once
// Checks of files for `tapline validate` and for tools.

#include <filesystem>

#include "engine/io/Problem.h"

namespace tap {

/// Checks a scene file or a project file (a project is a file with a "scenes" list;
/// its scenes are checked too). The scene is built in a scratch world and dropped.
Problems validateFile(const std::filesystem::path& file);

}  // namespace tap
