// Which lights a frame shades and which get shadow maps, at each quality level, and the
// casters gathered for each shadow view.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/gl/DrawList.h"
#include "engine/render/gl/FrameLights.h"
#include "support/TestWorld.h"

namespace tap {
namespace {

struct Fixture {
    std::unique_ptr<World> world = test::makeWorld();
    // A camera at the origin looking along +z.
    View view = View::make({0, 0, 0}, Quat::identity(), glm::perspective(glm::radians(60.f), 16.f / 9, 0.3f, 200.f));
    // The returned reference lets a test change the light further, such as switching it off or
    // setting its shadowStrength to 0.
    Light& light(LightKind kind, Vec3 at, Shadows shadows = Shadows::None, float intensity = 1) {
        SceneObject o = world->create("Light");
        o.setPosition(at);
        Light& l = o.add<Light>();
        l.kind = kind;
        l.shadows = shadows;
        l.intensity = intensity;
        // A short reach keeps the culling cases clear: a point light at z = -10 ends at z = -7,
        // still behind the camera at the origin.
        l.range = 3;
        return l;
    }
};

TEST(FrameLights, DirectionalLightsFirstThenTheNearestOfThoseThatReachTheView) {
    Fixture f;
    f.light(LightKind::Directional, {0, 0, 0}, Shadows::None, 0.5f);
    f.light(LightKind::Directional, {0, 0, 0}, Shadows::None, 2);
    f.light(LightKind::Directional, {0, 0, 0}).setEnabled(false);
    // Created from the farthest (z = 43) to the nearest (z = 5), so the expected order cannot come
    // from the order of creation. Even i gives a spot and odd i a point light.
    for (int i = 19; i >= 0; --i) f.light(i % 2 ? LightKind::Point : LightKind::Spot, {0, 0, 5 + 2.f * i});
    f.light(LightKind::Point, {0, 0, -10});             // behind the camera, out of its reach
    // At z = 4 it would come before the light at z = 5 if it were counted, and shift the positions
    // checked below.
    f.light(LightKind::Point, {0, 0, 4}, Shadows::None, 0);  // gives no light

    FrameLights high = chooseLights(f.world->scene(), f.view, qualitySettings(3));
    // 22 lights qualify, 2 directional and 20 others. The limit of 16 leaves room for the 14
    // nearest, z = 5 to 31.
    ASSERT_EQ(high.lights.size(), 16u);
    EXPECT_EQ(high.lights[0].kind, LightKind::Directional);
    // The colour carries the intensity: the light created second, with intensity 2, has moved
    // ahead of the one with 0.5.
    EXPECT_FLOAT_EQ(high.lights[0].color.r, 2) << "the brightest first";
    EXPECT_EQ(high.lights[1].kind, LightKind::Directional);
    for (size_t i = 2; i < 16; ++i) EXPECT_FLOAT_EQ(high.lights[i].position.z, 5 + 2.f * static_cast<float>(i - 2));
    EXPECT_GT(high.lights[2].cosOuter, 0) << "a spot's cone";
    // No cosine is below -1, so -2 cannot be mistaken for the edge of a real cone.
    EXPECT_EQ(high.lights[3].cosOuter, -2) << "a point light has none";
    EXPECT_TRUE(high.shadows.empty());

    FrameLights lowest = chooseLights(f.world->scene(), f.view, qualitySettings(0));
    EXPECT_EQ(lowest.lights.size(), 8u);
}

TEST(FrameLights, ShadowMapsGoInOrderWhileTheLevelsBudgetLasts) {
    Fixture f;
    f.light(LightKind::Directional, {0, 0, 0}, Shadows::Soft, 2);
    f.light(LightKind::Directional, {0, 0, 0}, Shadows::Hard);
    f.light(LightKind::Spot, {0, 0, 5}, Shadows::Hard);
    f.light(LightKind::Spot, {0, 0, 7}, Shadows::Hard);
    f.light(LightKind::Point, {0, 0, 6}, Shadows::Hard);
    f.light(LightKind::Point, {0, 0, 8}, Shadows::Soft);
    // It is the nearest point light, so it would take the first cube map if strength were ignored.
    f.light(LightKind::Point, {0, 0, 4}, Shadows::Hard).shadowStrength = 0;  // nothing to darken

    // What one quality level should give: the number of 2D and cube maps, then the sizes of the
    // first 2D map, the other 2D maps and the cube maps, with 0 where there is none.
    struct Row {
        int level, maps2D, cubes, first, other, cube;
    };
    for (Row r : {Row{0, 0, 0, 0, 0, 0}, Row{1, 1, 0, 512, 0, 0}, Row{2, 2, 0, 1024, 512, 0},
                  Row{3, 3, 1, 2048, 1024, 1024}, Row{5, 4, 2, 4096, 1024, 1024}}) {
        SCOPED_TRACE(r.level);
        FrameLights fl = chooseLights(f.world->scene(), f.view, qualitySettings(r.level));
        EXPECT_EQ(fl.maps2D, r.maps2D);
        EXPECT_EQ(fl.cubes, r.cubes);
        // A cube map takes six layers, one a face. Level 3 gives 2 + 6 = 8 and level 5 gives 3 +
        // 12 = 15; max keeps level 0, with no maps, from giving -1.
        EXPECT_EQ(fl.layers, std::max(0, r.maps2D - 1) + 6 * r.cubes) << "the first map has a texture of its own";
        int first = 0, other = 0, cube = 0;
        for (const ShadowMap& m : fl.shadows) {
            // Each size keeps the last map of its sort and stays 0 if none was made, which matches
            // the zeros in the rows.
            if (m.kind == LightKind::Point) cube = m.size;
            else (m.first ? first : other) = m.size;
            EXPECT_EQ(m.views.size(), m.kind == LightKind::Point ? 6u : 1u);
        }
        EXPECT_EQ(first, r.first);
        EXPECT_EQ(other, r.other);
        EXPECT_EQ(cube, r.cube);
        for (const FrameLight& l : fl.lights)
            if (l.source->shadowStrength == 0) {
                EXPECT_EQ(l.shadow, -1);
            }
    }
    // At the highest level the first directional light is soft, the nearer spot comes
    // before the farther, and the point light's faces look all six ways from it.
    FrameLights fl = chooseLights(f.world->scene(), f.view, qualitySettings(5));
    EXPECT_TRUE(fl.shadows[0].soft);
    EXPECT_FALSE(fl.shadows[1].soft);
    // The first point light's map belongs to the light at z = 6, the nearest that casts a shadow;
    // the sample points below are placed around that position.
    const ShadowMap* cube = nullptr;
    for (const ShadowMap& m : fl.shadows)
        if (m.kind == LightKind::Point && !cube) cube = &m;
    ASSERT_NE(cube, nullptr);
    int seen = 0;
    for (glm::vec3 d : {glm::vec3(1, 0, 0), glm::vec3(-1, 0, 0), glm::vec3(0, 1, 0), glm::vec3(0, -1, 0),
                        glm::vec3(0, 0, 1), glm::vec3(0, 0, -1)})
        for (const View& v : cube->views) seen += v.frustum.intersectsSphere(glm::vec3(0, 0, 6) + d * 2.f, 0.01f);
    EXPECT_EQ(seen, 6) << "each point around the light in exactly one face";
}

TEST(FrameLights, EachShadowViewGathersTheCastersItSees) {
    Fixture f;
    auto stone = std::make_shared<Material>(Rgba{0.5f, 0.5f, 0.5f, 1});
    for (Vec3 at : {Vec3{0, 0, 10}, Vec3{40, 0, 10}, Vec3{41, 0, 10}}) {
        SceneObject o = f.world->create("Block");
        o.setPosition(at);
        auto& r = o.add<MeshRenderer>();
        r.mesh = Mesh::builtIn(Primitive::Cube);
        r.sharedMaterial = stone;
    }
    // Each box is 10 wide, so the view at x = 0 covers -5 to 5 and the view at x = 40 covers 35 to
    // 45, which takes in both far blocks.
    glm::mat4 box = glm::ortho(-5.f, 5.f, -5.f, 5.f, 0.f, 40.f);
    const std::vector<View> views = {View::make({0, 0, 0}, Quat::identity(), box), View::make({40, 0, 0}, Quat::identity(), box)};
    DrawList list;
    list.build(f.world->scene(), f.view, views);
    ASSERT_EQ(list.shadowViews(), 2u);
    // Adds up instances, not batches, because blocks with the same mesh and material can share a
    // batch.
    auto count = [&](size_t i) {
        size_t n = 0;
        for (const Batch& b : list.casters(i)) n += b.count();
        return n;
    };
    EXPECT_EQ(count(0), 1u);
    EXPECT_EQ(count(1), 2u) << "the two blocks out of the camera's view cast for the second view";
    // An index past the last shadow view gives an empty list.
    EXPECT_TRUE(list.casters(2).empty());
}

}  // namespace
}  // namespace tap
