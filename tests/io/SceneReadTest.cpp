// Reading scene files: every kind of problem is reported at its place with what was
// expected, a scene with problems is not built at all, and no input crashes.
#include <gtest/gtest.h>

#include <random>

#include "engine/io/SceneFile.h"
#include "engine/render/RenderSettings.h"
#include "io/TestComponents.h"
#include "support/TestWorld.h"

namespace tap::test {
namespace {

// The scene every malformed case starts from: %s is replaced by the case's text.
std::string withObjects(const std::string& objects, const std::string& extra = "") {
    // The object "plain" comes first, so a case's own objects start at /objects/1. The text is put
    // in after a comma and must hold at least one object; `extra` follows the closed array and
    // brings its own leading comma. The ids box, red, plain and plainC are there for the cases to
    // refer to, rightly or wrongly.
    return R"({"assets": [{"id": "box", "type": "Mesh", "primitive": "cube"},
                           {"id": "red", "type": "Material", "color": [1, 0, 0]}],
               "objects": [{"id": "plain", "components": [{"type": "Plain", "id": "plainC"}]}, )" +
           objects + "]" + extra + "}";
}

// One malformed scene and the first problem it must give. The name only serves to tell which row
// failed.
struct Case {
    const char* name;
    std::string json;
    std::string path;     // JSON pointer of the first problem
    std::string message;  // the message exactly, or its beginning when `prefix`
    // Set for the rows where the JSON parser's own wording follows the part that matters.
    bool prefix = false;
};

// The rows go from text that is no JSON at all, through unknown keys and wrong values, to
// references, parents, assets and ranges. Each is checked for the exact place and wording, so a
// changed message has to be changed here too.
TEST(SceneRead, EachMalformedSceneGivesItsExactProblem) {
    // The brackets match, so only the depth is wrong. With one bracket per column, 128 levels are
    // allowed and column 129 holds the first one too many.
    const std::string deep = std::string(5000, '[') + std::string(5000, ']');
    // Some numbers are chosen to sit just past a limit. The unfinished text has 13 characters, so
    // its error is at column 14. 4294967296 is 2^32 and does not fit 32 bits. 1e300 is too large
    // for a float at all, while 3.4e38 still fits one and so gets as far as the range of its
    // field. A misspelt name gets a suggestion only when something is close: "Nope" gets none, and
    // "Squared" gets the list of values instead.
    const Case cases[] = {
        {"not JSON", R"({"objects": [)", "", "not valid JSON: line 1, column 14", true},
        {"invalid UTF-8", "{\"objects\": [{\"name\": \"\xff\xfe\"}]}", "", "not valid JSON:", true},
        {"deep nesting", deep, "", "line 1, column 129: nested deeper than 128 levels"},
        {"not an object", "[1, 2]", "", "expected a scene (an object with \"objects\"), found an array"},
        {"no objects", "{}", "/objects", "missing: a scene needs an \"objects\" array"},
        {"unknown top-level key", R"({"objects": [], "objets": []})", "/objets",
         "unknown key 'objets' of a scene (did you mean 'objects'?)"},
        {"unknown object key", withObjects(R"({"postion": [0, 0, 0]})"), "/objects/1/postion",
         "unknown key 'postion' of an object (did you mean 'position'?)"},
        {"unknown component type", withObjects(R"({"components": [{"type": "Everythin"}]})"),
         "/objects/1/components/0/type", "unknown component type 'Everythin' (did you mean 'Everything'?)"},
        {"unknown type with nothing close", withObjects(R"({"components": [{"type": "Nope"}]})"),
         "/objects/1/components/0/type", "unknown component type 'Nope'"},
        {"unknown field", withObjects(R"({"components": [{"type": "Everything", "mod": "Calm"}]})"),
         "/objects/1/components/0/mod", "unknown field 'mod' of Everything (did you mean 'mood'?)"},
        {"hidden field", withObjects(R"({"components": [{"type": "Everything", "hiddenCounter": 1}]})"),
         "/objects/1/components/0/hiddenCounter", "field 'hiddenCounter' of Everything is hidden and keeps its default"},
        {"wrong type", withObjects(R"({"components": [{"type": "Everything", "f": "fast"}]})"),
         "/objects/1/components/0/f", "expected a number, found a string"},
        {"fraction for an int", withObjects(R"({"components": [{"type": "Everything", "i": 1.5}]})"),
         "/objects/1/components/0/i", "expected an integer, found a number with a fraction or exponent"},
        {"huge float", withObjects(R"({"components": [{"type": "Everything", "f": 1e300}]})"),
         "/objects/1/components/0/f", "number out of range for a float"},
        {"huge int", withObjects(R"({"components": [{"type": "Everything", "i": 4294967296}]})"),
         "/objects/1/components/0/i", "integer out of range (a 32-bit integer was expected)"},
        {"short vector", withObjects(R"({"components": [{"type": "Everything", "v3": [1, 2]}]})"),
         "/objects/1/components/0/v3", "expected an array of 3 numbers, found an array"},
        {"bad element deep in a record array",
         withObjects(R"({"components": [{"type": "Everything", "keys": [{"time": 1}, {"at": [0, "y", 0]}]}]})"),
         "/objects/1/components/0/keys/1/at/1", "expected a number, found a string"},
        {"out-of-range enumeration", withObjects(R"({"components": [{"type": "Everything", "mood": 3}]})"),
         "/objects/1/components/0/mood", "value 3 is out of range for Mood (one of: Calm, Wild)"},
        {"unknown enumeration name", withObjects(R"({"components": [{"type": "Everything", "mood": "Wilde"}]})"),
         "/objects/1/components/0/mood", "'Wilde' is not a value of Mood (did you mean 'Wild'?)"},
        {"dangling object reference", withObjects(R"({"components": [{"type": "Everything", "obj": "plane"}]})"),
         "/objects/1/components/0/obj", "no object with id 'plane' (did you mean 'plain'?)"},
        {"component id where an object is expected",
         withObjects(R"({"components": [{"type": "Everything", "obj": "plainC"}]})"), "/objects/1/components/0/obj",
         "'plainC' is a component, expected an object"},
        {"object without the referenced type",
         withObjects(R"({"components": [{"type": "Everything", "other": "plain"}]})"), "/objects/1/components/0/other",
         "object 'plain' has no Everything component"},
        {"component of the wrong type",
         withObjects(R"({"components": [{"type": "Everything", "other": "plainC"}]})"), "/objects/1/components/0/other",
         "component 'plainC' is a Plain, expected a Everything"},
        {"asset of the wrong type", withObjects(R"({"components": [{"type": "Everything", "mat": "box"}]})"),
         "/objects/1/components/0/mat", "asset 'box' is a Mesh, expected a Material"},
        {"dangling asset", withObjects(R"({"components": [{"type": "Everything", "mat": "blue"}]})"),
         "/objects/1/components/0/mat", "no asset with id 'blue'"},
        {"duplicate id", withObjects(R"({"id": "plain"})"), "/objects/1/id", "duplicate id 'plain'"},
        {"duplicate id across objects and components", withObjects(R"({"components": [{"type": "Plain", "id": "plain"}]})"),
         "/objects/1/components/0/id", "duplicate id 'plain'"},
        {"parent cycle", withObjects(R"({"id": "a", "parent": "b"}, {"id": "b", "parent": "a"})"), "/objects/1/parent",
         "parent cycle: 'a' is its own ancestor"},
        {"own parent", withObjects(R"({"id": "a", "parent": "a"})"), "/objects/1/parent",
         "parent cycle: 'a' is its own ancestor"},
        {"live object under a template",
         withObjects(R"({"id": "a", "parent": "t"})", R"(, "templates": [{"id": "t"}])"), "/objects/1/parent",
         "a live object's parent must be a live object: 't' is a template"},
        {"missing asset file", R"({"objects": [], "assets": [{"id": "p", "type": "Texture", "file": "no/such.png"}]})",
         "/assets/0/file", "missing asset file 'no/such.png'"},
        {"asset path out of the project", R"({"objects": [], "assets": [{"id": "p", "type": "Texture", "file": "../../x.png"}]})",
         "/assets/0/file", "the path '../../x.png' leaves the project folder"},
        {"unknown asset type", R"({"objects": [], "assets": [{"id": "p", "type": "Materal"}]})", "/assets/0/type",
         "unknown asset type 'Materal' (did you mean 'Material'?)"},
        {"unknown primitive", R"({"objects": [], "assets": [{"id": "p", "type": "Mesh", "primitive": "cone"}]})",
         "/assets/0/primitive", "'cone' is not a built-in mesh (cube, sphere, cylinder, plane, quad, diamond, crown)"},
        {"bad material colour", R"({"objects": [], "assets": [{"id": "m", "type": "Material", "colors": {"_EmissionColor": [1]}}]})",
         "/assets/0/colors/_EmissionColor", "expected an array of 3 or 4 numbers (r, g, b, a)"},
        {"number outside its field's range", withObjects(R"({"components": [{"type": "ParticleEffect", "rate": 1e9}]})"),
         "/objects/1/components/0/rate", "1e+09 is out of range for rate (0 to 10000)"},
        {"vector axis outside its field's range",
         withObjects(R"({"components": [{"type": "BoxCollider", "size": [1, 3.4e38, 1]}]})"),
         "/objects/1/components/0/size/1", "3.4e+38 is out of range for size (0 to 100000)"},
        {"bad fog setting", R"({"objects": [], "settings": {"fog": {"mode": "Squared"}}})", "/settings/fog/mode",
         "'Squared' is not a value of FogMode (one of: Linear, Exponential, ExponentialSquared)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto world = makeWorld();
        // The counter is static and shared by all worlds, so it is compared with its value before
        // the load and not with zero.
        int attachedBefore = Everything::attachedCount;
        SceneReadOptions o;
        // Replaces the default name "scene" in the problems, which shows that the label is passed
        // through.
        o.fileLabel = "case.json";
        // The path is joined from string literals at compile time, so the macro has to be a
        // literal itself. The folder matters to the rows about asset files: "../../x.png" climbs
        // out of it and "no/such.png" is missing in it.
        o.projectFolder = TAPLINE_SOURCE_DIR "/tests/io/fixtures";
        SceneLoadResult r = loadScene(*world, c.json, o);
        EXPECT_FALSE(r.ok());
        // Problem 0 is read next, so an empty list must end the test here.
        ASSERT_FALSE(r.problems.empty());
        EXPECT_EQ(r.problems[0].file, "case.json");
        // Only the first problem is compared. Others may follow it, but the order in which the
        // loader reports them matters to this table.
        EXPECT_EQ(r.problems[0].path, c.path);
        // The actual message is cut to the length of the expected one; a message shorter than that
        // stays whole and so does not match.
        if (c.prefix) EXPECT_EQ(r.problems[0].message.substr(0, std::string(c.message).size()), c.message);
        else EXPECT_EQ(r.problems[0].message, c.message);
        // Not a single component joined a scene.
        EXPECT_EQ(Everything::attachedCount, attachedBefore);
    }
}

// A single load has to collect all problems, so that an author can mend a scene in one pass.
TEST(SceneRead, ReportsEveryProblemNotJustTheFirst) {
    auto world = makeWorld();
    SceneLoadResult r = loadScene(*world, withObjects(R"({"components": [{"type": "Everything", "f": "x", "i": true,
        "mood": 9, "obj": "ghost"}]}, {"id": "plain"})"));
    // The five are the text for f, the boolean for i, the mood out of range, the unknown object
    // "ghost" and the repeated id "plain". A boolean does not pass as the integer 1.
    ASSERT_EQ(r.problems.size(), 5u) << problemsText(r.problems);
    // The duplicate id comes first although it stands last in the file: ids are settled before the
    // fields that may refer to them. The object has index 2 because "plain" is 0 and the one with
    // the bad fields is 1.
    EXPECT_EQ(r.problems[0].text(), "scene: /objects/2/id: duplicate id 'plain'");
}

// One valid scene that uses most parts of the format, read back through the world.
TEST(SceneRead, ValidSceneBuildsObjectsHierarchyAndValues) {
    auto world = makeWorld();
    // The child is listed before its parent, so the parent link and the reference "child" can only
    // be resolved once all ids are known.
    SceneLoadResult r = loadScene(*world, R"({
      "objects": [
        {"id": "child", "name": "Child", "parent": "root", "position": [1, 0, 0], "components": [{"type": "Plain", "enabled": false}]},
        {"id": "root", "name": "Root", "tag": "line", "position": [0, 0, 5], "rotation": [0, 90, 0], "scale": [2, 2, 2],
         "active": true, "layer": 2,
         "components": [{"type": "Everything", "other": "root", "obj": "child", "mood": "Wild", "c": [0.5, 0.5, 0.5]}]}],
      "settings": {"fog": {"enabled": true, "mode": "Linear", "end": 40}, "ambientColor": [0.1, 0.2, 0.3, 1]}})");
    ASSERT_TRUE(r.ok()) << problemsText(r.problems);
    world->setScene(std::move(r.scene));
    // The position checked below works out like this: the child's (1, 0, 0) is scaled by 2 to (2,
    // 0, 0), turned by 90 degrees about y to (0, 0, -2), and moved by the root's (0, 0, 5) to (0,
    // 0, 3).
    SceneObject root = world->scene().find("Root"), child = world->scene().find("Root/Child");
    ASSERT_TRUE(root && child);
    EXPECT_EQ(root.tag(), "line");
    EXPECT_EQ(root.layer(), 2);
    // Local values from the file: the child sits 1 m along the root's turned, scaled x.
    EXPECT_EQ(child.position(), Vec3(0, 0, 3));
    auto e = root.get<Everything>();
    // The file gives the id of an object where a component is wanted, and the reference settles on
    // the Everything of that object, here the component itself.
    EXPECT_EQ(e->other, e);
    EXPECT_EQ(e->obj, child);
    EXPECT_EQ(e->mood, Mood::Wild);
    // The file gives three numbers, and the missing alpha becomes 1.
    EXPECT_EQ(e->c, Rgba(0.5f, 0.5f, 0.5f, 1));
    // A hidden field cannot be set from a file, so it has its default of 7.
    EXPECT_EQ(e->hiddenCounter, 7);
    // "enabled" belongs to the component, apart from the object's "active".
    EXPECT_FALSE(child.get<Plain>()->enabled());
    // Children come after their parents in the file or not: scene order is file order.
    EXPECT_EQ(world->scene().objects()[0], child);
    // The settings are data of the scene, not an object in it, and come back as a pointer that may
    // be null.
    auto* fog = world->scene().findData<RenderSettings>();
    ASSERT_NE(fog, nullptr);
    EXPECT_TRUE(fog->fog.enabled);
    EXPECT_EQ(fog->fog.mode, FogMode::Linear);
    EXPECT_FLOAT_EQ(fog->fog.end, 40);
}

// "active" stands after the components in the file, so this also shows that the place of the key
// in the object makes no difference.
TEST(SceneRead, ARootSwitchedOffInTheFileIsOffInTheSceneWithItsChildren) {
    auto world = makeWorld();
    SceneLoadResult r = loadScene(*world, R"({"objects": [
        {"id": "floor", "name": "Floor", "components": [{"type": "Plain"}], "active": false},
        {"id": "look", "name": "Look", "parent": "floor", "components": []}]})");
    ASSERT_TRUE(r.ok()) << problemsText(r.problems);
    world->setScene(std::move(r.scene));
    SceneObject floor = world->scene().find("Floor"), look = world->scene().find("Floor/Look");
    ASSERT_TRUE(floor && look);
    EXPECT_FALSE(floor.activeInScene());
    // Look says nothing about being active; it is off only because its parent is.
    EXPECT_FALSE(look.activeInScene());
    // The scene does hold a Plain, but it sits on the object that is off, and the search passes
    // over it.
    EXPECT_FALSE(world->findFirst<Plain>());
}

// Damages a valid scene at random and loads the result. Whether a load succeeds is left open; what
// counts is that it returns, and that a refusal comes with a reason.
TEST(SceneRead, NoMutationOfAValidSceneCrashes) {
    // Holds a parent, assets, references, a record array and a template, so that damage can reach
    // many parts of the reader.
    const std::string valid = withObjects(
        R"({"id": "e", "parent": "plain", "components": [{"type": "Everything", "f": 1.5, "v3": [1, 2, 3],
           "mat": "red", "other": "e", "keys": [{"time": 1, "who": "plain"}], "mood": "Wild"}]})",
        R"(, "templates": [{"id": "t", "components": [{"type": "Everything", "obj": "t"}]}])");
    // The seed is fixed and the standard defines what mt19937 gives for it, so each run makes the
    // same edits and a crash can be repeated.
    std::mt19937 rng(7);
    // Mostly characters that mean something in JSON, plus two bytes that are not valid UTF-8 here.
    const char bytes[] = "{}[]\",:0123456789.-eE\\ \xff\x80 truefalsenull";
    auto world = makeWorld();
    for (int i = 0; i < 400; ++i) {
        // Each round starts from the whole scene again, so damage does not pile up.
        std::string s = valid;
        // One to four edits: few enough that many texts still get past the parser's first
        // characters.
        int edits = 1 + static_cast<int>(rng() % 4);
        for (int k = 0; k < edits; ++k) {
            // The size cannot be zero here: at most four edits of at most eight characters take
            // away 32, far less than the scene's length.
            size_t at = rng() % s.size();
            switch (rng() % 3) {
                // The array ends in a zero byte that the string literal adds, and the minus one
                // keeps it from being picked.
                case 0: s[at] = bytes[rng() % (sizeof bytes - 1)]; break;
                // Takes away one to eight characters; erase stops at the end of the string when
                // fewer are left.
                case 1: s.erase(at, 1 + rng() % 8); break;
                default: s.insert(at, 1, bytes[rng() % (sizeof bytes - 1)]); break;
            }
        }
        SceneLoadResult r = loadScene(*world, s);
        // Some edits, such as a changed digit, leave a valid scene. It goes into the world, which
        // is the same one in all rounds, so replacing a scene built from damaged text is tried as
        // well.
        if (r.ok()) world->setScene(std::move(r.scene));
        else EXPECT_FALSE(r.problems.empty());
    }
}

}  // namespace
}  // namespace tap::test
