// Shared and own materials.
#include <gtest/gtest.h>

#include "engine/io/SceneFile.h"
#include "engine/render/MeshRenderer.h"
#include "support/TestWorld.h"

namespace tap::test {
namespace {

// Two cubes drawn with one material asset.
const char* kTwoCubes = R"({
  "assets": [{"id": "glow", "type": "Material", "color": [1, 1, 1, 1]}],
  "objects": [
    {"name": "A", "components": [{"type": "MeshRenderer", "sharedMaterial": "glow"}]},
    {"name": "B", "components": [{"type": "MeshRenderer", "sharedMaterial": "glow"}]}]})";

// Each test loads the scene afresh, so changes to the shared material never carry over. The raw
// pointers refer to components of the scene held by the world, so they hold only while that scene
// is in place.
struct TwoCubes : ::testing::Test {
    std::unique_ptr<World> world = makeWorld();
    MeshRenderer* a = nullptr;
    MeshRenderer* b = nullptr;
    void SetUp() override {
        // A failed load ends SetUp here, and gtest then skips the test body, so no test runs with
        // null pointers.
        auto r = loadScene(*world, kTwoCubes);
        ASSERT_TRUE(r.ok()) << problemsText(r.problems);
        world->setScene(std::move(r.scene));
        a = world->scene().find("A").get<MeshRenderer>().get();
        b = world->scene().find("B").get<MeshRenderer>().get();
    }
};

TEST_F(TwoCubes, AChangeToTheSharedMaterialShowsOnBoth) {
    ASSERT_EQ(a->sharedMaterial, b->sharedMaterial);
    a->sharedMaterial->setColor({1, 0, 0, 1});
    // Keyword and colour are written through the constants but read back through plain strings,
    // which ties the constants to those exact spellings.
    a->sharedMaterial->enableKeyword(Material::kEmission);
    a->sharedMaterial->setColor(Material::kEmissionColor, {0, 1, 0, 1});
    EXPECT_EQ(b->sharedMaterial->color(), Rgba(1, 0, 0, 1));
    EXPECT_TRUE(b->sharedMaterial->isKeywordEnabled("_EMISSION"));
    EXPECT_EQ(b->sharedMaterial->color("_EmissionColor"), Rgba(0, 1, 0, 1));
}

TEST_F(TwoCubes, AnOwnCopyChangesOneObjectOnly) {
    // Keeps a handle on the original, because the first material() call puts the copy into
    // a->sharedMaterial.
    auto asset = a->sharedMaterial;
    a->material().setColor({0, 0, 1, 0.5f});
    EXPECT_TRUE(a->hasOwnMaterial());
    EXPECT_EQ(a->sharedMaterial->color(), Rgba(0, 0, 1, 0.5f));
    EXPECT_EQ(b->sharedMaterial->color(), Rgba(1, 1, 1, 1));
    EXPECT_EQ(asset->color(), Rgba(1, 1, 1, 1));
    // The copy is made once: later writes go to the same copy...
    Material* own = &a->material();
    a->material().setAlpha(0.25f);
    EXPECT_EQ(&a->material(), own);
    EXPECT_FLOAT_EQ(own->alpha(), 0.25f);
    // ...and the asset no longer reaches it.
    asset->setColor({0, 1, 0, 1});
    // Blue with alpha 0.25 shows two things: setAlpha left the colour channels alone, and the
    // asset's turn to green stayed out of the copy.
    EXPECT_EQ(a->sharedMaterial->color(), Rgba(0, 0, 1, 0.25f));
    EXPECT_EQ(b->sharedMaterial->color(), Rgba(0, 1, 0, 1));
}

TEST_F(TwoCubes, GivingARendererAnotherMaterialEndsItsOwnCopy) {
    a->material().setColor({0, 0, 0, 1});
    auto other = std::make_shared<Material>(Rgba{0.5f, 0.5f, 0.5f, 1});
    // This plain assignment is all the renderer gets to learn of the swap, so ownership has to end
    // without a further call.
    a->sharedMaterial = other;
    EXPECT_FALSE(a->hasOwnMaterial());
    // A write through material() must not change the asset just given.
    a->material().setColor({1, 0, 0, 1});
    EXPECT_EQ(other->color(), Rgba(0.5f, 0.5f, 0.5f, 1));
}

TEST_F(TwoCubes, ACloneOfAnObjectWithAnOwnCopyMakesItsOwnOnWrite) {
    a->material().setColor({0, 0, 1, 1});
    // The source already owns a copy when it is cloned. If the clone took over that ownership
    // along with the pointer, its write would go into the same material and turn both objects
    // yellow.
    SceneObject copy = world->scene().clone(a->object());
    auto c = copy.get<MeshRenderer>();
    c->material().setColor({1, 1, 0, 1});
    EXPECT_EQ(a->sharedMaterial->color(), Rgba(0, 0, 1, 1));
    EXPECT_EQ(c->sharedMaterial->color(), Rgba(1, 1, 0, 1));
}

}  // namespace
}  // namespace tap::test
