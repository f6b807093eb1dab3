// Finding the bundled game and the docs beside the program, installed or in a build tree.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/app/Paths.h"
#include "support/TestWorld.h"

namespace tap::test {
namespace {

namespace fs = std::filesystem;

// Checks the lookup of the content and docs folders against small file trees built on disk under a
// temporary root. Each test lays out files with the fixture's helpers, passes a program path to
// contentFolder and docsFolder, and compares the results with paths under that root. The program
// is an empty file, as only its location matters here.
struct Layout : ::testing::Test {
    fs::path root = uniqueTempDir("tapline-paths-test");
    void SetUp() override {
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }

    fs::path file(const fs::path& relative, const std::string& text = "") {
        fs::create_directories((root / relative).parent_path());
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before a lookup can read the file.
        std::ofstream(root / relative) << text;
        return root / relative;
    }
    void folder(const fs::path& relative) { fs::create_directories(root / relative); }
};

TEST_F(Layout, AnInstalledProgramFindsTheGameAndTheDocsUnderItsPrefix) {
    fs::path program = file("prefix/bin/tapline");
    file("prefix/share/tapline/content/project.json", "{}");
    folder("prefix/share/doc/tapline");
    EXPECT_EQ(contentFolder(program), root / "prefix/share/tapline/content");
    EXPECT_EQ(docsFolder(program), root / "prefix/share/doc/tapline");
}

TEST_F(Layout, ABuildTreeProgramFindsTheSourceTreeItsConfigureStepNamed) {
    // For root/build/tapline the install prefix would be root itself, which makes the share folder
    // below a real rival.
    fs::path program = file("build/tapline");
    file("build/tapline-source-tree", (root / "source").string() + "\n");
    file("source/content/project.json", "{}");
    folder("source/docs");
    // An install layout beside the build tree does not win over the source tree.
    file("share/tapline/content/project.json", "{}");
    EXPECT_EQ(contentFolder(program), root / "source/content");
    EXPECT_EQ(docsFolder(program), root / "source/docs");
}

TEST_F(Layout, NothingBesideTheProgramIsNoFolderAtAll) {
    struct Case {
        const char* what;
        const char* sourceTreeLine;  // the build tree's file holds this line; nullptr: no file
        const char* made;            // a file made under root, or nullptr
    };
    // Must outlive the table, which keeps only its c_str() pointer; nothing creates this folder.
    const std::string gone = (root / "gone").string();
    const Case cases[] = {
        {"a program on its own", nullptr, nullptr},
        {"a source tree that has gone", gone.c_str(), nullptr},
        {"an empty source tree file", "", nullptr},
        {"an installed content folder without its project file", nullptr, "prefix/share/tapline/content/levels/x.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the previous case's files, which could otherwise satisfy this one; file() makes
        // root again.
        fs::remove_all(root);
        fs::path program = file("prefix/bin/tapline");
        // Tests the pointer, not the text: "" still writes a file holding a bare newline, while
        // nullptr writes none.
        if (c.sourceTreeLine) file(fs::path("prefix/bin") / kSourceTreeFile, std::string(c.sourceTreeLine) + "\n");
        if (c.made) file(c.made, "{}");
        EXPECT_EQ(contentFolder(program), fs::path());
        EXPECT_EQ(docsFolder(program), fs::path());
    }
    // An empty program path also gives empty results.
    EXPECT_EQ(contentFolder(fs::path()), fs::path());
    EXPECT_EQ(docsFolder(fs::path()), fs::path());
}

}  // namespace
}  // namespace tap::test
