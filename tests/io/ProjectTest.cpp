// The project file: scenes by number, six quality levels, the default font.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/io/Project.h"
#include "engine/io/SceneFile.h"
#include "support/TestWorld.h"

namespace tap::test {
namespace {

namespace fs = std::filesystem;

// Checks how project text becomes a project or a list of problems, and how paths are kept inside
// the project folder. Each test gets its folder rebuilt by SetUp, with two empty scenes and a font
// file, because the reader checks the paths it is given against the disk. Most tests pass the JSON
// as text with that folder as the root, while the scene loading test writes a real project.json,
// which has to be found from the scene below it.
struct ProjectFolder : ::testing::Test {
    fs::path dir = uniqueTempDir("tapline-project-test");
    void SetUp() override {
        // Clearing first keeps leftovers from satisfying a path that a case expects to be missing;
        // remove_all accepts a folder that does not exist.
        fs::remove_all(dir);
        fs::create_directories(dir / "scenes");
        std::ofstream(dir / "scenes/menu.json") << R"({"objects": []})";
        std::ofstream(dir / "scenes/level1.json") << R"({"objects": []})";
        // The reading test succeeds with this text as its font, so reading a project must not
        // parse the font file.
        std::ofstream(dir / "font.ttf") << "not really a font";
    }
    void TearDown() override { fs::remove_all(dir); }
};

TEST_F(ProjectFolder, ReadsScenesQualityAndFont) {
    auto r = readProjectText(R"({"scenes": ["scenes/menu.json", "scenes/level1.json"],
        "quality": {"names": ["a", "b", "c", "d", "e", "f"], "default": 1}, "font": {"file": "font.ttf", "face": 2}})",
                             dir);
    ASSERT_TRUE(r.project) << problemsText(r.problems);
    const Project& p = *r.project;
    EXPECT_EQ(p.sceneCount(), 2);
    EXPECT_EQ(p.scenePath(1), dir / "scenes/level1.json");
    EXPECT_EQ(p.sceneName(0), "menu");
    // A scene is found by its bare name or by the path as listed, and its number is its position
    // in the array; an unknown name gives -1.
    EXPECT_EQ(p.sceneNumber("level1"), 1);
    EXPECT_EQ(p.sceneNumber("scenes/menu.json"), 0);
    EXPECT_EQ(p.sceneNumber("nope"), -1);
    // With two scenes the valid numbers are 0 and 1, so 2 is the first one past the end; both
    // sides give an empty path.
    EXPECT_TRUE(p.scenePath(2).empty());
    EXPECT_TRUE(p.scenePath(-1).empty());
    EXPECT_EQ(p.qualityNames[5], "f");
    EXPECT_EQ(p.defaultQuality, 1);
    EXPECT_EQ(p.fontFace, 2);
    EXPECT_EQ(p.fontFile, fs::weakly_canonical(dir / "font.ttf"));
}

TEST_F(ProjectFolder, ReportsEachProblemAtItsPlace) {
    struct Case {
        const char* json;
        const char* path;
        const char* message;
    };
    // Every entry has a single fault, and its path points at the faulty value: "/scenes/0" is the
    // first array element. The quality and font cases also show that an empty scene list is no
    // problem in itself.
    const Case cases[] = {
        {R"({"scenes": "menu.json"})", "/scenes", "expected an array of scene paths relative to the project folder"},
        {R"({"scenes": ["scenes/gone.json"]})", "/scenes/0", "missing scene file 'scenes/gone.json'"},
        {R"({"scenes": ["../outside.json"]})", "/scenes/0", "the path '../outside.json' leaves the project folder"},
        {R"({"scenes": ["/etc/hostname"]})", "/scenes/0", "the path '/etc/hostname' leaves the project folder"},
        {R"({"scenes": [], "quality": {"names": ["a", "b"]}})", "/quality/names", "expected six quality level names, lowest first"},
        {R"({"scenes": [], "quality": {"default": 6}})", "/quality/default", "expected a quality level from 0 to 5"},
        {R"({"scenes": [], "font": "/etc/passwd"})", "/font",
         "the font '/etc/passwd' is neither inside the project folder nor an installed font under /usr/share/fonts"},
        {R"({"scenes": [], "font": "gone.ttf"})", "/font", "missing font file 'gone.ttf'"},
        {R"({"scenes": [], "levels": []})", "/levels", "unknown key 'levels' of a project (known: scenes, quality, font)"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.json);
        auto r = readProjectText(c.json, dir, "project.json");
        EXPECT_FALSE(r.project);
        // The assertion guards the indexing below, and a failure here ends the whole test, so
        // later cases do not run.
        ASSERT_EQ(r.problems.size(), 1u) << problemsText(r.problems);
        EXPECT_EQ(r.problems[0].path, c.path);
        EXPECT_EQ(r.problems[0].message, c.message);
    }
}

TEST_F(ProjectFolder, ALinkOutOfTheFolderIsRefused) {
    // The text "escape/hostname" has no ".." in it, so it can only be refused by following the
    // link on disk.
    fs::create_directory_symlink("/etc", dir / "escape");
    EXPECT_FALSE(resolveInside(dir, "escape/hostname"));
    EXPECT_TRUE(resolveInside(dir, "scenes/menu.json"));
    EXPECT_FALSE(resolveInside(dir, "scenes/../../x"));
    EXPECT_FALSE(resolveInside(dir, ""));
}

TEST_F(ProjectFolder, ASceneFileNamesItsFilesFromTheProjectAboveIt) {
    // Asset paths count from the folder holding project.json. Taken from the scene's own folder,
    // the picture would be looked for under scenes/scenes/pics, which does not exist.
    std::ofstream(dir / "project.json") << R"({"scenes": ["scenes/level1.json"]})";
    fs::create_directories(dir / "scenes/pics");
    fs::copy_file(TAPLINE_SOURCE_DIR "/tests/io/fixtures/dot.png", dir / "scenes/pics/dot.png");
    std::ofstream(dir / "scenes/level1.json")
        << R"({"assets": [{"id": "dot", "type": "Texture", "file": "scenes/pics/dot.png"}], "objects": []})";
    auto world = makeWorld();
    // Loaded on its own, as tools and `tapline run` do, without naming the project folder.
    auto r = loadSceneFile(*world, dir / "scenes/level1.json");
    EXPECT_TRUE(r.ok()) << problemsText(r.problems);
}

TEST(Project, TheBundledProjectIsValid) {
    auto r = readProject(TAPLINE_SOURCE_DIR "/content/project.json");
    EXPECT_TRUE(r.project) << problemsText(r.problems);
}

}  // namespace
}  // namespace tap::test
