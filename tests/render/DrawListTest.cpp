// Gathering a scene for drawing: batching, culling and the transparent order.
#include <gtest/gtest.h>

#include <algorithm>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/gl/DrawList.h"
#include "support/TestWorld.h"

namespace tap {
namespace {

struct Fixture {
    std::unique_ptr<World> world = test::makeWorld();
    std::shared_ptr<Material> stone = std::make_shared<Material>(Rgba{0.5f, 0.5f, 0.5f, 1});
    std::shared_ptr<Material> glass = std::make_shared<Material>(Rgba{0.2f, 0.4f, 1, 0.4f});
    // A camera at the origin looking along +z, 60 degrees, 16:9, 0.3 to 200 m.
    View view = View::make({0, 0, 0}, Quat::identity(), glm::perspective(glm::radians(60.f), 16.f / 9, 0.3f, 200.f));

    MeshRenderer& block(Vec3 at, const std::shared_ptr<Material>& m, Primitive p = Primitive::Cube) {
        SceneObject o = world->create("Block");
        o.setPosition(at);
        auto& r = o.add<MeshRenderer>();
        r.mesh = Mesh::builtIn(p);
        r.sharedMaterial = m;
        return r;
    }
};

TEST(DrawList, SharedMeshAndMaterialMakeOneBatchAndOwnCopiesSplitOff) {
    Fixture f;
    for (int i = 0; i < 500; ++i) f.block({static_cast<float>(i % 10) - 5, -2, 10 + static_cast<float>(i / 10)}, f.stone);
    for (int i = 0; i < 20; ++i) f.block({0, 0, 20 + static_cast<float>(i)}, f.stone, Primitive::Sphere);
    MeshRenderer& own = f.block({1, 0, 8}, f.stone);
    own.material().setColor({1, 0, 0, 1});

    DrawList list;
    list.build(f.world->scene(), f.view, nullptr);
    ASSERT_EQ(list.opaque().size(), 3u);
    size_t cubes = 0, spheres = 0, red = 0;
    for (const Batch& b : list.opaque()) {
        if (b.material == own.sharedMaterial.get()) red += b.count();
        else if (b.mesh == Mesh::builtIn(Primitive::Sphere).get()) spheres += b.count();
        else cubes += b.count();
    }
    EXPECT_EQ(cubes, 500u);
    EXPECT_EQ(spheres, 20u);
    EXPECT_EQ(red, 1u);
    EXPECT_TRUE(list.casters().empty());  // no shadow view given
}

TEST(DrawList, BatchesComeInTheOrderTheSceneNamesTheirMaterialsWhereverTheyLieInMemory) {
    // The same scene must draw in the same order, so give the same picture, in every run:
    // materials named in falling order of address are still drawn in the scene's order.
    Fixture f;
    std::vector<std::shared_ptr<Material>> materials;
    for (int i = 0; i < 12; ++i) materials.push_back(std::make_shared<Material>(Rgba{0.1f * static_cast<float>(i), 0, 0, 1}));
    std::sort(materials.begin(), materials.end(), [](auto& a, auto& b) { return a.get() > b.get(); });
    for (size_t i = 0; i < materials.size(); ++i) f.block({0, 0, 10 + static_cast<float>(i)}, materials[i]);

    DrawList list;
    list.build(f.world->scene(), f.view, nullptr);
    ASSERT_EQ(list.opaque().size(), materials.size());
    for (size_t i = 0; i < materials.size(); ++i) EXPECT_EQ(list.opaque()[i].material, materials[i].get()) << i;
}

TEST(DrawList, OutsideTheViewSwitchedOffOrInactiveIsNotDrawn) {
    Fixture f;
    f.block({0, 0, 10}, f.stone);                       // seen
    f.block({0, 0, -10}, f.stone);                      // behind the camera
    f.block({0, 0, 300}, f.stone);                      // past the far plane
    f.block({200, 0, 10}, f.stone);                     // far to the right
    f.block({0, 0, 12}, f.stone).setEnabled(false);     // switched off
    f.block({0, 0, 14}, f.stone).object().setActive(false);
    MeshRenderer& big = f.block({9, 0, 10}, f.stone);   // its centre is outside, its side is not
    big.object().setLocalScale({6, 1, 1});
    big.object().setPosition({12, 0, 10});

    DrawList list;
    list.build(f.world->scene(), f.view, nullptr);
    ASSERT_EQ(list.opaque().size(), 1u);
    EXPECT_EQ(list.opaque()[0].count(), 2u);
    EXPECT_EQ(list.culled(), 3u);
    // The instance carries the world matrix: scale and position of the wide block.
    const Instance wide = list.instancesOf(list.opaque()[0])[1];
    EXPECT_FLOAT_EQ(wide.rows[0], 6);
    EXPECT_FLOAT_EQ(wide.rows[3], 12);
    EXPECT_FLOAT_EQ(wide.rows[11], 10);
}

TEST(DrawList, TransparentObjectsComeFarthestFirstAndCastNoShadow) {
    Fixture f;
    f.block({0, 0, 5}, f.glass);
    f.block({0, 0, 30}, f.glass);
    f.block({0, 0, 15}, f.glass);
    f.block({0, 0, 20}, f.stone);
    DrawList list;
    list.build(f.world->scene(), f.view, &f.view);  // the camera's view as the shadow box
    ASSERT_EQ(list.transparent().size(), 3u);
    EXPECT_FLOAT_EQ(list.transparent()[0].instance.rows[11], 30);
    EXPECT_FLOAT_EQ(list.transparent()[1].instance.rows[11], 15);
    EXPECT_FLOAT_EQ(list.transparent()[2].instance.rows[11], 5);
    ASSERT_EQ(list.casters().size(), 1u);
    EXPECT_EQ(list.casters()[0].count(), 1u);

    // A later frame after the glass became opaque: batches follow the material.
    f.glass->setAlpha(1);
    list.build(f.world->scene(), f.view, nullptr);
    EXPECT_TRUE(list.transparent().empty());
    EXPECT_EQ(list.opaque().size(), 2u);
}

}  // namespace
}  // namespace tap
