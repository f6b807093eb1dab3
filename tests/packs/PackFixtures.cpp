/*
 * Builds folders on disk for the pack tests and lists them as text that can be compared in one
 * assertion. A level folder is filled from the bundled level's sources, its base is rewritten to
 * stand alone, and the scene is then built from the copied plan.
 */
#include "packs/PackFixtures.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <vector>

#include "engine/base/JsonText.h"
#include "level/LevelFiles.h"
#include "studio/TrackBuilder.h"

namespace tap::test {

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "tapline-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) ADD_FAILURE() << "no temporary folder";
    // mkdtemp writes the real name over the X's in place, so the path is taken only afterwards.
    path = pattern;
}

ScratchFolder::~ScratchFolder() {
    // With an error code the removal does not throw, which a destructor must not do.
    std::error_code ec;
    fs::remove_all(path, ec);
}

void makeLevelFolder(const fs::path& folder) {
    fs::create_directories(folder);
    for (const auto& e : fs::directory_iterator(kLevel)) {
        // Only sources are copied; level.json is left out because it is built below.
        std::string ext = e.path().extension().string();
        if (ext == ".ogg" || ext == ".png" || e.path().filename() == "plan.json" || e.path().filename() == "taps.txt")
            fs::copy_file(e.path(), folder / e.path().filename());
    }
    // The base names its files from the project; outside it, from its own folder.
    std::string base, error;
    ASSERT_TRUE(readTextFile(kLevel / "base.json", base, error)) << error;
    // 13 is the length of "levels/first/", so "levels/first/a.png" becomes "a.png".
    for (size_t at; (at = base.find("levels/first/")) != std::string::npos;) base.erase(at, 13);
    ASSERT_TRUE(writeTextFileAtomic(folder / "base.json", base, error)) << error;
    Problems built = game::buildLevelFile(folder / "plan.json", folder / "level.json");
    ASSERT_TRUE(built.empty()) << problemsText(built);
}

std::string listing(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // An error ends the walk quietly, so a folder that does not exist lists as an empty string.
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().lexically_relative(folder).generic_string());
    std::sort(names.begin(), names.end());
    std::string out;
    for (auto& n : names) out += n + "\n";
    return out;
}

}  // namespace tap::test
