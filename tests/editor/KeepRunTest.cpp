// "Keep in scene file": what a test run built goes into the scene file, and the level
// is won on it once the tools that built it are gone.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/editor/EditorPanel.h"
#include "engine/io/SceneFile.h"
#include "studio/HeadlessRun.h"
#include "support/TestWorld.h"

namespace tap::test {
namespace {

namespace fs = std::filesystem;
const fs::path kContent = fs::path(TAPLINE_SOURCE_DIR) / "content";

std::string readText(const fs::path& f) {
    std::ifstream in(f, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(KeepInSceneFile, TheRoadATestRunBuiltGoesIntoTheFileAndTheLevelIsWonOnIt) {
    const fs::path dir = uniqueTempDir("keep-run");
    const fs::path level = dir / "level.json";
    fs::copy_file(kContent / "demos/roads/level.json", level);
    std::string error;
    auto taps = game::TapList::read(kContent / "demos/roads/taps.txt", &error);
    ASSERT_TRUE(taps) << error;
    SceneReadOptions inContent;
    inContent.projectFolder = kContent;
    auto play = [&](World& w) {
        game::HeadlessRunOptions o;
        o.maxSeconds = 60;
        return game::playHeadless(w, *taps, o).won();
    };

    // The test run on the test floor, with the builders laying the road.
    auto w = makeWorld();
    auto built = loadSceneFile(*w, level, inContent);
    ASSERT_TRUE(built.ok()) << problemsText(built.problems);
    w->setScene(std::move(built.scene));
    ASSERT_TRUE(play(*w));
    EditorPanel panel(*w);
    const std::string before = readText(level);
    const int kept = panel.keepInSceneFile("Road");
    ASSERT_GT(kept, 0) << panel.status();
    EXPECT_EQ(panel.keepInSceneFile("Road"), -1) << "a second keep finds nothing new";
    EXPECT_NE(panel.status().find("nothing kept"), std::string::npos);

    // Everything the file had is still there, and the road after it.
    auto doc = nlohmann::ordered_json::parse(readText(level));
    auto old = nlohmann::ordered_json::parse(before);
    ASSERT_EQ(doc["objects"].size(), old["objects"].size() + static_cast<size_t>(kept));
    for (size_t i = 0; i < old["objects"].size(); ++i) EXPECT_EQ(doc["objects"][i], old["objects"][i]);
    size_t roads = 0;
    for (const auto& o : doc["objects"])
        if (o.value("name", "") == "Road") ++roads;
    EXPECT_EQ(roads, taps->times.size() - 1) << "one stretch of road for each tap after the start";

    // Without the builders and the test floor, the kept road carries the line to the gate.
    auto& objects = doc["objects"];
    for (auto it = objects.begin(); it != objects.end();)
        it = it->value("name", "").find("ProRoadBuilder") != std::string::npos ? objects.erase(it) : it + 1;
    for (auto& o : objects)
        if (o.value("id", "") == "testFloor") o["active"] = false;
    auto again = makeWorld();
    auto reread = loadScene(*again, doc.dump(), inContent);
    ASSERT_TRUE(reread.ok()) << problemsText(reread.problems);
    again->setScene(std::move(reread.scene));
    EXPECT_TRUE(play(*again));
}

TEST(KeepInSceneFile, RefusesWhatWouldNotReadBackAndLeavesTheFile) {
    const fs::path dir = uniqueTempDir("keep-refuse");
    const fs::path file = dir / "scene.json";
    {
        std::ofstream out(file);
        out << R"({"objects": [{"id": "a", "name": "A", "components": []}]})";
    }
    auto w = makeWorld();
    auto loaded = loadSceneFile(*w, file);
    ASSERT_TRUE(loaded.ok()) << problemsText(loaded.problems);
    w->setScene(std::move(loaded.scene));
    EditorPanel panel(*w);
    EXPECT_EQ(panel.keepInSceneFile(""), -1) << "nothing new yet";
    w->create("Made");
    // The file went bad on disk meanwhile (a half-written save): nothing is written.
    {
        std::ofstream out(file);
        out << "{\"objects\": [";
    }
    EXPECT_EQ(panel.keepInSceneFile(""), -1);
    EXPECT_EQ(readText(file), "{\"objects\": [");
    {
        std::ofstream out(file);
        out << R"({"objects": [{"id": "a", "name": "A", "components": []}]})";
    }
    EXPECT_EQ(panel.keepInSceneFile("Made"), 1) << panel.status();
    EXPECT_NE(readText(file).find("\"Made\""), std::string::npos);
}

// After a scene switch (the menu loading a level) the save and the keep go to the file
// of the scene on show, never to the one before.
TEST(KeepInSceneFile, FollowsTheSceneOnShow) {
    const fs::path dir = uniqueTempDir("keep-switch");
    for (const char* name : {"menu.json", "level.json"}) {
        std::ofstream out(dir / name);
        out << R"({"objects": [{"id": "a", "name": "A", "components": []}]})";
    }
    auto w = makeWorld();
    auto menu = loadSceneFile(*w, dir / "menu.json");
    ASSERT_TRUE(menu.ok());
    w->setScene(std::move(menu.scene));
    EditorPanel panel(*w);
    EXPECT_EQ(panel.savePath(), dir / "menu.live.json");
    auto level = loadSceneFile(*w, dir / "level.json");
    ASSERT_TRUE(level.ok());
    w->setScene(std::move(level.scene));
    w->create("Made");
    EXPECT_EQ(panel.keepInSceneFile("Made"), 1) << panel.status();
    EXPECT_EQ(panel.savePath(), dir / "level.live.json");
    EXPECT_NE(readText(dir / "level.json").find("Made"), std::string::npos);
    EXPECT_EQ(readText(dir / "menu.json").find("Made"), std::string::npos);
}

}  // namespace
}  // namespace tap::test
