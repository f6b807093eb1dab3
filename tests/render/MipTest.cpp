// The smaller levels of a texture, made before it is uploaded.
#include <gtest/gtest.h>

#include "engine/render/gl/GlResources.h"

namespace tap::test {
namespace {

std::vector<uint8_t> grey(std::initializer_list<int> values) {
    std::vector<uint8_t> rgba;
    for (int v : values) rgba.insert(rgba.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v), static_cast<uint8_t>(v), 255});
    return rgba;
}

TEST(Mip, EachLevelSamplesTheLargerOneAtItsTexelCentres) {
    struct Case {
        const char* what;
        int width, height;
        std::vector<uint8_t> texels, want;
    };
    const Case cases[] = {
        // An even side: the rounded mean of each pair, across and then down.
        {"checker", 2, 2, grey({0, 255, 255, 0}), grey({128})},
        {"pairs across then down", 2, 2, grey({0, 255, 255, 255}), grey({192})},
        {"a row", 4, 1, grey({10, 20, 31, 40}), grey({15, 36})},
        // An odd side: a ramp is read at the centres, 0.75 and 3.25 texels in.
        {"odd ramp", 5, 1, grey({0, 40, 80, 120, 160}), grey({30, 130})},
        {"three to one: the middle", 3, 1, grey({7, 99, 200}), grey({99})},
        {"a column", 1, 3, grey({7, 99, 200}), grey({99})},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out;
        halveMip(c.texels.data(), c.width, c.height, out);
        EXPECT_EQ(out, c.want) << c.what;
    }
}

TEST(Mip, AnOddChainEndsInOneTexelOnEveryChannel) {
    std::vector<uint8_t> rgba(7 * 2 * 4);
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>(i * 37);
    std::vector<uint8_t> out;
    halveMip(rgba.data(), 7, 2, out);
    ASSERT_EQ(out.size(), 3u * 1 * 4);
    std::vector<uint8_t> last;
    halveMip(out.data(), 3, 1, last);
    ASSERT_EQ(last.size(), 4u);
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(last[k], out[4 + k]) << "channel " << k;
}

}  // namespace
}  // namespace tap::test
