// Each kind of light and of shadow on screen: a floor and a box drawn through a real
// (offscreen) GL context with one light at a time, then two lights of different
// colours. The pictures are written to the temporary folder (tapline_light_*.png).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "engine/app/Screenshot.h"
#include "engine/app/Window.h"
#include "engine/io/SceneFile.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Screen.h"
#include "engine/render/gl/GlRenderer.h"
#include "engine/render/gl/View.h"
#include "engine/world/World.h"
#include "support/PictureScene.h"
#include "support/TestWorld.h"

namespace tap {
namespace {

constexpr int W = 480, H = 270;
const std::filesystem::path kFixture = std::filesystem::path(TAPLINE_SOURCE_DIR) / "tests/render/fixtures/lights.json";

struct Px {
    float r, g, b;
    float lum() const { return (r + g + b) / 3; }
};

/// The rotation that points an object's forward axis along `d`.
Vec3 aim(Vec3 d) {
    float yaw = std::atan2(d.x, d.z), pitch = std::atan2(-d.y, std::sqrt(d.x * d.x + d.z * d.z));
    return {glm::degrees(pitch), glm::degrees(yaw), 0};
}

class LightPicture : public test::PictureScene {
protected:
    void SetUp() override {
        openScene(kFixture, W, H, "lights");
    }
    Light& add(const char* name, LightKind kind, Vec3 position, Vec3 direction) {
        SceneObject o = world->create(name);
        o.setPosition(position);
        o.setEulerAngles(aim(direction));
        Light& l = o.add<Light>();
        l.kind = kind;
        return l;
    }
    Image draw(const std::string& picture) {
        world->step(1.f / 60);
        renderer->draw(W, H);
        Image img = readFramebuffer(W, H);
        writePng(img, std::filesystem::temp_directory_path() / ("tapline_light_" + picture + ".png"));
        return img;
    }
    bool pixelOf(Vec3 p, int& x, int& y) {
        View v = View::ofCamera(*Camera::main(world->scene()), static_cast<float>(W) / H);
        glm::vec2 s;
        if (!v.project(toGlm(p), s)) return false;
        x = static_cast<int>(s.x * W), y = static_cast<int>((1 - s.y) * H);
        return x >= 0 && x < W && y >= 0 && y < H;
    }
    Px at(const Image& img, Vec3 p) {
        int x = 0, y = 0;
        EXPECT_TRUE(pixelOf(p, x, y)) << p.x << " " << p.y << " " << p.z << " is out of the picture";
        const uint8_t* q = img.at(std::clamp(x, 0, W - 1), std::clamp(y, 0, H - 1));
        return {q[0] / 255.f, q[1] / 255.f, q[2] / 255.f};
    }
    /// Pixels along the floor from `from` (in shadow) to `to` (lit) whose brightness is
    /// well between the two ends: the width of the shadow's edge.
    int edgePixels(const Image& img, Vec3 from, Vec3 to) {
        float lo = at(img, from).lum(), hi = at(img, to).lum();
        std::set<std::pair<int, int>> seen;
        int between = 0;
        for (int i = 0; i <= 400; ++i) {
            Vec3 p = from + (to - from) * (static_cast<float>(i) / 400);
            int x = 0, y = 0;
            if (!pixelOf(p, x, y) || !seen.insert({x, y}).second) continue;
            const uint8_t* q = img.at(x, y);
            float l = (q[0] + q[1] + q[2]) / (3 * 255.f);
            between += l > lo + (hi - lo) * 0.2f && l < lo + (hi - lo) * 0.8f;
        }
        return between;
    }

};

const float kAmbientFloor = 0.15f * 0.8f;  // the floor's colour in the ambient light alone

struct LightCase {
    const char* name;
    LightKind kind;
    Vec3 position, direction;
};

/// Where the box, seen from the light, shadows the floor: the ray from the light
/// through a point inside the box's top, on to the floor.
Vec3 shadowOnFloor(const LightCase& c) {
    Vec3 inside{0, 0.9f, 0};
    Vec3 d = c.kind == LightKind::Directional ? c.direction : inside - c.position;
    return inside + d * (-inside.y / d.y);
}

TEST_F(LightPicture, EachKindLightsItsSideAndShadowsTheFloorBehindTheBoxHardOrSoftAsStrongAsAsked) {
    const LightCase cases[] = {
        {"directional", LightKind::Directional, {0, 5, 0}, Quat::fromEuler({40, -70, 0}).rotate({0, 0, 1})},
        {"spot", LightKind::Spot, {3, 4, -3}, Vec3{0, 0.5f, 0} - Vec3{3, 4, -3}},
        {"point", LightKind::Point, {2, 2.5f, -2}, {0, 0, 1}},
    };
    for (const LightCase& c : cases) {
        SCOPED_TRACE(c.name);
        Light& light = add(c.name, c.kind, c.position, c.direction);
        light.intensity = 1.2f;
        light.range = 15;
        light.spotAngle = 60;
        const Vec3 shade = shadowOnFloor(c);
        ASSERT_GT(std::hypot(shade.x, shade.z), 0.8f) << "the shadow's middle lies past the box";
        const Vec3 across = Vec3{-shade.z, 0, shade.x} * (1 / std::hypot(shade.x, shade.z));
        const Vec3 lit{-shade.x, 0, -shade.z};  // the floor on the light's side of the box

        light.shadows = Shadows::None;
        Image none = draw(std::string(c.name) + "_none");
        light.shadows = Shadows::Hard;
        Image hard = draw(std::string(c.name) + "_hard");
        light.shadows = Shadows::Soft;
        Image soft = draw(std::string(c.name) + "_soft");
        light.shadowStrength = 0.5f;
        Image half = draw(std::string(c.name) + "_soft_half");

        // Lit: the floor by the box on the light's side, and the box's top.
        EXPECT_GT(at(hard, lit).lum(), kAmbientFloor + 0.25f);
        EXPECT_GT(at(hard, {0, 1, 0}).lum(), kAmbientFloor + 0.2f);
        // The shadow where the box hides the light, as dark as the ambient light leaves it.
        EXPECT_LT(at(hard, shade).lum(), kAmbientFloor + 0.03f);
        EXPECT_LT(at(soft, shade).lum(), kAmbientFloor + 0.03f);
        EXPECT_GT(at(none, shade).lum(), kAmbientFloor + 0.2f) << "no shadow without shadows";
        // ... and not where it does not.
        EXPECT_NEAR(at(hard, lit).lum(), at(none, lit).lum(), 0.02f);
        EXPECT_NEAR(at(hard, shade + across * 1.5f).lum(), at(none, shade + across * 1.5f).lum(), 0.02f);
        // Half the strength, half the darkening.
        EXPECT_NEAR(at(half, shade).lum(), (at(soft, shade).lum() + at(none, shade).lum()) / 2, 0.04f);
        // The soft edge runs over several pixels, the hard one over one or two.
        int hardEdge = edgePixels(hard, shade, shade + across * 1.5f);
        int softEdge = edgePixels(soft, shade, shade + across * 1.5f);
        EXPECT_LE(hardEdge, 3);
        EXPECT_GE(softEdge, hardEdge + 3);

        light.object().destroyNow();
    }
}

TEST_F(LightPicture, TwoColouredLightsMixOnTheBoxAndEachShadowsTheOther) {
    // Red from above, blue from a point in front of the box: the top is red, the front
    // blue, the floor beside the box both, and behind the box only the red reaches.
    Light& red = add("Red", LightKind::Directional, {0, 5, 0}, Quat::fromEuler({80, 0, 0}).rotate({0, 0, 1}));
    red.color = {1, 0, 0, 1};
    red.shadows = Shadows::Hard;
    Light& blue = add("Blue", LightKind::Point, {0, 0.5f, -3}, {0, 0, 1});
    blue.color = {0, 0.1f, 1, 1};
    blue.intensity = 2;
    blue.range = 12;
    blue.shadows = Shadows::Hard;
    Image img = draw("two_colours");
    EXPECT_EQ(renderer->stats().lights, 2);
    EXPECT_EQ(renderer->stats().shadowMaps, 2);

    Px top = at(img, {0, 1, 0.2f}), front = at(img, {0, 0.5f, -0.5f});
    EXPECT_GT(top.r, top.b + 0.3f);
    EXPECT_GT(front.b, front.r + 0.3f);
    Px beside = at(img, {1.5f, 0, -1.5f});
    EXPECT_GT(beside.r, kAmbientFloor + 0.4f);
    EXPECT_GT(beside.b, kAmbientFloor + 0.1f);
    EXPECT_LT(beside.g, std::min(beside.r, beside.b));
    Px behind = at(img, {0, 0, 2.5f}), besideBehind = at(img, {2.2f, 0, 2.5f});
    EXPECT_GT(behind.r, kAmbientFloor + 0.4f);
    EXPECT_LT(behind.b, kAmbientFloor + 0.03f) << "the box hides the blue light";
    EXPECT_GT(besideBehind.b, behind.b + 0.05f);
}

TEST_F(LightPicture, EveryLightWithAFlareShowsOneUnlessItIsOff) {
    const Vec3 left{-2, 1.5f, 1}, right{2, 1.5f, 1};
    Light& a = add("Left", LightKind::Point, left, {0, 0, 1});
    Light& b = add("Right", LightKind::Spot, right, {0, -1, 0});
    Image plain = draw("flares_none");
    a.object().add<LensFlare>().color = {1, 0.6f, 0.2f, 1};
    b.object().add<LensFlare>().color = {0.3f, 0.6f, 1, 1};
    Image both = draw("flares_both");
    EXPECT_GT(at(both, left).r, at(plain, left).r + 0.2f);
    EXPECT_GT(at(both, right).b, at(plain, right).b + 0.2f);
    b.setEnabled(false);
    Image one = draw("flares_one");
    EXPECT_GT(at(one, left).r, at(plain, left).r + 0.2f);
    EXPECT_LT(at(one, right).b, at(plain, right).b + 0.05f) << "the light is off: no flare";
}

}  // namespace
}  // namespace tap
