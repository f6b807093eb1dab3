// Packs made by someone who means harm: each is refused with a message that says why,
// nothing is left among the player's levels, and nothing is written outside them.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <zip.h>

#include <fstream>
#include <functional>

#include "packs/PackFixtures.h"
#include "studio/PackRead.h"

namespace tap::test {
namespace {

namespace fs = std::filesystem;

const char* kManifest = R"({"format": 1, "level": "evil", "name": {"en": "Evil"}, "author": "", "music": {"title": ""},
  "scene": "level.json", "taps": {"count": 0}})";
const char* kScene = R"({"objects": [{"id": "line", "name": "Line", "components": [{"type": "MainLine"}]}]})";

struct Entry {
    std::string name;
    std::string data;
    uint32_t mode = 0100644;  // a plain file
};

// Writes a zip of `entries` (deflated) with libzip, as a hand-made hostile pack would be.
void writeZip(const fs::path& file, const std::vector<Entry>& entries) {
    int code = 0;
    zip_t* z = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_TRUE(z) << code;
    for (const Entry& e : entries) {
        // libzip reads the data at zip_close, while `entries` still holds it.
        zip_source_t* src = zip_source_buffer(z, e.data.data(), e.data.size(), 0);
        zip_int64_t i = zip_file_add(z, e.name.c_str(), src, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(i, 0) << e.name << ": " << zip_strerror(z);
        zip_set_file_compression(z, static_cast<zip_uint64_t>(i), ZIP_CM_DEFLATE, 1);
        zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(i), 0, ZIP_OPSYS_UNIX, e.mode << 16);
    }
    ASSERT_EQ(zip_close(z), 0);
}

std::vector<Entry> goodLevel() { return {{"manifest.json", kManifest}, {"level.json", kScene}}; }

// Replaces every `from` in the file's bytes by `to` (of the same length): names in the
// local headers and the central directory alike.
void patch(const fs::path& file, const std::string& from, const std::string& to) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    for (size_t at = 0; (at = bytes.find(from, at)) != std::string::npos; at += to.size()) bytes.replace(at, from.size(), to);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

struct Hostile {
    const char* what;
    std::function<void(const fs::path& pack)> make;
    const char* refusal;  // a part of the message
};

TEST(HostilePack, IsRefusedWithNothingLeftBehind) {
    const Hostile cases[] = {
        {"zip slip", [](const fs::path& p) { auto e = goodLevel(); e.push_back({"../evil.txt", "x"}); writeZip(p, e); },
         "outside the pack's folder"},
        {"deep zip slip",
         [](const fs::path& p) { auto e = goodLevel(); e.push_back({"music/../../../evil.txt", "x"}); writeZip(p, e); },
         "outside the pack's folder"},
        {"absolute path", [](const fs::path& p) { auto e = goodLevel(); e.push_back({"/tmp/evil.txt", "x"}); writeZip(p, e); },
         "absolute path"},
        {"link", [](const fs::path& p) { auto e = goodLevel(); e.push_back({"music.ogg", "/etc/passwd", 0120777}); writeZip(p, e); },
         "is a link"},
        {"device", [](const fs::path& p) { auto e = goodLevel(); e.push_back({"null", "", 0020666}); writeZip(p, e); },
         "not a plain file"},
        {"duplicate names",
         [](const fs::path& p) {
             auto e = goodLevel();
             e.push_back({"levelXjson", R"({"objects": []})"});
             writeZip(p, e);
             patch(p, "levelXjson", "level.json");
         },
         "twice"},
        {"a file that is also a folder",
         [](const fs::path& p) { auto e = goodLevel(); e.push_back({"level.json/inner.txt", "x"}); writeZip(p, e); },
         "both a file and the folder"},
        {"ratio bomb",
         [](const fs::path& p) { auto e = goodLevel(); e.push_back({"music.ogg", std::string(size_t(40) << 20, '\0')}); writeZip(p, e); },
         "zip bomb"},
        {"10,000 entries",
         [](const fs::path& p) {
             auto e = goodLevel();
             for (int i = 0; i < 10000; ++i) e.push_back({"f/" + std::to_string(i), ""});
             writeZip(p, e);
         },
         "at most 2000"},
        {"no manifest", [](const fs::path& p) { writeZip(p, {{"level.json", kScene}}); }, "no manifest.json"},
        {"a manifest of another format",
         [](const fs::path& p) {
             std::string m = kManifest;
             m.replace(m.find("\"format\": 1"), 11, "\"format\": 7");
             writeZip(p, {{"manifest.json", m}, {"level.json", kScene}});
         },
         "format 1"},
        {"a manifest that names a folder outside",
         [](const fs::path& p) {
             std::string m = kManifest;
             m.replace(m.find("\"level\": \"evil\""), 15, "\"level\": \"../x\"");
             writeZip(p, {{"manifest.json", m}, {"level.json", kScene}});
         },
         "/level"},
        {"a manifest that is not JSON", [](const fs::path& p) { writeZip(p, {{"manifest.json", "{\"format\": "}, {"level.json", kScene}}); },
         "manifest.json"},
        {"a scene whose instance escapes the pack",
         [](const fs::path& p) {
             writeZip(p, {{"manifest.json", kManifest},
                          {"level.json", R"({"objects": [{"id": "b", "instance": "../outside.json"}]})"}});
         },
         "leaves the project folder"},
        {"a scene that does not read",
         [](const fs::path& p) { writeZip(p, {{"manifest.json", kManifest}, {"level.json", R"({"objects": [{"id": 3}]})"}}); },
         "level.json"},
        {"not a zip", [](const fs::path& p) { std::ofstream(p) << "PK\x03\x04 but nothing after"; }, "not a level pack"},
    };
    for (const Hostile& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder scratch;
        // A scene just outside the levels folder, for the instance that reaches for it.
        std::ofstream(scratch / "outside.json") << kScene;
        fs::path pack = scratch / "evil.tapline";
        c.make(pack);
        if (HasFatalFailure()) return;
        game::PackUnpack r = game::unpackPack(pack, scratch / "levels");
        EXPECT_FALSE(r.ok());
        EXPECT_NE(problemsText(r.problems).find(c.refusal), std::string::npos) << problemsText(r.problems);
        // The levels folder is made only for packs that pass the first checks; it stays empty.
        std::error_code ec;
        fs::remove(scratch / "levels", ec);
        EXPECT_EQ(listing(scratch.path), "evil.tapline\noutside.json\n") << "nothing is left or written outside";
        EXPECT_FALSE(fs::exists(fs::temp_directory_path() / "evil.txt"));
    }
}

TEST(HostilePack, MoreThanTheUnpackedCapIsRefusedBeforeAnythingIsWritten) {
    ScratchFolder scratch;
    auto e = goodLevel();
    e.push_back({"music.ogg", std::string(3 << 20, 'a')});
    writeZip(scratch / "big.tapline", e);
    game::UnpackOptions small;
    small.limits.maxUnpackedBytes = 2 << 20;  // 256 MB stands in for this in a test
    game::PackUnpack r = game::unpackPack(scratch / "big.tapline", scratch / "levels", small);
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.problems.front().message.find("at most 2 MB"), std::string::npos) << problemsText(r.problems);
    EXPECT_FALSE(fs::exists(scratch / "levels"));
}

TEST(HostilePack, AGoodPackOfTheSameMakingIsAdded) {
    // The table's packs differ from this one only in what makes them hostile.
    ScratchFolder scratch;
    writeZip(scratch / "good.tapline", goodLevel());
    game::PackUnpack r = game::unpackPack(scratch / "good.tapline", scratch / "levels");
    ASSERT_TRUE(r.ok()) << problemsText(r.problems);
    EXPECT_EQ(listing(scratch / "levels"), "evil\nevil/level.json\nevil/manifest.json\n");
}

}  // namespace
}  // namespace tap::test
