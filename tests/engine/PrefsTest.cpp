/*
 * Checks the prefs store by writing through one object and mostly reading back through a fresh
 * Prefs, so that the file answers and not the writer's memory. The earlier tests drive the store
 * by hand: round trip, unreadable files, saves that break off. The later ones hand the path to a
 * World, whose frame ends, scene switch, quit and destruction do the saving. A FileSizeLimit held
 * in a block makes writes fail; a save is expected to work again only after that block.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>

#include "engine/log/Log.h"
#include "engine/prefs/Prefs.h"
#include "engine/world/World.h"
#include "support/TestWorld.h"

using namespace tap;
namespace fs = std::filesystem;

namespace {
// A directory named after the running test. current_test_info() is null outside a test, so make
// one only in a test's body. Declare it before the World that saves into it: locals go in reverse
// order, and a World still writes changed prefs as it goes.
struct TempDir {
    fs::path path;
    TempDir() {
        path = test::uniqueTempDir(std::string("tapline-prefs-") +
                                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    ~TempDir() { fs::remove_all(path); }
};
}  // namespace

TEST(Prefs, RoundTripsTypedValuesAndOddKeys) {
    TempDir dir;
    fs::path file = dir.path / "prefs.json";
    const std::string odd = "%swdyq1*/ #0GameTester:5";
    const std::string chinese = "画质";
    // The length is given because the text holds a zero byte; without it the key would end after
    // three bytes. 0xFF and 0xFE can't stand in UTF-8, which JSON text has to be.
    const std::string binary = std::string("a\xff\xfe\0b", 5);
    {
        Prefs p(file);
        p.setInt("PerSet1", 87);
        p.setInt("big", INT32_MIN);
        p.setFloat(odd, 1.25f);
        p.setFloat(chinese, -0.1f);
        p.setInt(binary, 3);
        ASSERT_TRUE(p.save());
    }
    Prefs q(file);
    EXPECT_EQ(q.getInt("PerSet1"), 87);
    EXPECT_EQ(q.getInt("big"), INT32_MIN);
    EXPECT_EQ(q.getFloat(odd), 1.25f);
    EXPECT_EQ(q.getFloat(chinese), -0.1f);
    EXPECT_EQ(q.getInt(binary), 3);
    // A missing key and a key read as the other type read 0.
    EXPECT_EQ(q.getInt("missing"), 0);
    EXPECT_EQ(q.getFloat("PerSet1"), 0.f);
    // 1.25 read as an int gives 0 and not 1: the types are kept apart, not converted.
    EXPECT_EQ(q.getInt(odd), 0);
    EXPECT_TRUE(q.hasKey(odd));
    q.deleteKey(odd);
    EXPECT_FALSE(q.hasKey(odd));
    q.deleteAll();
    EXPECT_EQ(q.size(), 0u);
    ASSERT_TRUE(q.save());
    EXPECT_EQ(Prefs(file).size(), 0u);
}

TEST(Prefs, CorruptFileIsKeptAsideAndTheStoreStartsEmpty) {
    TempDir dir;
    fs::path file = dir.path / "prefs.json";
    const char* bad[] = {"{not json", "[1,2,3]", R"({"entries":[{"key":"a","int":99999999999}]})",
                         R"({"entries":[{"key":"a"}]})",
                         // Unsigned 2^64 - 1 is not -1; a float beyond float range is not inf.
                         R"({"entries":[{"key":"a","int":18446744073709551615}]})",
                         R"({"entries":[{"key":"a","int":-2147483649}]})",
                         R"({"entries":[{"key":"a","float":1e300}]})"};
    for (const char* text : bad) {
        fs::remove_all(dir.path);
        fs::create_directories(dir.path);
        { std::ofstream(file) << text; }
        // The capture has to stand before the store reads the file, or the complaint would be
        // missed.
        LogCapture logs;
        Prefs p(file);
        EXPECT_EQ(p.size(), 0u) << text;
        EXPECT_TRUE(logs.contains("could not be read")) << text;
        EXPECT_TRUE(fs::exists(dir.path / "prefs.json.unreadable")) << text;
        std::ifstream kept(dir.path / "prefs.json.unreadable");
        std::string content((std::istreambuf_iterator<char>(kept)), {});
        EXPECT_EQ(content, text) << "the unreadable file is kept whole";
        p.setInt("x", 1);
        EXPECT_TRUE(p.save());
        EXPECT_EQ(Prefs(file).getInt("x"), 1);
    }
}

TEST(Prefs, AnInterruptedSaveLeavesTheOldFileWhole) {
    TempDir dir;
    fs::path file = dir.path / "prefs.json";
    {
        Prefs p(file);
        p.setInt("best", 42);
        ASSERT_TRUE(p.save());
    }
    // A save that died after writing half of its temporary file.
    { std::ofstream(dir.path / ".prefs.json.0123456789abcdef.tmp") << "{\"entries\":[{\"key\":\"best\",\"in"; }
    EXPECT_EQ(Prefs(file).getInt("best"), 42);
    // Taken away so that the listing at the end shows only what the failing save leaves.
    fs::remove(dir.path / ".prefs.json.0123456789abcdef.tmp");
    // A save that cannot write all of its text fails, keeps the old file and leaves
    // nothing behind.
    Prefs p(file);
    p.setInt("best", 7);
    // Far more than the limit below lets through: the key names alone, key0 to key2999, come to
    // 19890 bytes against 4096.
    for (int i = 0; i < 3000; ++i) p.setInt("key" + std::to_string(i), i);
    LogCapture logs;
    {
        test::FileSizeLimit small(4096);
        EXPECT_FALSE(p.save());
    }
    EXPECT_EQ(Prefs(file).getInt("best"), 42);
    EXPECT_EQ(test::namesIn(dir.path), std::vector<std::string>{"prefs.json"});
}

TEST(Prefs, AWorldSavesChangedPrefsAtASceneSwitchAtQuitAndWhenItGoes) {
    TempDir dir;
    fs::path file = dir.path / "prefs.json";
    WorldOptions o;
    o.prefsFile = file;
    {
        World w(o);
        test::failOnSwallowed(w);
        w.prefs().setInt("best", 3);
        w.switchScene([](World& world) { return std::make_unique<Scene>(world, "Next"); });
        w.step(0.02f);
        EXPECT_EQ(Prefs(file).getInt("best"), 3) << "saved with the scene switch";
        w.prefs().setInt("best", 4);
        // No frame runs between the change and the check, so quit() itself has to write.
        w.quit();
        EXPECT_EQ(Prefs(file).getInt("best"), 4) << "saved at quit";
        // Neither a frame nor quit() follows, so the 5 is left for the destructor at the end of
        // the block.
        w.prefs().setInt("best", 5);
    }
    EXPECT_EQ(Prefs(file).getInt("best"), 5) << "saved when the world goes";
}

namespace {
// The inode number of the file, or 0 when stat fails. A new file renamed over the old one brings
// its own number, so comparing numbers before and after shows a replacement.
ino_t inodeOf(const fs::path& p) {
    struct stat st{};
    return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}
}  // namespace

TEST(Prefs, AWorldSavesAChangeAtTheEndOfItsFrameOnceNotEveryFrame) {
    TempDir dir;
    fs::path file = dir.path / "prefs.json";
    WorldOptions o;
    o.prefsFile = file;
    World w(o);
    test::failOnSwallowed(w);
    w.step(0.02f);
    EXPECT_FALSE(fs::exists(file)) << "nothing changed: nothing written";

    // A component that raises a best result every frame it is beaten, as the line does
    // while it lies dead: the same value set again is no change.
    w.prefs().setInt("best", 40);
    EXPECT_FALSE(fs::exists(file)) << "not before the frame ends";
    w.step(0.02f);
    EXPECT_EQ(Prefs(file).getInt("best"), 40) << "in the file when the frame has ended";
    const uint64_t saves = w.prefs().saves();
    const ino_t written = inodeOf(file);
    for (int i = 0; i < 30; ++i) {
        w.prefs().setInt("best", 40);
        w.step(0.02f);
    }
    EXPECT_EQ(w.prefs().saves(), saves) << "one write per change, not per frame";
    EXPECT_EQ(inodeOf(file), written) << "the file was not replaced again";
    // Two calls in one frame cost one save: the new value is written at the frame's end, and
    // deleting an absent key adds no write.
    w.prefs().setFloat("delay", 0.25f);
    w.prefs().deleteKey("missing");
    w.step(0.02f);
    EXPECT_EQ(w.prefs().saves(), saves + 1);
    EXPECT_EQ(Prefs(file).getFloat("delay"), 0.25f);
    EXPECT_EQ(test::namesIn(dir.path), std::vector<std::string>{"prefs.json"}) << "no temporary file is left";
}

TEST(Prefs, AFailedSaveAtAFrameEndIsTriedAgainAtTheNextChangeAndSaidOnceUntilASaveWorks) {
    TempDir dir;
    fs::path file = dir.path / "prefs.json";
    WorldOptions o;
    o.prefsFile = file;
    World w(o);
    test::failOnSwallowed(w);
    LogCapture logs;
    {
        test::FileSizeLimit none(0);  // no save can write a byte
        w.prefs().setInt("best", 1);
        // The change is tried at the end of the first frame; nine more frames without a change
        // bring no further try, though the store stays dirty. saves() counts tries, failed ones
        // too.
        for (int i = 0; i < 10; ++i) w.step(0.02f);
        EXPECT_EQ(w.prefs().saves(), 1u) << "tried once, not every frame";
        EXPECT_TRUE(w.prefs().dirty());
        for (int i = 0; i < 20; ++i) {
            // 10 to 29, a new value in each frame, so twenty changes and twenty tries: 1 + 20 =
            // 21.
            w.prefs().setInt("best", 10 + i);
            w.step(0.02f);
        }
        EXPECT_EQ(w.prefs().saves(), 21u) << "tried again at each change";
        EXPECT_EQ(logs.count("prefs could not be saved"), 1) << "said once";
    }
    w.prefs().setInt("best", 2);
    w.step(0.02f);
    EXPECT_EQ(Prefs(file).getInt("best"), 2);
    EXPECT_FALSE(w.prefs().dirty());
    EXPECT_EQ(logs.count("prefs saved to"), 1);
    {
        test::FileSizeLimit none(0);
        w.prefs().setInt("best", 3);
        w.step(0.02f);
    }
    EXPECT_EQ(logs.count("prefs could not be saved"), 2) << "said again after a save worked";
}
