// The looks demo level drawn at moments of its music, played with its own taps: the
// dusk fog, the solid night sky with the gold cubes and the banner, the sky fading to
// pink behind the line, the orthographic view, and the sky and the flare at the end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

#include <stb/stb_image.h>

#include "engine/app/LiveApp.h"
#include "engine/app/Screenshot.h"
#include "engine/audio/AudioPlayer.h"
#include "engine/io/Project.h"
#include "engine/io/SceneFile.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/gl/View.h"
#include "engine/ui/UIGraphics.h"
#include "game/line/MainLine.h"
#include "studio/HeadlessRun.h"
#include "support/DemoPictures.h"
#include "level/LevelFiles.h"
#include "support/TestWorld.h"

namespace tap::test {
namespace {

using Shot = DemoShot;
// Every shot in the test has this one size. corner() reads a fixed pixel of it, so the size has to
// stay larger than that pixel's coordinates.
constexpr int W = 320, H = 180;
Shot shootAt(double at) { return shootDemoAt("demos/looks", at, 1, W, H); }
Px seen(const Shot& s, Vec3 world) { return seenIn(s, world); }


// The colour of the sky, read four pixels in from the image's corner. The bytes are scaled to
// 0..1, the range of the Rgba constants: 51 becomes 0.2. The image must hold pixels, so the
// sections assert that before they call this.
Px corner(const Shot& s) {
    const uint8_t* px = s.image.at(4, 4);
    return {px[0] / 255.f, px[1] / 255.f, px[2] / 255.f};
}
// The largest difference in a single channel, alpha left out, so one limit binds red, green and
// blue alike. A pixel of (0.9, 0.6, 0.4) against the fog's (1, 0.6, 0.35) differs by 0.1, 0 and
// 0.05, which gives 0.1.
float off(Px p, Rgba c) { return std::max({std::fabs(p.r - c.r), std::fabs(p.g - c.g), std::fabs(p.b - c.b)}); }

}  // namespace

TEST(LooksDemoPicture, EachSectionShowsItsMood) {
    {
        SCOPED_TRACE("dusk fog, 4.8 s in");
        Shot s = shootAt(4.8);
        ASSERT_FALSE(s.image.pixels.empty());
        const Fog& fog = RenderSettings::of(*s.world).fog;
        EXPECT_EQ(fog.mode, FogMode::Linear);
        EXPECT_NEAR(fog.end, 45, 1e-3);
        // The track twenty-odd units ahead is mostly fog.
        auto line = s.world->findFirst<game::MainLine>();
        Px ahead = seen(s, line->object().position() + Vec3{10, -0.5f, 20});
        // Linear fog thickens gradually up to its end at 45, so the point may keep some of its own
        // colour: hence 0.2 here against 0.03 for the solid skies.
        EXPECT_LT(off(ahead, {1, 0.6f, 0.35f, 1}), 0.2f) << ahead;
    }
    {
        SCOPED_TRACE("night sky, gold cubes, banner, the touched plate: 15.2 s in");
        Shot s = shootAt(15.2);
        ASSERT_FALSE(s.image.pixels.empty());
        EXPECT_LT(off(corner(s), {0.12f, 0.1f, 0.3f, 1}), 0.03f) << corner(s);
        Scene& scene = s.world->scene();
        EXPECT_EQ(scene.find("Scenery/Gold Cube 2").get<MeshRenderer>()->sharedMaterial->color(), (Rgba{1, 0.78f, 0.25f, 1}));
        EXPECT_NEAR(scene.find("Banner Canvas/Banner").get<UIImage>()->color.a, 0.85f, 1e-3);
        auto touched = scene.find("Scenery/Colour Plate (CollisionColor)").get<MeshRenderer>();
        auto spare = scene.find("Scenery/Untouched Plate (same material)").get<MeshRenderer>();
        // The colour change has to stay with the plate that was touched. If it were written to the
        // shared material, the spare plate would change too.
        EXPECT_TRUE(touched->hasOwnMaterial());
        EXPECT_FALSE(spare->hasOwnMaterial());
        Px plate = seen(s, touched->object().position() + Vec3{1.2f, 0.05f, -1.2f});
        EXPECT_GT(plate.r, plate.b) << "the touched plate turned pink: " << plate;
    }
    {
        SCOPED_TRACE("the sky follows the material to pink, 18.4 s in");
        Shot s = shootAt(18.4);
        ASSERT_FALSE(s.image.pixels.empty());
        EXPECT_LT(off(corner(s), {0.95f, 0.5f, 0.6f, 1}), 0.03f) << corner(s);
    }
    {
        SCOPED_TRACE("the flat view, 20.8 s in");
        Shot s = shootAt(20.8);
        ASSERT_FALSE(s.image.pixels.empty());
        auto cam = Camera::main(s.world->scene());
        EXPECT_TRUE(cam->orthographic());
        EXPECT_NEAR(cam->orthographicSize, 11, 1e-3);
        // Parallel rays: the line looks as wide as a block width wherever it runs.
        auto line = s.world->findFirst<game::MainLine>();
        Px head = seen(s, line->object().position() + Vec3{0, 0.5f, 0});
        // Measured against the pink of the section before: one channel more than 0.1 away is
        // enough to tell the line from the sky.
        EXPECT_GT(off(head, {0.95f, 0.5f, 0.6f, 1}), 0.1f) << "the line, not the sky: " << head;
    }
    {
        SCOPED_TRACE("the sky again, the flare, no fog: 27.5 s in");
        Shot s = shootAt(27.5);
        ASSERT_FALSE(s.image.pixels.empty());
        Px sky = corner(s);
        // The earlier pink has red 0.95 over blue 0.6, so blue above red shows that it is gone.
        EXPECT_GT(sky.b, sky.r) << "the sky's blue, not a solid colour: " << sky;
        EXPECT_FALSE(RenderSettings::of(*s.world).fog.enabled);
        EXPECT_NEAR(s.world->scene().find("Scenery/Flare Lamp").get<LensFlare>()->brightness, 1.2f, 1e-3);
        EXPECT_EQ(s.world->scene().find("Scenery/Lantern").get<Light>()->kind, LightKind::Point);
    }
}

}  // namespace tap::test
