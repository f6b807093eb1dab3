// The kit's demo levels (content/demos/<family>/level.json with taps.txt): each is won
// from its own tap list at the common display rates.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/io/SceneFile.h"
#include "studio/HeadlessRun.h"
#include "level/LevelFiles.h"
#include "support/TestWorld.h"

namespace tap::test {
namespace {

namespace fs = std::filesystem;

// A folder counts as a demo only with both its scene and its tap list; one with just level.json is
// passed over silently.
std::vector<fs::path> demoFolders() {
    std::vector<fs::path> out;
    // directory_iterator throws on a folder that does not exist, so a missing one returns an empty
    // list here.
    if (!fs::is_directory(kContent / "demos")) return out;
    for (const auto& dir : fs::directory_iterator(kContent / "demos"))
        if (fs::exists(dir.path() / "level.json") && fs::exists(dir.path() / "taps.txt")) out.push_back(dir.path());
    // Directory order is unspecified; sorting makes the demos play in the same order on each
    // machine.
    std::sort(out.begin(), out.end());
    return out;
}

TEST(DemoLevels, EachIsWonFromItsTapListAt60And75And144Fps) {
    const auto demos = demoFolders();
    if (demos.empty()) GTEST_SKIP() << "no demo level under content/demos yet";
    for (const fs::path& dir : demos) {
        std::string error;
        auto taps = game::TapList::read(dir / "taps.txt", &error);
        // An unreadable list ends the whole test, so later demos are not played.
        ASSERT_TRUE(taps) << error;
        for (double fps : {60.0, 75.0, 144.0}) {
            SCOPED_TRACE(dir.filename().string() + " at " + std::to_string(static_cast<int>(fps)) + " fps");
            // Each rate gets a new world, so nothing from the 60 fps run carries into the 75 fps
            // one.
            auto world = makeWorld();
            auto loaded = loadSceneFile(*world, dir / "level.json");
            ASSERT_TRUE(loaded.ok()) << problemsText(loaded.problems);
            world->setScene(std::move(loaded.scene));
            game::HeadlessRunOptions o;
            o.fps = fps;
            o.maxSeconds = 600;
            game::RunSummary s = game::playHeadless(*world, *taps, o);
            // A lost run does not stop the loop, so the remaining rates and demos still report.
            EXPECT_TRUE(s.won()) << s.text();
            EXPECT_EQ(s.hookFailures, 0u) << s.text();
        }
    }
}

}  // namespace
}  // namespace tap::test
