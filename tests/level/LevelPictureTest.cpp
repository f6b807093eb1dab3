// The first level drawn at three moments of its music, played with its own taps: the
// opening over the track, the landing after the drop, and the perfect result screen.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/app/Screenshot.h"
#include "engine/render/Camera.h"
#include "engine/render/gl/View.h"
#include "game/line/MainLine.h"
#include "level/LevelFiles.h"
#include "support/DemoPictures.h"
#include "support/TestWorld.h"

namespace tap::test {
namespace {

// Small, so that the sanitized build draws it quickly.
constexpr int W = 320, H = 180;

/// The level played with its taps up to music time `at`, and the frame drawn then.
DemoShot shootAt(double at) {
    DemoShot s = shootDemoAt("levels/first", at, 1, W, H);
    EXPECT_EQ(s.image.width, W);
    EXPECT_EQ(s.image.height, H);
    return s;
}

Px pixel(const Image& img, int x, int y) {
    const uint8_t* p = img.at(std::clamp(x, 0, img.width - 1), std::clamp(y, 0, img.height - 1));
    return {p[0] / 255.f, p[1] / 255.f, p[2] / 255.f};
}

/// Where the line's head shows in the picture.
Px lineHead(World& world, const Image& img) {
    auto line = world.findFirst<game::MainLine>();
    View v = View::ofCamera(*Camera::main(world.scene()), static_cast<float>(W) / H);
    glm::vec2 p;
    if (!line || !v.project(toGlm(line->object().position()), p)) {
        ADD_FAILURE() << "the line is not in view";
        return {};
    }
    return pixel(img, static_cast<int>(p.x * W), static_cast<int>((1 - p.y) * H));
}

bool isLineColour(Px p) { return p.b > p.r + 0.15f && p.b > p.g + 0.15f && p.r < 0.5f; }

TEST(FirstLevelPicture, TheRunTheDropAndThePerfectResultLookAsDesigned) {
    {
        SCOPED_TRACE("the opening, one second in");
        DemoShot s = shootAt(1.0);
        ASSERT_FALSE(s.image.pixels.empty());
        Px head = lineHead(*s.world, s.image);
        EXPECT_TRUE(isLineColour(head)) << head.r << " " << head.g << " " << head.b;
        // The warm haze of the horizon at the top of the picture, not a cleared screen.
        Px top = pixel(s.image, 4, 2);
        EXPECT_GT(top.r, 0.8f);
        EXPECT_GT(top.r, top.b);
        // The floor far below, lavender through the fog, at the bottom corner.
        Px low = pixel(s.image, W - 4, H - 4);
        EXPECT_GT(low.b, low.g);
        EXPECT_GT(low.r, 0.4f);
    }
    {
        SCOPED_TRACE("just after the drop has landed");
        DemoShot s = shootAt(44.3);
        ASSERT_FALSE(s.image.pixels.empty());
        auto line = s.world->findFirst<game::MainLine>();
        ASSERT_TRUE(line);
        EXPECT_FALSE(line->Over) << "the line survives the drop";
        EXPECT_LT(line->object().position().y, -1.5f) << "and runs on the lower track";
        Px head = lineHead(*s.world, s.image);
        EXPECT_TRUE(isLineColour(head)) << head.r << " " << head.g << " " << head.b;
    }
    {
        SCOPED_TRACE("the result screen after the win");
        DemoShot s = shootAt(66.5);
        ASSERT_FALSE(s.image.pixels.empty());
        // Canvas units (1920 x 1080, from the centre, y up) to pixels.
        auto at = [&](float cx, float cy) { return pixel(s.image, static_cast<int>(W / 2 + cx * W / 1920), static_cast<int>(H / 2 - cy * H / 1080)); };
        Px bar = at(-300, 130);  // the progress bar, filled to 100 %
        EXPECT_GT(bar.r, 0.9f);
        EXPECT_GT(bar.g, 0.65f);
        EXPECT_LT(bar.b, 0.55f);
        Px badge = at(-150, -355);  // the orange of the perfect badge
        EXPECT_GT(badge.r, 0.9f);
        EXPECT_LT(badge.b, 0.3f);
        Px backdrop = at(-800, -470);  // the dimmed scene behind the panel
        EXPECT_LT(backdrop.r + backdrop.g + backdrop.b, 1.5f);
    }
}

}  // namespace
}  // namespace tap::test
