// Writing scenes back: load, save and load again gives the same scene; references
// into templates point inside each clone.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/io/SceneFile.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderSettings.h"
#include "io/TestComponents.h"
#include "support/TestWorld.h"

namespace tap::test {
namespace {

// Every field kind, references between objects, components, templates and assets,
// and an asset naming another asset.
const char* kEveryField = R"({
  "assets": [
    {"id": "red", "type": "Material", "color": [1, 0, 0, 0.5], "colors": {"_EmissionColor": [0, 1, 0, 1]},
     "keywords": ["_EMISSION"], "texture": "dot"},
    {"id": "dot", "type": "Texture", "file": "dot.png"},
    {"id": "box", "type": "Mesh", "primitive": "cube"},
    {"id": "unused", "type": "Material"}
  ],
  "objects": [
    {"id": "a", "name": "A", "tag": "line", "layer": 2, "position": [1, 2, 3], "rotation": [10, 20, 30],
     "scale": [1, 2, 1], "components": [
       {"type": "Everything", "id": "ea", "b": true, "i": -7, "f": 0.1, "s": "画质：极低", "v2": [1.5, -2],
        "v3": [0, 0.25, 1e-3], "c": [0.2, 0.4, 0.6, 0.8], "mood": "Wild", "obj": "b", "other": "eb",
        "mat": "red", "list": [1, 2.5, -3], "keys": [{"time": 0.5, "at": [1, 0, 0], "who": "a"}, {"time": 2}],
        "key": {"time": 3, "who": "tail"}, "objs": ["a", null, "b"]},
       {"type": "MeshRenderer", "mesh": "box", "sharedMaterial": "red", "enabled": false}]},
    {"id": "b", "name": "B", "parent": "a", "active": false, "components": [
       {"type": "Everything", "id": "eb", "other": "ea"}, {"type": "Everything", "other": "eb"}]}
  ],
  "templates": [
    {"id": "tail", "name": "Tail", "components": [{"type": "Everything", "obj": "tailChild", "other": "tail"}]},
    {"id": "tailChild", "name": "Tip", "parent": "tail", "components": [{"type": "Everything", "obj": "a"}]}
  ],
  "settings": {"fog": {"enabled": true, "mode": "Exponential", "density": 0.05}, "skyColor": [0, 0, 1, 1]}
})";

// Scenes in these tests are read from strings, which have no folder of their own, so this names
// the one that holds dot.png. Both loads of a round trip need it, since the texture must be found
// again from the saved text.
SceneReadOptions fixtures() {
    SceneReadOptions o;
    o.projectFolder = TAPLINE_SOURCE_DIR "/tests/io/fixtures";
    return o;
}

TEST(SceneRoundTrip, LoadSaveLoadGivesTheSameScene) {
    auto world = makeWorld();
    SceneLoadResult first = loadScene(*world, kEveryField, fixtures());
    ASSERT_TRUE(first.ok()) << problemsText(first.problems);
    std::string saved = writeSceneText(*first.scene);
    SceneLoadResult second = loadScene(*world, saved, fixtures());
    ASSERT_TRUE(second.ok()) << problemsText(second.problems) << saved;
    // The second save is held against the first, not against kEveryField, because the hand-written
    // text need not match the writer's layout. A value lost in the first save would be missing
    // from both texts and pass here, which is why the fields are checked one by one below.
    EXPECT_EQ(writeSceneText(*second.scene), saved);

    // The values survived, not just the text: spot-check every kind on the reloaded scene.
    world->setScene(std::move(second.scene));
    Scene& s = world->scene();
    SceneObject a = s.find("A"), b = s.find("A/B");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a.position(), Vec3(1, 2, 3));
    EXPECT_EQ(a.localEulerAngles(), Vec3(10, 20, 30));
    EXPECT_EQ(a.localScale(), Vec3(1, 2, 1));
    EXPECT_FALSE(b.activeSelf());
    auto ea = a.get<Everything>();
    auto ebs = b.getAll<Everything>();
    // B carries two of these: the one with id eb, then one without an id whose other names eb. The
    // reference checks below index them in file order, so ebs[0] must be eb.
    ASSERT_EQ(ebs.size(), 2u);
    EXPECT_TRUE(ea->b);
    EXPECT_EQ(ea->i, -7);
    EXPECT_FLOAT_EQ(ea->f, 0.1f);
    EXPECT_EQ(ea->s, "画质：极低");
    EXPECT_EQ(ea->v2, Vec2(1.5f, -2));
    EXPECT_EQ(ea->v3, Vec3(0, 0.25f, 1e-3f));
    EXPECT_EQ(ea->c, Rgba(0.2f, 0.4f, 0.6f, 0.8f));
    EXPECT_EQ(ea->mood, Mood::Wild);
    EXPECT_EQ(ea->obj, b);
    // ea names eb, which stands later in the file, while eb names ea back, so references must
    // resolve whichever side is read first.
    EXPECT_EQ(ea->other, ebs[0]);
    EXPECT_EQ(ebs[1]->other, ebs[0]);
    EXPECT_EQ(ebs[0]->other, ea);
    EXPECT_EQ(ea->list, (std::vector<float>{1, 2.5f, -3}));
    ASSERT_EQ(ea->keys.size(), 2u);
    EXPECT_EQ(ea->keys[0].who, a);
    EXPECT_FLOAT_EQ(ea->keys[1].time, 2);
    EXPECT_TRUE(ea->key.who.isTemplate());
    // The null in the middle keeps its place as an empty SceneObject; dropping it would shift b
    // from index 2 to 1.
    EXPECT_EQ(ea->objs, (std::vector<SceneObject>{a, {}, b}));
    ASSERT_TRUE(ea->mat);
    EXPECT_EQ(ea->mat->color(), Rgba(1, 0, 0, 0.5f));
    EXPECT_TRUE(ea->mat->isKeywordEnabled(Material::kEmission));
    EXPECT_EQ(ea->mat->color(Material::kEmissionColor), Rgba(0, 1, 0, 1));
    ASSERT_TRUE(ea->mat->texture());
    EXPECT_EQ(ea->mat->texture()->width, 2);
    auto mr = a.get<MeshRenderer>();
    EXPECT_FALSE(mr->enabled());
    // mat is a shared_ptr, so this compares identity: both components that name red hold the one
    // material, not two equal copies.
    EXPECT_EQ(mr->sharedMaterial, ea->mat);
    EXPECT_EQ(mr->mesh->primitive, Primitive::Cube);
    EXPECT_EQ(RenderSettings::of(s).fog.mode, FogMode::Exponential);
    EXPECT_EQ(RenderSettings::of(s).skyColor, Rgba(0, 0, 1, 1));
    // The asset no field names is kept too.
    EXPECT_NE(s.findData<SceneAssets>()->find("unused"), nullptr);
}

TEST(SceneRoundTrip, ObjectsMadeAtRunTimeAreWrittenWithNewIds) {
    auto world = makeWorld();
    SceneLoadResult r = loadScene(*world, kEveryField, fixtures());
    ASSERT_TRUE(r.ok());
    world->setScene(std::move(r.scene));
    Scene& s = world->scene();
    // Passing true brings the templates into the list, here after A and B, so index 2 is tail. The
    // assert below stops the test if a live object stands there instead.
    SceneObject tail = s.objects(true)[2];
    ASSERT_TRUE(tail.isTemplate());
    SceneObject made = s.clone(tail, {0, 0, 9}, Quat::identity());
    made.setName("A");  // same name as an object with an id: the new id must differ
    // own is a reference to A's field, so the next line swaps the material in place. The copy
    // comes before setColor because A's MeshRenderer shares red, and painting the original would
    // change both.
    auto& own = s.find("A").get<Everything>()->mat;
    own = own->copy();  // an asset no file listed
    own->setColor({0, 0, 0, 1});
    std::string saved = writeSceneText(s);
    SceneLoadResult again = loadScene(*world, saved, fixtures());
    ASSERT_TRUE(again.ok()) << problemsText(again.problems) << saved;
    world->setScene(std::move(again.scene));
    auto all = world->scene().objects();
    ASSERT_EQ(all.size(), 4u);  // A, B, the clone and its child
    // The clone follows A and B. It can't be looked up by name, because it is called A as well.
    SceneObject copy = all[2];
    auto e = copy.get<Everything>();
    EXPECT_EQ(copy.position(), Vec3(0, 0, 9));
    // The clone was saved under new ids, so these two checks show that its references to itself
    // and to its child were written with those ids and not with the template's.
    EXPECT_EQ(e->other, e);
    EXPECT_EQ(e->obj, copy.child(0));
    EXPECT_EQ(world->scene().find("A").get<Everything>()->mat->color(), Rgba(0, 0, 0, 1));
}

TEST(SceneRoundTrip, ReferencesIntoATemplatePointInsideEachClone) {
    auto world = makeWorld();
    SceneLoadResult r = loadScene(*world, kEveryField, fixtures());
    ASSERT_TRUE(r.ok());
    world->setScene(std::move(r.scene));
    Scene& s = world->scene();
    SceneObject a = s.find("A");
    SceneObject tail = a.get<Everything>()->key.who;
    ASSERT_TRUE(tail.isTemplate());
    // Two clones are made so that references leading into the other clone, or back into the
    // template, fail the checks in the loop.
    SceneObject one = s.clone(tail, {1, 0, 0}, Quat::identity());
    SceneObject two = s.clone(tail, {2, 0, 0}, Quat::identity());
    for (SceneObject c : {one, two}) {
        auto e = c.get<Everything>();
        EXPECT_EQ(e->other, e) << "the template's reference to itself points at the clone";
        EXPECT_EQ(e->obj, c.child(0)) << "the reference to the template's child points at the clone's child";
        // The child's obj names a, which lies outside the template, so it has no cloned
        // counterpart and both clones keep pointing at A.
        EXPECT_EQ(c.child(0).get<Everything>()->obj, a) << "a reference out of the template is kept";
        EXPECT_FALSE(c.isTemplate());
    }
    // The template itself is untouched and still out of the live scene.
    EXPECT_EQ(tail.get<Everything>()->obj, tail.child(0));
    // One on A (B is inactive), two in each clone, none in the template.
    EXPECT_EQ(s.findAll<Everything>().size(), 5u);
}

TEST(SceneRoundTrip, SaveReplacesTheFileWhole) {
    auto world = makeWorld();
    SceneLoadResult r = loadScene(*world, kEveryField, fixtures());
    ASSERT_TRUE(r.ok());
    auto dir = uniqueTempDir("tapline-save-test");
    std::filesystem::create_directories(dir);
    // The reload below gets no project folder, so the texture has to lie beside level.json to be
    // found.
    std::filesystem::copy_file(TAPLINE_SOURCE_DIR "/tests/io/fixtures/dot.png", dir / "dot.png",
                               std::filesystem::copy_options::overwrite_existing);
    auto file = dir / "level.json";
    std::string error;
    ASSERT_TRUE(saveScene(*r.scene, file, &error)) << error;
    EXPECT_FALSE(std::filesystem::exists(dir / "level.json.tmp"));
    SceneLoadResult back = loadSceneFile(*world, file);
    ASSERT_TRUE(back.ok()) << problemsText(back.problems);
    // The name is taken from the file: level.json gives level.
    EXPECT_EQ(back.scene->name(), "level");
    EXPECT_EQ(writeSceneText(*back.scene), writeSceneText(*r.scene));
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tap::test
