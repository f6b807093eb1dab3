// Pictures in a world that draws nothing: the header is checked when the scene is read,
// the pixels decoded only when something reads them, and a picture that turns out not
// to decode then is logged and has no pixels. Validating decodes every picture.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "engine/io/SceneFile.h"
#include "engine/io/Validate.h"
#include "engine/log/Log.h"
#include "engine/render/Texture.h"
#include "engine/scene/Scene.h"
#include "support/TestWorld.h"

namespace tap::test {
namespace {

namespace fs = std::filesystem;

std::string bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void put(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

const fs::path kPicture = fs::path(TAPLINE_SOURCE_DIR) / "content/levels/first/perfect.png";  // RGBA, 4 kB

/// Where the compressed pixels (the first IDAT chunk's data) begin.
size_t pixelDataAt(const std::string& png) {
    const size_t at = png.find("IDAT");
    return at == std::string::npos ? 0 : at + 4;
}

TEST(PictureRead, AHeadlessReadDecodesThePixelsWhenTheyAreFirstRead) {
    auto now = Texture::read(kPicture);
    auto later = Texture::read(kPicture, Texture::Pixels::WhenNeeded);
    ASSERT_TRUE(now) << now.error();
    ASSERT_TRUE(later) << later.error();
    EXPECT_TRUE((*now)->decoded());
    EXPECT_FALSE((*later)->decoded());
    EXPECT_EQ((*later)->width, (*now)->width);
    EXPECT_EQ((*later)->height, (*now)->height);
    const Texture copy(**later);  // a copy (a kept read) decodes on its own
    EXPECT_EQ((*later)->pixels(), (*now)->pixels());
    EXPECT_TRUE((*later)->decoded());
    EXPECT_FALSE(copy.decoded());
    EXPECT_EQ(copy.pixels(), (*now)->pixels());
}

TEST(PictureRead, APictureThatDoesNotDecodeLaterIsLoggedAndHasNoPixels) {
    const std::string good = bytesOf(kPicture);
    ASSERT_GT(good.size(), 200u);
    const auto dir = uniqueTempDir("tapline-pictures");
    const size_t data = pixelDataAt(good);
    ASSERT_GT(data, 33u);
    std::string scrambled = good;
    for (size_t i = data + 2; i < scrambled.size() - 20; ++i) scrambled[i] = static_cast<char>(scrambled[i] ^ 0x5a);
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"cut inside its pixels", good.substr(0, data + 40)},
        {"its compressed pixels scrambled", scrambled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir / (std::string(c.name) + ".png");
        put(file, c.bytes);
        EXPECT_FALSE(Texture::read(file)) << "decoded now, it is refused";
        auto later = Texture::read(file, Texture::Pixels::WhenNeeded);
        ASSERT_TRUE(later) << "its header is a picture's: " << later.error();
        (*later)->path = "pics/broken.png";
        LogCapture log;
        EXPECT_TRUE((*later)->pixels().empty());
        EXPECT_EQ((*later)->pixel(1, 1).a, 0.f) << "no pixel, no crash";
        EXPECT_TRUE((*later)->pixels().empty());
        EXPECT_EQ(log.count("picture 'pics/broken.png' cannot be drawn: "), 1) << "logged once";
    }
    // A picture whose header is broken is refused either way.
    put(dir / "header.png", good.substr(0, 20));
    EXPECT_FALSE(Texture::read(dir / "header.png", Texture::Pixels::WhenNeeded));
    fs::remove_all(dir);
}

TEST(PictureRead, AHeadlessSceneLoadsWithABrokenPictureThatValidatingRefuses) {
    const auto dir = uniqueTempDir("tapline-pictures");
    const std::string good = bytesOf(kPicture);
    put(dir / "broken.png", good.substr(0, pixelDataAt(good) + 40));
    put(dir / "scene.json", R"({"assets": [{"id": "pic", "type": "Texture", "file": "broken.png"}], "objects": []})");
    auto world = makeWorld();
    SceneReadOptions o;
    o.projectFolder = dir;
    SceneLoadResult r = loadSceneFile(*world, dir / "scene.json", o);
    ASSERT_TRUE(r.ok()) << "nothing draws it: " << problemsText(r.problems);
    Problems p = validateFile(dir / "scene.json");
    ASSERT_EQ(p.size(), 1u) << problemsText(p);
    EXPECT_NE(p[0].message.find("'broken.png': not a picture stb_image can read"), std::string::npos) << p[0].message;
    fs::remove_all(dir);
}

}  // namespace
}  // namespace tap::test
