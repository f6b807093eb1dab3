// Kept instances on the GPU: a change after the first frame shows in the next one,
// read back from a real (offscreen) GL context.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/app/Screenshot.h"
#include "engine/app/Window.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Quality.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/gl/GlRenderer.h"
#include "engine/render/gl/View.h"
#include "engine/world/World.h"
#include "support/TestWorld.h"

namespace tap {
namespace {

constexpr int W = 320, H = 180;

/// Which of red, green and blue a pixel shows, or '.' for the black background.
char hue(const Image& img, int x, int y) {
    const uint8_t* p = img.at(x, y);
    int r = p[0], g = p[1], b = p[2];
    if (std::max({r, g, b}) < 40) return '.';
    if (r > 2 * g && r > 2 * b) return 'r';
    if (g > 2 * r && g > 2 * b) return 'g';
    if (b > 2 * r && b > 2 * g) return 'b';
    return '?';
}

struct Stage {
    std::unique_ptr<World> world;
    Window window;
    std::unique_ptr<GlRenderer> renderer;
    std::shared_ptr<Material> red = std::make_shared<Material>(Rgba{1, 0, 0, 1});
    std::shared_ptr<Material> green = std::make_shared<Material>(Rgba{0, 1, 0, 1});
    std::vector<SceneObject> cubes;

    Stage() {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        WorldOptions o;
        o.headless = false;
        world = std::make_unique<World>(o);
        test::failOnSwallowed(*world);
        RenderSettings::of(*world).ambientColor = {0.3f, 0.3f, 0.3f, 1};
        SceneObject cam = world->create("Camera");
        cam.setPosition({0, 0, -12});
        auto& c = cam.add<Camera>();
        c.clearMode = ClearMode::SolidColor;
        c.backgroundColor = {0, 0, 0, 1};
        world->create("Sun").add<Light>().shadows = Shadows::None;
        // Cubes 0..4 along x, all red, one a chunk away.
        for (float x : {-6.f, -3.f, 0.f, 3.f, 6.f}) cubes.push_back(cube({x, 0, 0}, red));
        world->service<Quality>().setLevel(2);
    }
    SceneObject cube(Vec3 at, const std::shared_ptr<Material>& m) {
        SceneObject o = world->create("Cube");
        o.setPosition(at);
        o.setLocalScale({2, 2, 2});
        auto& r = o.add<MeshRenderer>();
        r.mesh = Mesh::builtIn(Primitive::Cube);
        r.sharedMaterial = m;
        return o;
    }
    Image draw() {
        renderer->draw(W, H);
        return readFramebuffer(W, H);
    }
    char at(const Image& img, Vec3 p) {
        View v = View::ofCamera(*Camera::main(world->scene()), static_cast<float>(W) / H);
        glm::vec2 s;
        EXPECT_TRUE(v.project(toGlm(p), s));
        // readFramebuffer gives rows from the top.
        return hue(img, static_cast<int>(s.x * W), static_cast<int>((1 - s.y) * H));
    }
};

TEST(DrawCacheScreen, MovedRecolouredSwitchedOffDestroyedAndNewObjectsShowInTheNextFrame) {
    Stage s;
    std::string error;
    ASSERT_TRUE(s.window.open({W, H, false, false, true, "cache"}, &error)) << error;
    s.renderer = std::make_unique<GlRenderer>(*s.world);
    Image first = s.draw();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(s.at(first, s.cubes[static_cast<size_t>(i)].position()), 'r') << i;

    s.cubes[0].setPosition({-6, 3, 0});                                  // moved
    s.cubes[1].get<MeshRenderer>()->material().setColor({0, 0, 1, 1});   // own material
    s.cubes[2].get<MeshRenderer>()->setEnabled(false);                   // switched off
    s.cubes[3].destroyNow();                                             // destroyed
    s.cube({0, -3, 0}, s.green);                                         // new
    Image second = s.draw();
    EXPECT_EQ(s.at(second, {-6, 0, 0}), '.');
    EXPECT_EQ(s.at(second, {-6, 3, 0}), 'r');
    EXPECT_EQ(s.at(second, {-3, 0, 0}), 'b');
    EXPECT_EQ(s.at(second, {0, 0, 0}), '.');
    EXPECT_EQ(s.at(second, {3, 0, 0}), '.');
    EXPECT_EQ(s.at(second, {0, -3, 0}), 'g');
    EXPECT_EQ(s.at(second, {6, 0, 0}), 'r');  // untouched

    // A move inside its chunk only rewrites that instance on the GPU; a change of
    // the shared material shows on every object drawn with it.
    s.cubes[4].setPosition({6, 1.5f, 0});
    s.red->setColor({0, 1, 0, 1});
    Image third = s.draw();
    EXPECT_EQ(s.at(third, {6, 2.6f, 0}), 'g');
    EXPECT_EQ(s.at(third, {6, -0.8f, 0}), '.');
    EXPECT_EQ(s.at(third, {-6, 3, 0}), 'g');
    EXPECT_EQ(s.at(third, {-3, 0, 0}), 'b');  // its own copy kept its colour
}

}  // namespace
}  // namespace tap
