#pragma once
// Folders for the pack tests: a scratch folder that goes with the test, and a level
// folder made the way a level maker makes one outside the project (its plan, taps,
// music and base beside the scene that build-level writes).

#include <filesystem>
#include <string>

namespace tap::test {

/// A new empty folder under the system's temporary folder, removed when this goes.
struct ScratchFolder {
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    std::filesystem::path path;
    std::filesystem::path operator/(const std::string& name) const { return path / name; }
};

/// A level folder `folder` made from the bundled first level's plan, taps, music and
/// base (their paths made the folder's own) and the scene build-level lays from them.
void makeLevelFolder(const std::filesystem::path& folder);

/// Every file and folder under `folder`, as paths relative to it, sorted.
std::string listing(const std::filesystem::path& folder);

}  // namespace tap::test
