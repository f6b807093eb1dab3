// `tapline command`: a component's command or field menu item run on a scene file in
// edit mode, and the scene written back; labels, objects and components that are
// not there are refused and the file is left as it was.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/app/SceneCommand.h"
#include "engine/io/SceneFile.h"
#include "engine/reflect/ComponentType.h"
#include "engine/scene/MissingReference.h"
#include "engine/world/World.h"
#include "support/TestWorld.h"

namespace tap::test {
namespace {

// A level maker's tool: a command that counts, paste and undo items on two fields
// (both calling the same methods), and a command that fails half way.
class Tally : public Behaviour {
    TAP_COMPONENT(Tally)
public:
    int32_t count = 0;
    Vec3 newpos{};
    Vec3 autoaddpos{};
    Vec3 last{};
    bool begun = false;  // set by onBegin, which the editor does not run for this type

    void onBegin() override { begun = true; }
    void AddOne() { ++count; }
    void PastePos() {
        last = newpos;
        newpos = object().position() + autoaddpos;
    }
    void UndoPos() { newpos = last; }
    void Clear() { autoaddpos = {}; }
    void Boom() {
        count = -1;
        throw MissingReference("the target (not set)");
    }
};

// Runs in the editor: it begins before the command and writes down what it saw.
class EditorProbe : public Behaviour {
    TAP_COMPONENT(EditorProbe)
public:
    bool began = false;
    bool sawPlaying = true;
    void onBegin() override {
        began = true;
        sawPlaying = world().playing();
    }
};

const char* kScene = R"({
  "objects": [
    {"id": "tools", "name": "Tools", "components": [{"type": "Tally", "count": 2}, {"type": "EditorProbe"}]},
    {"id": "arm", "name": "Arm", "parent": "tools", "position": [1, 2, 3],
     "components": [{"type": "Tally", "autoaddpos": [0, 1, 0]}]},
    {"id": "twin1", "name": "Twin", "components": [{"type": "Tally"}]},
    {"id": "twin2", "name": "Twin", "components": [{"type": "Tally"}]}
  ]})";

std::string readText(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct SceneFileFixture {
    std::filesystem::path file = uniqueTempDir("scene-command") / "tools.json";
    SceneFileFixture() { std::ofstream(file, std::ios::binary) << kScene; }

    int run(const std::string& object, const std::string& component, const std::string& label) {
        out.str({});
        err.str({});
        return runSceneCommand({file, object, component, label, {}}, out, err);
    }
    /// The component entry of `type` on the object with `id` in the file as it is now.
    nlohmann::json component(const std::string& id, const std::string& type) const {
        const nlohmann::json doc = nlohmann::json::parse(readText(file));
        for (auto& o : doc["objects"])
            if (o["id"] == id)
                for (auto& c : o["components"])
                    if (c["type"] == type) return c;
        return nullptr;
    }
    std::ostringstream out, err;
};

TEST(SceneCommand, ACommandOrMenuItemChangesAFieldAndTheSceneIsWrittenBack) {
    SceneFileFixture f;
    EXPECT_EQ(f.run("Tools", "Tally", "Add One"), 0) << f.err.str();
    EXPECT_NE(f.out.str().find("wrote"), std::string::npos) << f.out.str();
    EXPECT_EQ(f.component("tools", "Tally")["count"], 3) << readText(f.file);
    EXPECT_FALSE(f.component("tools", "Tally").contains("begun")) << "a play-only behaviour did not begin";
    EXPECT_EQ(f.component("tools", "EditorProbe")["began"], true) << "an editor behaviour began";
    EXPECT_EQ(f.component("tools", "EditorProbe")["sawPlaying"], false) << "and saw the editor, not a game";

    // A menu item, on an object named by its path: the paste item of one field, and
    // the undo item that two fields carry, both calling UndoPos.
    EXPECT_EQ(f.run("/Tools/Arm", "Tally", "newpos/Paste"), 0) << f.err.str();
    EXPECT_EQ(f.component("arm", "Tally")["newpos"], nlohmann::json::parse("[1, 3, 3]")) << readText(f.file);
    EXPECT_EQ(f.run("Tools/Arm", "Tally", "Undo"), 0) << f.err.str();
    EXPECT_FALSE(f.component("arm", "Tally").contains("newpos")) << "back to its default: " << readText(f.file);
    EXPECT_EQ(f.component("tools", "Tally")["count"], 3) << "the other objects are kept";

    // The written file is a scene that reads back.
    auto world = makeWorld();
    SceneLoadResult back = loadSceneFile(*world, f.file);
    EXPECT_TRUE(back.ok()) << problemsText(back.problems);
}

TEST(SceneCommand, WhatIsNotThereIsRefusedAndTheFileIsLeftAsItWas) {
    struct Case {
        const char* object;
        const char* component;
        const char* label;
        int code;
        std::vector<std::string> message;
    };
    const std::vector<Case> cases = {
        {"Tools", "Tally", "Add Two", 2,
         {"no command or menu item \"Add Two\"", "\"Add One\"  (command: AddOne)", "\"Clear\"  (command: Clear)",
          "\"Paste\"  (menu item of newpos: PastePos)", "\"Undo\"  (menu item of autoaddpos: UndoPos)"}},
        {"Tools", "EditorProbe", "Add One", 2, {"EditorProbe has no command or menu item", "it has none"}},
        {"Toolz", "Tally", "Add One", 2, {"no object named 'Toolz'"}},
        {"Twin", "Tally", "Add One", 2, {"2 objects are named 'Twin'", "/Twin"}},
        {"Tools", "MeshRenderer", "Add One", 2, {"no MeshRenderer component", "Tally EditorProbe"}},
        {"Tools", "Tally", "Boom", 1, {"failed", "was not written", "the target (not set)"}},
    };
    for (const Case& c : cases) {
        SceneFileFixture f;
        const std::string before = readText(f.file);
        EXPECT_EQ(f.run(c.object, c.component, c.label), c.code) << c.label << ": " << f.err.str();
        for (auto& part : c.message) EXPECT_NE(f.err.str().find(part), std::string::npos) << part << "\n" << f.err.str();
        EXPECT_EQ(readText(f.file), before) << c.object << " " << c.component << " " << c.label;
    }
}

TEST(SceneCommand, TheListNamesEveryCommandAndMenuItemOfTheScene) {
    SceneFileFixture f;
    std::ostringstream out, err;
    EXPECT_EQ(listSceneCommands(f.file, out, err), 0) << err.str();
    const std::string list = out.str();
    for (const char* line : {"/Tools  Tally  \"Add One\"  (command: AddOne)\n",
                             "/Tools/Arm  Tally  \"Paste\"  (menu item of autoaddpos: PastePos)\n",
                             "/Twin  Tally  \"Boom\"  (command: Boom)\n"})
        EXPECT_NE(list.find(line), std::string::npos) << line << "\n" << list;
    EXPECT_EQ(list.find("EditorProbe"), std::string::npos) << "a component without any is not listed";

    std::ostringstream out2, err2;
    EXPECT_EQ(listSceneCommands(f.file.parent_path() / "missing.json", out2, err2), 2);
    EXPECT_NE(err2.str().find("missing.json"), std::string::npos) << err2.str();
}

}  // namespace
}  // namespace tap::test

TAP_REGISTER(tap::test::Tally, tap::Behaviour) {
    TAP_FIELD(count);
    TAP_FIELD(newpos).menuItem("Undo", "UndoPos").menuItem("Paste", "PastePos");
    TAP_FIELD(autoaddpos).menuItem("Undo", "UndoPos").menuItem("Paste", "PastePos");
    TAP_FIELD(last).hidden();
    TAP_FIELD(begun);
    t.method("AddOne", &Tally::AddOne);
    t.method("PastePos", &Tally::PastePos);
    t.method("UndoPos", &Tally::UndoPos);
    t.method("Clear", &Tally::Clear);
    t.method("Boom", &Tally::Boom);
    t.command("Add One", "AddOne");
    t.command("Clear", "Clear");
    t.command("Boom", "Boom");
}

TAP_REGISTER(tap::test::EditorProbe, tap::Behaviour) {
    t.runsInEditor();
    TAP_FIELD(began);
    TAP_FIELD(sawPlaying);
}
