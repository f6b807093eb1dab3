// The bundled levels drawn at one moment of each section of their music, played with
// their own taps: each section has its own look (fog, light, sky and colours change with
// the music), and the far corner of the picture, where the floor shows through the fog
// or the sky, says which look is on.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "engine/app/Screenshot.h"
#include "game/line/MainLine.h"
#include "support/DemoPictures.h"
#include "support/TestWorld.h"

namespace tap::test {
namespace {

// The corner sampled in the test is given in pixels of a picture this size, so a different size
// shifts the sample within the view.
constexpr int W = 320, H = 180;

// Coordinates outside the picture read the nearest edge pixel. The picture must not be empty: the
// clamp's upper bound would then be -1, below its lower one. Bytes become 0 to 1, so 51 gives 0.2.
Px pixel(const Image& img, int x, int y) {
    const uint8_t* p = img.at(std::clamp(x, 0, img.width - 1), std::clamp(y, 0, img.height - 1));
    return {p[0] / 255.f, p[1] / 255.f, p[2] / 255.f};
}
// Brightness from 0 (black) to 3 (white): a limit of 1.8 is an average of 0.6 a channel.
float sum(Px p) { return p.r + p.g + p.b; }

// The music time in seconds picks the frame and the predicate decides the result; the text only
// appears in failure messages.
struct Section {
    double at;
    const char* look;
    std::function<bool(Px)> seen;  // of the picture's top left corner
};

struct LevelLooks {
    const char* folder;
    std::vector<Section> sections;
};

// The predicates are ranges, not exact colours, so small shading changes still pass. Neighbouring
// looks are split by hue or brightness: in the first level (0.55, 0.6, 0.75) is blue enough for
// both the break and dusk, but its sum of 1.9 fits only the break. Ranges may overlap where a look
// returns, as the first level's opening and home do.
const std::vector<LevelLooks>& levels() {
    // Built on the first call and kept, so the returned reference stays valid.
    static const std::vector<LevelLooks> table = {
        {"levels/first",
         {{5, "the opening: a pale pink morning", [](Px p) { return p.r > 0.9f && p.g > 0.7f && p.b > 0.65f; }},
          {30, "the arpeggios: a warmer light", [](Px p) { return p.r > 0.9f && p.g < 0.76f && p.b < 0.68f; }},
          {42, "the break: a violet haze", [](Px p) { return p.b > p.r + 0.1f && sum(p) > 1.8f; }},
          {50, "after the drop: dusk", [](Px p) { return p.b > p.r + 0.15f && sum(p) < 1.8f; }},
          {63, "home: morning again", [](Px p) { return p.r > 0.85f && p.g > 0.65f && p.b > 0.7f; }}}},
        {"levels/lanterns",
         {{18, "the market at dusk: a warm haze", [](Px p) { return p.r > 0.35f && p.r > p.b + 0.15f; }},
          {38, "night: dark blue, the sky a solid night", [](Px p) { return sum(p) < 0.4f && p.b > p.r + 0.05f; }},
          {50.5, "the lanterns out: darker still", [](Px p) { return sum(p) < 0.25f; }},
          {60, "the festival: a red-gold glow", [](Px p) { return p.r > 0.7f && p.g < 0.6f; }},
          {76, "home: a dusky purple", [](Px p) { return p.r > 0.2f && p.b > 0.2f && p.g < p.r && sum(p) < 1.2f; }}}},
        {"levels/neon",
         {{12, "the street: a dark blue city", [](Px p) { return sum(p) < 0.5f && p.b > p.r + 0.05f; }},
          {26, "the tunnel: violet fog", [](Px p) { return p.b > p.g + 0.1f && p.r > p.g + 0.05f && sum(p) < 0.7f; }},
          {40, "the rush: a bright cyan sky", [](Px p) { return sum(p) > 2.0f && p.b > p.r; }},
          {55, "the skyline: a pink haze", [](Px p) { return p.r > 0.4f && p.r > p.g + 0.2f && p.b > p.g; }},
          {63, "home: blue-violet", [](Px p) { return p.b > p.r && p.r > p.g && sum(p) < 1.3f; }}}},
        {"levels/storm",
         {{12, "the climb: pale mountain air", [](Px p) { return sum(p) > 1.4f && p.b > p.r; }},
          {28, "the storm: dark slate", [](Px p) { return sum(p) < 0.9f && p.b > p.r; }},
          {39, "the eye: a deep blue calm", [](Px p) { return p.b > p.r + 0.15f && sum(p) < 1.0f; }},
          {50, "the storm again: a bruised red-grey", [](Px p) { return sum(p) < 0.9f && p.r > p.g; }},
          {64, "the summit: warm clear light", [](Px p) { return p.r > 0.85f && p.b < 0.7f; }},
          {74, "down the far side: a rosy haze", [](Px p) { return sum(p) > 1.8f && p.r > p.g && p.b > p.g; }}}},
    };
    return table;
}

TEST(LevelLooksPicture, EachSectionOfEachLevelShowsItsOwnLook) {
    for (const LevelLooks& level : levels()) {
        for (const Section& section : level.sections) {
            SCOPED_TRACE(std::string(level.folder) + " at " + std::to_string(section.at) + " s, " + section.look);
            // Each section gets its own shot, so the order of the table's rows does not matter.
            DemoShot s = shootDemoAt(level.folder, section.at, 1, W, H);
            // Stops the whole test, later sections included, because reading a pixel needs a
            // non-empty picture.
            ASSERT_FALSE(s.image.pixels.empty());
            auto line = s.world->findFirst<game::MainLine>();
            ASSERT_TRUE(line);
            // A run that had already ended would have its colours judged at the wrong point of the
            // level.
            EXPECT_FALSE(line->Over) << "the line is still running";
            const Px corner = pixel(s.image, 3, 2);
            EXPECT_TRUE(section.seen(corner)) << "the corner shows " << corner;
        }
    }
}

}  // namespace
}  // namespace tap::test
