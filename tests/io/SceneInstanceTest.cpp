// Scenes inside scenes: an object that places another scene file brings its objects in
// under it with ids of their own, the placing file's overrides change what is inside,
// writing the scene back keeps the instance and its overrides, and a file that places
// itself, leaves the project folder or nests too deep is refused.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/base/JsonText.h"
#include "engine/io/SceneFile.h"
#include "engine/render/Texture.h"
#include "io/TestComponents.h"
#include "support/TestWorld.h"

namespace tap::test {
namespace {

using nlohmann::ordered_json;

// Creates missing parent folders, so a name such as "parts/panel.json" works in an empty project.
// The stream is a temporary that closes at the end of its statement, so the text is on disk before
// the next read. An existing file is replaced, which the cache test relies on when it spoils
// ui.json.
void put(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

/// A panel with a label and a spark template; a small interface that places the panel
/// and changes its label; both in a project folder of their own.
std::filesystem::path project() {
    auto dir = uniqueTempDir("tapline-instances");
    put(dir / "project.json", R"({"scenes": []})");
    // The component id "pe", the object id "label", the material "red" and the template "spark"
    // are the names the level reaches through an instance's id, as in "right/pe". Label carries
    // two components of one type, so an override has to tell them apart by their order.
    put(dir / "parts/panel.json", R"({
      "assets": [{"id": "red", "type": "Material", "color": [1, 0, 0, 1]}],
      "objects": [
        {"id": "panel", "name": "Panel", "position": [1, 0, 0],
         "components": [{"type": "Everything", "id": "pe", "f": 1, "obj": "label", "mat": "red"}]},
        {"id": "label", "name": "Label", "parent": "panel",
         "components": [{"type": "Everything", "s": "first"}, {"type": "Everything", "s": "second"}]}],
      "templates": [{"id": "spark", "name": "Spark", "components": [{"type": "Everything", "obj": "spark"}]}]})");
    // The interface has an object "label" of its own beside the panel's "label", so a reference
    // resolved in the wrong file's ids would land on the wrong object. In the override the empty
    // first Everything entry stands for the first component and leaves it alone; the second entry
    // changes the second one.
    put(dir / "ui.json", R"({"objects": [
        {"id": "label", "name": "Own Label"},
        {"id": "left", "name": "Left", "instance": "parts/panel.json",
         "overrides": [{"object": "label", "components": [{"type": "Everything"}, {"type": "Everything", "s": "set by ui"}]}]}]})");
    return dir;
}

// The interface placed with overrides, the panel placed once more, and an object of the
// level that hangs under a panel and refers into both instances.
const char* kLevel = R"({"objects": [
  {"id": "ui", "name": "UI", "instance": "ui.json", "position": [0, 5, 0],
   "overrides": [{"object": "left/panel", "active": false, "position": [2, 0, 0], "rotation": [0, 90, 0],
                  "components": [{"type": "Everything", "f": 3}]}]},
  {"id": "right", "name": "Right", "instance": "parts/panel.json"},
  {"id": "user", "name": "User", "parent": "ui/left/panel",
   "components": [{"type": "Everything", "obj": "ui/left/label", "other": "right/pe", "mat": "right/red",
                   "key": {"who": "ui/left/spark"}}]}]})";

// The level is read from a string, which has no folder of its own, so the folder that "ui.json"
// and "parts/panel.json" are relative to has to be passed in.
SceneReadOptions in(const std::filesystem::path& dir) {
    SceneReadOptions o;
    o.projectFolder = dir;
    return o;
}

// Loads the level once and compares the two placements of the same panel file: the one inside the
// interface, which the level overrides, and the one placed directly, which must keep the file's
// values.
TEST(SceneInstances, AnInstanceBringsItsObjectsUnderItsObjectAndTheOverridesChangeThem) {
    auto dir = project();
    auto world = makeWorld();
    SceneLoadResult r = loadScene(*world, kLevel, in(dir));
    ASSERT_TRUE(r.ok()) << problemsText(r.problems);
    world->setScene(std::move(r.scene));
    Scene& s = world->scene();

    // Scene::find takes the objects' names, while the JSON refers to them by id: the id path
    // "ui/left/panel" is "UI/Left/Panel" here.
    SceneObject left = s.find("UI/Left/Panel"), right = s.find("Right/Panel");
    ASSERT_TRUE(left && right);
    EXPECT_TRUE(s.find("UI/Own Label"));
    EXPECT_FALSE(left.activeSelf()) << "overridden";
    EXPECT_EQ(left.localPosition(), Vec3(2, 0, 0));
    // The override replaces the panel's own [1, 0, 0] with a local (2, 0, 0). Left has no position
    // and UI stands at (0, 5, 0), which gives (2, 5, 0) in the world.
    EXPECT_EQ(left.position(), Vec3(2, 5, 0)) << "under the interface's object";
    EXPECT_EQ(left.localEulerAngles(), Vec3(0, 90, 0));
    EXPECT_TRUE(right.activeSelf());
    EXPECT_EQ(right.localPosition(), Vec3(1, 0, 0));
    auto le = left.get<Everything>(), re = right.get<Everything>();
    // The level's override sets f to 3 for this copy; the other copy below still has the 1 from
    // the panel file, so overriding one placement does not leak into another.
    EXPECT_EQ(le->f, 3);
    EXPECT_EQ(re->f, 1);
    // References inside an instance stay inside it: each panel names its own label, not
    // the interface's "label", and each copy has its own material.
    EXPECT_EQ(le->obj, s.find("UI/Left/Panel/Label"));
    EXPECT_EQ(re->obj, s.find("Right/Panel/Label"));
    EXPECT_NE(le->mat, re->mat);
    // The interface's own override reached the second component of its panel's label.
    EXPECT_EQ(s.find("UI/Left/Panel/Label").getAll<Everything>()[1]->s, "set by ui");
    // The override of the label sits in ui.json, so the panel that the level places directly keeps
    // the text of its own file.
    EXPECT_EQ(s.find("Right/Panel/Label").getAll<Everything>()[1]->s, "second");

    // The level names what is inside by the instances' ids.
    SceneObject user = s.find("UI/Left/Panel/User");
    // User belongs to the level but names "ui/left/panel" as its parent, so it is found beneath an
    // object that the instance brought in.
    ASSERT_TRUE(user);
    auto ue = user.get<Everything>();
    EXPECT_EQ(ue->obj, s.find("UI/Left/Panel/Label"));
    // "right/pe" names a component by its id rather than an object, and must give the very
    // component found on the right panel. Likewise "right/red" below must give that instance's own
    // material, not another copy of it.
    EXPECT_EQ(ue->other, re);
    EXPECT_EQ(ue->mat, re->mat);
    ASSERT_TRUE(ue->key.who);
    EXPECT_TRUE(ue->key.who.isTemplate());
    EXPECT_EQ(ue->key.who.name(), "Spark");
}

// Goes round three times: the level as loaded, the written text read again, and the scene after
// edits made in code. Each stage checks that the instances stay references to their files and that
// differences alone are written.
TEST(SceneInstances, WritingBackKeepsTheInstancesAndWritesWhatChangedAsOverrides) {
    auto dir = project();
    auto world = makeWorld();
    SceneLoadResult r = loadScene(*world, kLevel, in(dir));
    ASSERT_TRUE(r.ok()) << problemsText(r.problems);
    ordered_json doc = writeScene(*r.scene);
    // The three entries are ui, right and user. Panels, labels and the interface's own label come
    // from the placed files and are not repeated, nor are the material and the template.
    ASSERT_EQ(doc["objects"].size(), 3u) << doc.dump(1) << "\nwhat the instances hold stays in their files";
    EXPECT_FALSE(doc.contains("assets")) << doc.dump(1);
    EXPECT_FALSE(doc.contains("templates")) << doc.dump(1);
    const ordered_json& ui = doc["objects"][0];
    EXPECT_EQ(ui["instance"], "ui.json");
    // The text is compared whole, so the order of the keys counts as well. Of the component just f
    // appears: its obj and mat are what the panel file already gives.
    EXPECT_EQ(ui["overrides"].dump(), R"([{"object":"left/panel","active":false,"position":[2,0,0],)"
                                      R"("rotation":[0,90,0],"components":[{"type":"Everything","f":3}]}])")
        << "the interface's own override of its label is its file's, not the level's";
    EXPECT_EQ(doc["objects"][1]["instance"], "parts/panel.json");
    // Nothing inside this instance differs from its file, so the key is left out rather than
    // written as an empty list.
    EXPECT_FALSE(doc["objects"][1].contains("overrides"));
    const ordered_json& user = doc["objects"][2]["components"][0];
    EXPECT_EQ(doc["objects"][2]["parent"], "ui/left/panel");
    EXPECT_EQ(user["obj"], "ui/left/label");
    EXPECT_EQ(user["other"], "right/pe");
    EXPECT_EQ(user["mat"], "right/red");
    EXPECT_EQ(user["key"]["who"], "ui/left/spark");

    // Read back, it is the same scene and writes the same text.
    std::string text = jsonText(doc);
    SceneLoadResult again = loadScene(*world, text, in(dir));
    ASSERT_TRUE(again.ok()) << problemsText(again.problems) << text;
    // Writing must be stable: saving a scene that was loaded and not changed gives the same text,
    // character for character.
    EXPECT_EQ(writeSceneText(*again.scene), text);

    // A change made in the editor or by a tool inside an instance becomes an override;
    // an object made under one is the level's own.
    world->setScene(std::move(again.scene));
    Scene& s = world->scene();
    // Three edits with two outcomes: the field and the scale belong to objects from the panel file
    // and become overrides, while the new object has no entry in that file and has to be written
    // among the level's objects.
    s.find("Right/Panel/Label").getAll<Everything>()[1]->i = 9;
    s.find("Right/Panel").setLocalScale({2, 2, 2});
    s.create("Made", s.find("Right/Panel/Label"));
    ordered_json changed = writeScene(s);
    // The overrides come in the panel file's order, panel before label. The bare
    // {"type":"Everything"} is a placeholder for the unchanged first component; without it, i = 9
    // would be read back onto the first instead of the second.
    EXPECT_EQ(changed["objects"][1]["overrides"].dump(),
              R"([{"object":"panel","scale":[2,2,2]},{"object":"label","components":[{"type":"Everything"},)"
              R"({"type":"Everything","i":9}]}])");
    // The three entries from before plus Made, which names its parent through the instance as
    // "right/label".
    ASSERT_EQ(changed["objects"].size(), 4u);
    EXPECT_EQ(changed["objects"][3]["parent"], "right/label");
    SceneLoadResult third = loadScene(*world, jsonText(changed), in(dir));
    ASSERT_TRUE(third.ok()) << problemsText(third.problems);
    // The world's scene is replaced here, so the checks after it ask the world again instead of
    // using s, which was taken from the scene before.
    world->setScene(std::move(third.scene));
    EXPECT_EQ(world->scene().find("Right/Panel/Label").getAll<Everything>()[1]->i, 9);
    EXPECT_TRUE(world->scene().find("Right/Panel/Label/Made"));
}

TEST(SceneInstances, AnInstanceThatLostAnObjectIsWrittenOutInFull) {
    auto dir = project();
    auto world = makeWorld();
    SceneLoadResult r = loadScene(*world, kLevel, in(dir));
    ASSERT_TRUE(r.ok()) << problemsText(r.problems);
    world->setScene(std::move(r.scene));
    Scene& s = world->scene();
    // The label has to be gone at once, because the scene is written in the very next step.
    s.destroyNow(s.find("Right/Panel/Label"));
    ordered_json doc = writeScene(s);
    const ordered_json& right = doc["objects"][1];
    EXPECT_FALSE(right.contains("instance")) << "overrides cannot say that an object is gone";
    ASSERT_TRUE(doc.contains("assets"));
    // With the instance written out, its objects no longer get their material from
    // parts/panel.json, so the level has to carry "red" itself.
    EXPECT_EQ(doc["assets"][0]["id"], "red");
    SceneLoadResult back = loadScene(*world, jsonText(doc), in(dir));
    ASSERT_TRUE(back.ok()) << problemsText(back.problems) << doc.dump(1);
    world->setScene(std::move(back.scene));
    SceneObject panel = world->scene().find("Right/Panel");
    ASSERT_TRUE(panel);
    // The label must not return on reading back, as it would if the entry still placed the panel
    // file. The check of f after this shows that the panel's own values were written out with it.
    EXPECT_EQ(panel.childCount(), 0);
    EXPECT_EQ(panel.get<Everything>()->f, 1);
    EXPECT_TRUE(world->scene().find("UI/Left/Panel/Label")) << "the other instance is untouched";
    EXPECT_EQ(doc["objects"][0]["instance"], "ui.json");
}

// Builds files that go wrong in different ways, then runs a table of cases, each naming the place
// and the start of the message expected. A case passes if one of the reported problems matches, so
// further problems beside it are allowed.
TEST(SceneInstances, ProblemsOfInstancesAndOverridesAreReportedWhereTheyAre) {
    auto dir = project();
    put(dir / "self.json", R"({"objects": [{"id": "me", "instance": "self.json"}]})");
    put(dir / "a.json", R"({"objects": [{"id": "b", "instance": "b.json"}]})");
    put(dir / "b.json", R"({"objects": [{"id": "a", "instance": "a.json"}]})");
    put(dir / "bad.json", R"({"objects": [{"id": "x", "components": [{"type": "Everything", "ff": 1}]}]})");
    for (int i = 0; i < 20; ++i)
        put(dir / ("deep" + std::to_string(i) + ".json"),
            R"({"objects": [{"id": "d", "instance": "deep)" + std::to_string(i + 1) + R"(.json"}]})");
    // Ends the chain, so it is finite and no file repeats. The scene places deep0 as the first
    // nested file and deep15 as the sixteenth; the entry in deep15 that asks for deep16 is the one
    // refused.
    put(dir / "deep20.json", R"({"objects": []})");
    // Each file places the one before four times: ten files hold 4^9 copies of the first.
    put(dir / "wide0.json", R"({"objects": [{"id": "o"}]})");
    // Ten nested files stay under the depth limit of 16, so it is the number of objects that stops
    // this one: wide9 leads to 4^9 = 262,144 copies of wide0's object.
    for (int i = 1; i < 10; ++i) {
        std::string prev = "wide" + std::to_string(i - 1) + ".json", objects;
        // Appends one entry per pass, with a comma before all but the first, and gives the four
        // placements the ids i0 to i3 so that they differ within their file.
        for (int k = 0; k < 4; ++k) objects += std::string(k ? ", " : "") + R"({"id": "i)" + std::to_string(k) + R"(", "instance": ")" + prev + "\"}";
        put(dir / ("wide" + std::to_string(i) + ".json"), R"({"objects": [)" + objects + "]}");
    }
    struct Case {
        const char* name;
        std::string file;  // the scene read as a file, or empty for `json`
        std::string json;
        // Compared with the end of the reported place, so the temporary folder in front of a file
        // name does not matter. Left empty, as for too many objects, it matches any place.
        std::string where;  // "file-ending: pointer"
        std::string message;  // its beginning
    };
    auto placing = [](const std::string& entry) { return R"({"objects": [)" + entry + "]}"; };
    const Case cases[] = {
        {"a file that places itself", "self.json", "", "self.json: /objects/0/instance",
         "'self.json' places itself (self.json -> self.json)"},
        {"a file that places itself through another", "a.json", "", "b.json: /objects/0/instance",
         "'a.json' places itself (a.json -> b.json -> a.json)"},
        {"a path out of the project folder", "", placing(R"({"id": "x", "instance": "../outside.json"})"),
         "scene: /objects/0/instance", "the path '../outside.json' leaves the project folder"},
        {"a missing file", "", placing(R"({"id": "x", "instance": "nosuch.json"})"), "scene: /objects/0/instance",
         "missing scene file 'nosuch.json'"},
        {"too deep", "", placing(R"({"id": "x", "instance": "deep0.json"})"), "deep15.json: /objects/0/instance",
         "instances nest deeper than 16 files"},
        {"too many objects", "", placing(R"({"id": "x", "instance": "wide9.json"})"), "",
         "the scene with its instances holds more than 1000 objects"},
        {"a problem inside the instance's file", "", placing(R"({"id": "x", "instance": "bad.json"})"),
         "bad.json: /objects/0/components/0/ff",
         "unknown field 'ff' of Everything (did you mean 'f'?) (in the instance placed by scene: /objects/0)"},
        {"an instance among the templates", "", R"({"objects": [], "templates": [{"instance": "ui.json"}]})",
         "scene: /templates/0/instance", "instances are placed among the objects, not the templates"},
        {"overrides without an instance", "", placing(R"({"id": "x", "overrides": []})"), "scene: /objects/0/overrides",
         "overrides belong to an object that places an instance"},
        {"an override of an object that is not there", "",
         placing(R"({"id": "x", "instance": "ui.json", "overrides": [{"object": "left/lable"}]})"),
         "scene: /objects/0/overrides/0/object", "no object with id 'left/lable' (did you mean 'left/label'?)"},
        {"an override of a parent", "",
         placing(R"({"id": "x", "instance": "ui.json", "overrides": [{"object": "label", "parent": null}]})"),
         "scene: /objects/0/overrides/0/parent", "'parent' of an object inside an instance cannot be overridden"},
        {"an override with a misspelt key", "",
         placing(R"({"id": "x", "instance": "ui.json", "overrides": [{"object": "label", "postion": [0, 0, 0]}]})"),
         "scene: /objects/0/overrides/0/postion", "unknown key 'postion' of an override (did you mean 'position'?)"},
        {"an override of a component the object lacks", "",
         placing(R"({"id": "x", "instance": "ui.json", "overrides": [{"object": "left/panel",
                    "components": [{"type": "Everything"}, {"type": "Everything"}]}]})"),
         "scene: /objects/0/overrides/0/components/1/type", "object 'left/panel' of the instance has no further Everything"},
        {"a reference through an object that is no instance", "",
         placing(R"({"id": "x", "components": [{"type": "Everything", "obj": "x/y"}]})"),
         "scene: /objects/0/components/0/obj", "'x' is not an instance"},
        {"an id with a slash", "", placing(R"({"id": "x/y"})"), "scene: /objects/0/id", "an id cannot hold '/'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto world = makeWorld();
        SceneReadOptions o = in(dir);
        o.maxObjects = 1000;  // the bound of 250,000 works the same way, only slower
        // Cases with a file are read without the options, so the lowered object bound applies to
        // the cases given as text.
        SceneLoadResult r = c.file.empty() ? loadScene(*world, c.json, o) : loadSceneFile(*world, dir / c.file);
        ASSERT_FALSE(r.ok());
        bool found = false;
        for (auto& p : r.problems) {
            std::string where = p.file + ": " + p.path;
            // The size check comes first because the subtraction is unsigned: a shorter place
            // would wrap to a huge position and compare would throw. rfind with position 0 tests
            // the beginning of the message alone.
            if (where.size() >= c.where.size() && where.compare(where.size() - c.where.size(), c.where.size(), c.where) == 0 &&
                p.message.rfind(c.message, 0) == 0)
                found = true;
        }
        EXPECT_TRUE(found) << problemsText(r.problems);
    }
}

// Compares three reads of one level: one without a cache, one that fills a cache and one that
// reuses it after both a loaded picture and a file on disk were changed.
TEST(SceneInstances, ReadsSharingACacheBuildTheSameSceneFromFilesReadOnce) {
    // A level check builds the level once a run from one read of its files: every read
    // must give the scene a fresh read gives, with assets of its own.
    auto dir = project();
    std::filesystem::copy_file(std::filesystem::path(TAPLINE_SOURCE_DIR) / "tests/fixtures/level/crown_lit.png",
                               dir / "crown.png");
    // Position 1 is just after the opening brace of kLevel, so the assets become the first key and
    // the rest of the level stays as it is.
    put(dir / "level.json", std::string(kLevel).insert(1, R"("assets": [{"id": "pic", "type": "Texture", "file": "crown.png"}], )"));
    // Each call uses a world of its own that is gone on return; the text and the shared pointer to
    // the picture outlive it. A failed load gives an empty pair, which the ASSERT_TRUE on the
    // picture after each call then catches.
    auto read = [&](const std::shared_ptr<SceneReadCache>& cache) {
        auto world = makeWorld();
        SceneReadOptions o = in(dir);
        o.cache = cache;
        SceneLoadResult r = loadSceneFile(*world, dir / "level.json", o);
        EXPECT_TRUE(r.ok()) << problemsText(r.problems);
        return r.ok() ? std::make_pair(writeSceneText(*r.scene), r.scene->data<SceneAssets>().find<Texture>("pic"))
                      : std::make_pair(std::string(), std::shared_ptr<Texture>());
    };
    const auto fresh = read(nullptr);
    ASSERT_TRUE(fresh.second);
    auto cache = std::make_shared<SceneReadCache>();
    auto first = read(cache);
    ASSERT_TRUE(first.second);
    // Overwrites the pixels in place, keeping their number. Had the cache handed out this same
    // picture or its pixel storage, the second read would come back all zeros.
    first.second->pixels().assign(first.second->pixels().size(), 0);  // one run changes its picture

    // The files changed after the first read are not read again.
    put(dir / "ui.json", "not JSON");
    // ui.json is no longer JSON on disk, so this read can succeed only with what the cache kept
    // from the first.
    auto second = read(cache);
    EXPECT_EQ(first.first, fresh.first);
    EXPECT_EQ(second.first, fresh.first);
    ASSERT_TRUE(second.second);
    // A different object with equal pixels is wanted: the pointer check rules out sharing, and the
    // pixel check after it rules out a copy taken from the changed picture.
    EXPECT_NE(second.second, first.second);
    EXPECT_EQ(second.second->pixels(), fresh.second->pixels()) << "the next read's picture is as the file has it";
    auto world = makeWorld();
    // The counter-check: the spoiled ui.json really makes a plain read fail, so the second read's
    // success is owed to the cache.
    EXPECT_FALSE(loadSceneFile(*world, dir / "level.json", in(dir)).ok()) << "without the cache the broken file is read";
}

}  // namespace
}  // namespace tap::test
