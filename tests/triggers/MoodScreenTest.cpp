// The mood triggers on screen: a small lit fixture drawn through a real (offscreen) GL
// context before and after each trigger acts. The pictures are written to the
// temporary folder (tapline_mood_*.png) for a look.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "engine/app/Screenshot.h"
#include "engine/app/Window.h"
#include "engine/io/SceneFile.h"
#include "engine/physics/BoxCollider.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Screen.h"
#include "engine/render/gl/GlRenderer.h"
#include "engine/render/gl/View.h"
#include "engine/world/World.h"
#include "support/LineFixture.h"
#include "support/PictureScene.h"
#include "support/TestWorld.h"

namespace tap {
namespace {

// Draws a scene, fires a trigger by calling its zone-entry method directly, draws again and
// compares the colour at chosen points of the world or pixels of the picture. World points go
// through the main camera's view to find their pixel, so a picture has to be sampled while the
// camera still stands and projects as it did when drawn. Triggers' changes pile up within a test:
// later pictures contain the earlier changes, and the order of steps matters. Limits are set on
// differences in colour or brightness, with some slack, and not on exact pixels.
constexpr int W = 480, H = 270;

// Channels run from 0 to 1. Brightness is their plain mean, not weighted for the eye: pure red,
// green and blue all give 0.33.
struct Px {
    float r, g, b;
    float lum() const { return (r + g + b) / 3; }
};

class MoodScreen : public test::PictureScene {
protected:
    // Virtual so that a derived fixture can swap the scene while sharing this set-up and these
    // helpers.
    virtual const char* fixture() const { return "triggers/mood.json"; }
    void SetUp() override {
        openScene(test::fixturePath(fixture()), W, H, "mood");
        // A fatal assertion inside openScene returns from that call alone, so without this check
        // the step below would go on with a scene that may not have opened.
        if (HasFatalFailure()) return;
        world->step(1.f / 60);
    }
    /// The line enters the zone object `name`: each of its triggers acts. Then a second
    /// of frames, so that their tweens end.
    void enter(const char* name) {
        SceneObject zone = world->scene().find(name);
        // On an unknown name this leaves just this helper; the test fails but its body carries on
        // with the trigger not fired.
        ASSERT_TRUE(zone) << name;
        Collider& line = *world->scene().find("Line").get<BoxCollider>();
        // No physics contact is involved: the behaviours on the zone are called in turn with the
        // line's collider, wherever the line stands.
        for (Component* c : zone.components())
            if (auto* b = dynamic_cast<Behaviour*>(c)) b->onZoneEnter(line);
        for (int i = 0; i < 60; ++i) world->step(1.f / 60);
    }
    Image draw(const std::string& picture) {
        renderer->draw(W, H);
        Image img = readFramebuffer(W, H);
        writePng(img, std::filesystem::temp_directory_path() / ("tapline_" + picture + ".png"));
        return img;
    }
    // The projected point has y growing upward while image rows grow downward, hence 1 - s.y: a
    // point a quarter of the way down the view has s.y 0.75 and lands on row 67 of 270. The clamp
    // keeps s = 1, which would give column 480, inside the image.
    Px at(const Image& img, Vec3 world_) {
        View v = View::ofCamera(*Camera::main(world->scene()), static_cast<float>(W) / H);
        glm::vec2 s;
        EXPECT_TRUE(v.project(toGlm(world_), s));
        int x = std::clamp(static_cast<int>(s.x * W), 0, W - 1), y = std::clamp(static_cast<int>((1 - s.y) * H), 0, H - 1);
        const uint8_t* p = img.at(x, y);
        return {p[0] / 255.f, p[1] / 255.f, p[2] / 255.f};
    }
    static Px pixel(const Image& img, int x, int y) {
        const uint8_t* p = img.at(x, y);
        return {p[0] / 255.f, p[1] / 255.f, p[2] / 255.f};
    }
    // The largest difference over the three channels, alpha left out: {0.9, 0.5, 0.1} against {1,
    // 0.55, 0.1} gives 0.1. A small result therefore means that all three channels match.
    static float near(Px p, Rgba c) { return std::max({std::fabs(p.r - c.r), std::fabs(p.g - c.g), std::fabs(p.b - c.b)}); }
    /// Where the middle of the roof's shadow falls on the floor, the sun at (50, 30, 0).
    static Vec3 shadowSpot() {
        Vec3 sunForward = Quat::fromEuler({50, 30, 0}).rotate({0, 0, 1});
        // Follows the sun's ray from the roof's middle down to the floor: the factor makes the y
        // parts cancel, 2.5 - 2.5 = 0. It needs a sun that points below the horizon, since a level
        // one would divide by zero.
        return Vec3{1.5f, 2.5f, 2} + sunForward * (-2.5f / sunForward.y);
    }

};

const Vec3 kFar{0, 0, 60}, kMiddle{1.5f, 0, 14};

TEST_F(MoodScreen, LinearThenExponentialFogColoursTheFarFloor) {
    Image clear = draw("mood_fog_before");
    // Shows that the far floor does not have the fog's colour beforehand; without it the match
    // after the trigger would prove nothing.
    EXPECT_GT(near(at(clear, kFar), {1, 0.55f, 0.1f, 1}), 0.3f);
    enter("Linear Fog");
    Image linear = draw("mood_fog_linear");
    EXPECT_LT(near(at(linear, kFar), {1, 0.55f, 0.1f, 1}), 0.03f) << "past FogEnd: all fog";
    EXPECT_GT(near(at(linear, {-2, 0, 0}), {1, 0.55f, 0.1f, 1}), 0.2f) << "before FogStart: none";

    enter("Thick Fog");
    Image thick = draw("mood_fog_exponential");
    // For plain exponential fog, exp(-0.15 * 23) leaves about 3% of the floor's own colour, so the
    // 0.15 limit has room to spare.
    EXPECT_LT(near(at(thick, kMiddle), {0.6f, 0.2f, 0.8f, 1}), 0.15f) << "density 0.15 at 23 m: mostly fog";
}

TEST_F(MoodScreen, LightColourShadowStrengthShadowsAndKind) {
    Vec3 shade = shadowSpot(), lit{-1.5f, 0, 1};
    Image before = draw("mood_light_before");
    EXPECT_LT(at(before, shade).lum(), at(before, lit).lum() - 0.2f) << "the pillar's hard shadow";
    Px white = at(before, lit);

    enter("Red Sun");
    Image red = draw("mood_light_red");
    Px reddened = at(red, lit);
    // A red light leaves the red channel of the lit floor as it was and takes away green, so the
    // change is one of colour and not a general dimming.
    EXPECT_NEAR(reddened.r, white.r, 0.03f);
    EXPECT_LT(reddened.g, white.g - 0.3f);

    enter("Pale Shadows");
    Image pale = draw("mood_light_shadow_strength_0");
    EXPECT_NEAR(at(pale, shade).lum(), at(pale, lit).lum(), 0.03f) << "strength 0 darkens nothing";

    // The trigger before left the strength at 0, which already hides the shadow. Back at 1, an
    // even floor in the next picture can come only from shadows being switched off.
    world->scene().find("Sun").get<Light>()->shadowStrength = 1;
    enter("No Shadows");
    Image none = draw("mood_light_no_shadows");
    EXPECT_NEAR(at(none, shade).lum(), at(none, lit).lum(), 0.03f);

    enter("Sun To Point");
    Image point = draw("mood_light_point");
    // kMiddle lies about 14 m from the origin, beyond that reach. The comparison is with the
    // picture without shadows, so a shadow that went away cannot account for the difference.
    EXPECT_LT(at(point, kMiddle).lum(), at(none, kMiddle).lum() - 0.15f) << "a point light at the origin reaches 10 m";
}

TEST_F(MoodScreen, SharedMaterialFadeAndGlow) {
    Vec3 pillarFace{0, 1, 5.45f}, lampFace{-3, 0.5f, 3.45f};
    Image before = draw("mood_colour_before");
    Px blue = at(before, pillarFace), dark = at(before, lampFace);
    EXPECT_GT(blue.b, blue.r + 0.2f);
    enter("Pillar Red");
    enter("Lamp Glow");
    Image after = draw("mood_colour_after");
    // Both triggers acted before this one picture; the two points lie on different objects, so the
    // results can be told apart.
    Px red = at(after, pillarFace), glow = at(after, lampFace);
    EXPECT_GT(red.r, red.b + 0.2f);
    // The lamp was dark before its trigger, so the brightness below is due to the glow and not to
    // light already falling on it.
    EXPECT_LT(dark.lum(), 0.15f);
    EXPECT_GT(glow.r, 0.95f) << "the glow adds its colour whatever the light";
    EXPECT_GT(glow.g, 0.85f);
    EXPECT_LT(glow.b, 0.4f);
}

TEST_F(MoodScreen, OrthographicViewSolidBackgroundAndFlare) {
    Image before = draw("mood_camera_before");
    Px sky = pixel(before, W / 2, 2);
    EXPECT_GT(sky.b, 0.85f);

    enter("Solid Sky");
    Image solid = draw("mood_camera_solid");
    EXPECT_LT(near(pixel(solid, W / 2, 2), {0.1f, 0.8f, 0.3f, 1}), 0.02f);

    enter("Flat View");
    Image flat = draw("mood_camera_orthographic");
    // In perspective the floor ends at the horizon with the background above it; the
    // orthographic view looks down along parallel rays, so the long floor fills it.
    int floorRowsPerspective = 0, floorRowsFlat = 0;
    // Counts the rows of the middle column that differ from the solid background, in both views.
    // The green background set above makes floor and sky easy to tell apart.
    for (int y = 0; y < H; ++y) {
        floorRowsPerspective += near(pixel(solid, W / 2, y), {0.1f, 0.8f, 0.3f, 1}) > 0.05f;
        floorRowsFlat += near(pixel(flat, W / 2, y), {0.1f, 0.8f, 0.3f, 1}) > 0.05f;
    }
    EXPECT_GT(floorRowsFlat, floorRowsPerspective + H / 4);
    EXPECT_GT(near(pixel(flat, W / 2, 2), {0.1f, 0.8f, 0.3f, 1}), 0.3f) << "the long floor fills the flat view to its top";

    // No flare around the bulb, then one.
    world->scene().find("Main Camera").get<Camera>()->projection = Projection::Perspective;
    // A fresh picture is needed as the baseline: the first perspective one still had the old
    // background. The projection is restored before it, so both flare pictures are sampled through
    // the view they were drawn with.
    Image off = draw("mood_flare_off");
    enter("Flare On");
    Image flare = draw("mood_flare_on");
    Vec3 bulb{2.5f, 3.5f, 3};
    EXPECT_GT(at(flare, bulb).lum(), at(off, bulb).lum() + 0.15f);
}

}  // namespace
}  // namespace tap

namespace tap {
namespace {

/// A floor and a box under a dim sun, a second light and a spot on the box.
class LightTriggerScreen : public MoodScreen {
protected:
    const char* fixture() const override { return "triggers/lights.json"; }
};

TEST_F(LightTriggerScreen, ASecondLightTurnedPointAndASpotGivenShadowsThenPalerEachChangeThePicture) {
    const Vec3 far{-8, 0, 8}, nearFill{2.5f, 0, -1.5f};
    // The floor behind the box as the spot sees it (the ray through the box's top).
    const Vec3 spot{-3, 4, -1}, inside{0, 0.9f, 0};
    // Extends the ray from the spot through the box's top until y is 0. The factor is 0.9 / 3.1,
    // about 0.29, which puts the point near (0.87, 0, 0.29).
    const Vec3 shade = inside + (inside - spot) * (inside.y / (spot.y - inside.y));

    Image before = draw("lights_before");
    EXPECT_GT(at(before, far).lum(), 0.15f + 0.25f) << "the second directional light reaches the far floor";
    enter("Fill To Point");
    Image point = draw("lights_fill_point");
    EXPECT_LT(at(point, far).lum(), at(before, far).lum() - 0.2f) << "out of the point light's range";
    EXPECT_GT(at(point, nearFill).lum(), at(point, far).lum() + 0.2f) << "close to it, still lit";

    EXPECT_GT(at(point, shade).lum(), 0.15f + 0.25f) << "no shadow yet";
    enter("Spot Shadows");
    Image shadowed = draw("lights_spot_soft");
    EXPECT_LT(at(shadowed, shade).lum(), at(point, shade).lum() - 0.25f);
    enter("Spot Pale");
    Image pale = draw("lights_spot_pale");
    // The darkening by the full shadow is the measure for the pale one: if it is 0.4, the pale
    // shadow must darken by 0.06 to 0.14. The check above asks for more than 0.25, so a quarter
    // exceeds 0.06 and a shadow that vanished altogether would fail the 0.04 tolerance.
    float full = at(point, shade).lum() - at(shadowed, shade).lum();
    EXPECT_NEAR(at(point, shade).lum() - at(pale, shade).lum(), full * 0.25f, 0.04f) << "a quarter of the darkening";
}

}  // namespace
}  // namespace tap
