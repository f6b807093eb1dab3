// The one reader, the one writer and the quoting of outside text in messages.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "engine/base/Files.h"
#include "engine/base/MessageText.h"
#include "support/TestWorld.h"

using namespace tap;
namespace fs = std::filesystem;

namespace {

// Each test makes its own Folder. A failed ASSERT returns from the test early, but the destructor
// still runs and clears the disk. Links in it are removed as links; their targets are not
// followed.
struct Folder {
    fs::path path = test::uniqueTempDir("tapline-files");
    ~Folder() { fs::remove_all(path); }
    fs::path put(const std::string& name, const std::string& text) const {
        // The temporary stream closes at the end of this statement, so the text is on file before
        // the path is returned. A name with a subfolder needs that folder made first.
        std::ofstream(path / name, std::ios::binary) << text;
        return path / name;
    }
};

// Reads without readFile, so the writer's tests don't lean on the reader. A file that can't be
// opened gives an empty string.
std::string textOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(Files, TheReaderTakesOnlyARegularFileOfItsSizeInsideItsFolder) {
    Folder d;
    fs::create_directories(d.path / "project");
    const fs::path inside = d.put("project/in.txt", "12345");
    const fs::path outside = d.put("out.txt", "secret");
    fs::create_symlink(outside, d.path / "project" / "leaves.txt");
    fs::create_symlink(inside, d.path / "project" / "stays.txt");
    // A plain blocking open of a pipe with no writer waits forever, so a reader that did that
    // would hang here instead of failing.
    ASSERT_EQ(::mkfifo((d.path / "project" / "pipe.txt").c_str(), 0600), 0);
    struct Case {
        fs::path file;
        size_t max;
        const char* result;  // the text read, or the start of the reason
    } cases[] = {
        {inside, 5, "12345"},
        {inside, 4, "is larger than 4 bytes, the most a file of this kind may hold"},
        {d.path / "project", 100, "is a folder, not a file"},
        {d.path / "project" / "pipe.txt", 100, "is not a regular file"},
        {d.path / "project" / "missing.txt", 100, "cannot be opened: No such file"},
        {d.path / "project" / "stays.txt", 100, "12345"},
        {d.path / "project" / "leaves.txt", 100, "is outside"},
    };
    // Text and error share one string, and rfind at position 0 matches only at the start, so
    // system wording after the prefix may vary. The limit is inclusive: 5 bytes pass with max 5
    // and fail with max 4.
    for (const Case& c : cases) {
        auto read = readFile(c.file, c.max, d.path / "project");
        const std::string got = read ? *read : read.error();
        EXPECT_EQ(got.rfind(c.result, 0), 0u) << c.file << ": " << got;
    }
    EXPECT_EQ(*readFile(d.path / "project" / "leaves.txt", 100), "secret") << "no folder given: anywhere";
}

TEST(Files, TheWriterReplacesTheTargetAndNeverWritesThroughALink) {
    Folder d;
    const fs::path outside = d.put("outside.txt", "outside");
    fs::create_directories(d.path / "data");
    const fs::path target = d.path / "data" / "level.json";
    fs::create_symlink(outside, target);
    // The obvious temporary name is taken by a link too. Writing through either link would change
    // outside.txt.
    fs::create_symlink(outside, d.path / "data" / "level.json.tmp");
    ASSERT_TRUE(writeFile(target, "new", 0600));
    EXPECT_EQ(textOf(outside), "outside");
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_EQ(textOf(target), "new");
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(test::namesIn(d.path / "data"), (std::vector<std::string>{"level.json", "level.json.tmp"}));
    // A write that fails leaves the old file and no temporary one.
    {
        test::FileSizeLimit small(2);
        // 21 bytes against a limit of 2.
        auto failed = writeFile(target, "longer than two bytes");
        EXPECT_FALSE(failed);
        EXPECT_NE(failed.error().find("cannot write"), std::string::npos) << failed.error();
    }
    EXPECT_EQ(textOf(target), "new");
    EXPECT_EQ(test::namesIn(d.path / "data").size(), 2u);
    EXPECT_FALSE(writeFile(d.path / "no-such-folder" / "x.json", "x"));
}

TEST(Files, OutsideTextInAMessageIsEscapedAndCutWithItsLength) {
    EXPECT_EQ(quoteText("plain name"), "'plain name'");
    EXPECT_EQ(quoteText("it's a\\b"), "'it\\'s a\\\\b'");
    // The length 8 is needed: without it the string would end at the zero byte, after 4 bytes.
    EXPECT_EQ(quoteText(std::string("\x1b[2J\0\n\xc3\xa9", 8)), "'\\x1b[2J\\x00\\x0a\\xc3\\xa9'");
    EXPECT_EQ(quoteText(std::string(100, 'x'), 4), "'xxxx... (100 bytes)'");
    EXPECT_EQ(escaped("a'b\x07"), "a'b\\x07");
    EXPECT_EQ(safeLine("ok\ttab\nline\x1b"), "ok\ttab\\x0aline\\x1b");
    EXPECT_EQ(safeLine("two\nlines", 100, true), "two\nlines");
    EXPECT_EQ(safeLine(std::string(30, 'y'), 10), "yyyyyyyyyy... (30 bytes in all)");
}
