// Screenshots of a small fixture level, drawn through a real (offscreen) GL context.
// On a machine without a GPU or X server SDL's offscreen driver renders with Mesa's
// llvmpipe; a window that cannot be opened fails the test.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include <stb/stb_image.h>

#include "engine/app/LiveApp.h"
#include "engine/app/Screenshot.h"
#include "engine/app/Window.h"
#include "engine/io/SceneFile.h"
#include "engine/render/Camera.h"
#include "engine/render/Quality.h"
#include "engine/render/Screen.h"
#include "engine/render/gl/GlRenderer.h"
#include "engine/render/gl/View.h"
#include "engine/ui/UIRect.h"
#include "engine/ui/draw/UIRenderer.h"
#include "engine/world/World.h"
#include "support/TestWorld.h"

namespace tap {
namespace {

const std::filesystem::path kFixture = std::filesystem::path(TAPLINE_SOURCE_DIR) / "tests/render/fixtures/view.json";
constexpr int W = 640, H = 360;

struct Px {
    float r, g, b;
};

Px pixel(const Image& img, int x, int y) {
    const uint8_t* p = img.at(std::clamp(x, 0, img.width - 1), std::clamp(y, 0, img.height - 1));
    return {p[0] / 255.f, p[1] / 255.f, p[2] / 255.f};
}

float diff(Px a, Rgba b) { return std::max({std::fabs(a.r - b.r), std::fabs(a.g - b.g), std::fabs(a.b - b.b)}); }

std::unique_ptr<World> loadFixture() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    WorldOptions o;
    o.headless = false;
    auto world = std::make_unique<World>(o);
    test::failOnSwallowed(*world);
    auto loaded = loadSceneFile(*world, kFixture);
    if (!loaded.ok()) ADD_FAILURE() << problemsText(loaded.problems);
    else world->setScene(std::move(loaded.scene));
    return world;
}

/// Where a world point shows in a W x H image (rows from the top).
bool toPixel(World& world, Vec3 p, int& x, int& y) {
    View v = View::ofCamera(*Camera::main(world.scene()), static_cast<float>(W) / H);
    glm::vec2 s;
    if (!v.project(toGlm(p), s)) return false;
    x = static_cast<int>(s.x * W);
    y = static_cast<int>((1 - s.y) * H);
    return true;
}

TEST(Screenshot, FixtureLevelShowsSkyLineFogAndText) {
    auto world = loadFixture();
    auto png = std::filesystem::temp_directory_path() / "tapline_render_view.png";
    std::filesystem::remove(png);
    LiveOptions o;
    o.window = {W, H, false, false, true, "render test"};
    o.fixedFps = 60;
    o.screenshotFile = png;
    o.screenshotAt = 0.05;
    LiveResult r = runLive(*world, o);
    ASSERT_EQ(r.exitCode, 0) << "no window or no GL here: " << r.error;
    ASSERT_TRUE(r.screenshotWritten);

    // Read back through the PNG: rows must come out top first.
    int w = 0, h = 0, n = 0;
    stbi_uc* data = stbi_load(png.string().c_str(), &w, &h, &n, 4);
    ASSERT_NE(data, nullptr);
    Image img{w, h, std::vector<uint8_t>(data, data + static_cast<size_t>(w) * h * 4)};
    stbi_image_free(data);
    ASSERT_EQ(w, W);
    ASSERT_EQ(h, H);

    // The sky at the top, between the zenith and horizon colours of the scene.
    Rgba zenith{0.15f, 0.35f, 0.9f, 1}, horizon{0.75f, 0.85f, 1, 1};
    Px sky = pixel(img, 20, 2);
    EXPECT_GT(sky.b, 0.85f);
    EXPECT_GE(sky.r, zenith.r - 0.02f);
    EXPECT_LE(sky.r, horizon.r + 0.02f);
    EXPECT_LT(sky.r, sky.g);

    // The red line where the cube stands (its lit face toward the camera).
    int x, y;
    ASSERT_TRUE(toPixel(*world, {0, 0.5f, -0.45f}, x, y));
    Px line = pixel(img, x, y);
    EXPECT_GT(line.r, 0.6f) << x << "," << y;
    EXPECT_LT(line.g, 0.25f);
    EXPECT_LT(line.b, 0.25f);

    // The floor far away has taken the fog's colour.
    ASSERT_TRUE(toPixel(*world, {0, 0, 300}, x, y));
    EXPECT_LT(diff(pixel(img, x, y), {0.9f, 0.5f, 0.65f, 1}), 0.03f) << x << "," << y;
    // ... and near the camera it has not.
    ASSERT_TRUE(toPixel(*world, {-3, 0, 2}, x, y));
    EXPECT_GT(diff(pixel(img, x, y), {0.9f, 0.5f, 0.65f, 1}), 0.3f);

    // The label's glyphs: dark strokes on the white panel, spread over its width.
    auto label = world->scene().find("Canvas/Panel/Label").get<UIRect>();
    UIRectangle rect = label->canvasRect();
    float f = static_cast<float>(H) / 720;
    int x0 = static_cast<int>(rect.min.x * f), x1 = static_cast<int>(rect.max.x * f);
    int y0 = static_cast<int>(H - rect.max.y * f), y1 = static_cast<int>(H - rect.min.y * f);
    int dark = 0, light = 0, columnsWithInk = 0;
    for (int cx = x0; cx < x1; ++cx) {
        bool ink = false;
        for (int cy = y0; cy < y1; ++cy) {
            Px p = pixel(img, cx, cy);
            float lum = (p.r + p.g + p.b) / 3;
            if (lum < 0.3f) ++dark, ink = true;
            if (lum > 0.85f) ++light;
        }
        columnsWithInk += ink;
    }
    EXPECT_GT(dark, 400);
    EXPECT_GT(light, dark);
    EXPECT_GT(columnsWithInk, (x1 - x0) / 3);
}

/// Draws the fixture straight into a hidden window at a quality level.
class QualityView : public ::testing::Test {
protected:
    void SetUp() override {
        world = loadFixture();
        std::string error;
        ASSERT_TRUE(window.open({W, H, false, false, true, "quality"}, &error)) << error;
        renderer = std::make_unique<GlRenderer>(*world);
        world->service<Screen>().width = W;
        world->service<Screen>().height = H;
        world->step(1.f / 60);
    }
    Image draw(int level) {
        world->service<Quality>().setLevel(level);
        renderer->draw(W, H);
        return readFramebuffer(W, H);
    }
    std::unique_ptr<World> world;
    Window window;
    std::unique_ptr<GlRenderer> renderer;
};

TEST_F(QualityView, ShadowsFollowTheLevel) {
    // The point of the floor behind the cube as seen from the sun.
    Vec3 sunForward = Quat::fromEuler({50, 30, 0}).rotate({0, 0, 1});
    Vec3 shadowAt = Vec3{0.3f, 0.9f, 0.3f} + sunForward * (-0.9f / sunForward.y);
    int x, y;
    ASSERT_TRUE(toPixel(*world, shadowAt, x, y));

    Image high = draw(3);
    EXPECT_EQ(renderer->settings().msaaSamples, 2);
    Image lowest = draw(0);
    EXPECT_EQ(renderer->settings().shadowMapSize, 0);
    Px shaded = pixel(high, x, y), unshaded = pixel(lowest, x, y);
    EXPECT_LT(shaded.g, unshaded.g - 0.1f) << "no shadow at " << x << "," << y;

    EXPECT_GT(renderer->stats().drawCalls, 0);
}

}  // namespace
}  // namespace tap
