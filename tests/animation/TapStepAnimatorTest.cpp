// Tap-step animators (PosMoving, RotRotate, ScaleScaler): the window of music time,
// the pass again after a continue, and their editor operations run as `tapline
// command` runs them; and a revival at a real crown with both music-timed families.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include <nlohmann/json.hpp>

#include "animation/AnimatorFixture.h"
#include "engine/app/SceneCommand.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/tween/Tweens.h"
#include "game/animation/MusicAnimators.h"
#include "game/animation/TapStepAnimators.h"
#include "game/line/Crown.h"
#include "support/TestWorld.h"

using namespace tap;
using namespace tap::game;

namespace {

// Checks animators that tween once per pass through a window of music time and are armed again by
// a continue. Where the music-timed family switches its component off after firing, these keep a
// done flag that a continue clears. One test plays a whole death and revival with both families
// side by side. The editor operations are checked separately on scene files, with no run at all.
class TapSteps : public test::AnimatorFixture {};

struct Member {
    const char* name;
    std::function<TapStepAnimator&(SceneObject)> add;
    std::function<Vec3(SceneObject)> read;
    Vec3 target;
    bool angles;
};

// Each target appears twice, inside add and in the target field, and the two must agree.
// ScaleScaler drives the Euler angles, not the scale, so it is read and compared as a turn.
const std::vector<Member>& members() {
    static const std::vector<Member> m = {
        {"PosMoving",
         [](SceneObject o) -> TapStepAnimator& { auto& c = o.add<PosMoving>(); c.newpos = {4, 3, 0}; return c; },
         [](SceneObject o) { return o.position(); }, {4, 3, 0}, false},
        {"RotRotate",
         [](SceneObject o) -> TapStepAnimator& { auto& c = o.add<RotRotate>(); c.newrot = {0, 90, 0}; return c; },
         [](SceneObject o) { return o.eulerAngles(); }, {0, 90, 0}, true},
        {"ScaleScaler (a turn)",
         [](SceneObject o) -> TapStepAnimator& { auto& c = o.add<ScaleScaler>(); c.newsca = {0, 0, 45}; return c; },
         [](SceneObject o) { return o.eulerAngles(); }, {0, 0, 45}, true},
    };
    return m;
}

::testing::AssertionResult holds(const Member& m, SceneObject o, Vec3 want) {
    return m.angles ? test::sameTurn(m.read(o), want) : near(m.read(o), want);
}

std::string readText(const std::filesystem::path& p) {
    // A file that cannot be opened gives an empty string, which the JSON parser then rejects with
    // an exception.
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

TEST_F(TapSteps, OneTweenInTheWindowAndAnotherPassAfterAContinueAtAnEarlierTime) {
    for (const Member& m : members()) {
        SCOPED_TRACE(m.name);
        SetUp();
        SceneObject o = piece("Piece", {4, 0.5f, 0});
        o.setEulerAngles({0, 10, 0});
        // Read after the turn to 10 degrees and before the run, so it is the state a continue has
        // to bring back.
        const Vec3 start = m.read(o);
        TapStepAnimator& c = m.add(o);
        c.waittime = 1;
        c.needtime = 0.5f;
        // The targets are meant in world terms, like the values read back.
        c.World = true;
        startRunAt(0);
        runToMusic(0.9);
        EXPECT_FALSE(c.done());
        EXPECT_TRUE(holds(m, o, start));
        Tweens& tweens = world->service<Tweens>();
        // Taken before the window opens, so tweens that were already running do not count.
        const size_t before = tweens.runningTweens();
        runToMusic(1.0);
        EXPECT_TRUE(c.done());
        // Still inside the window from 1 to 1.5, so the tween is running and a second one would
        // raise the count.
        runToMusic(1.4);
        EXPECT_EQ(tweens.runningTweens(), before + 1) << "frames inside the window started one tween";
        runToMusic(1.6);
        EXPECT_TRUE(holds(m, o, m.target));

        continueAt(0.3);
        // Checked with no frame run in between: the continue itself clears the flag and moves the
        // object back.
        EXPECT_FALSE(c.done());
        EXPECT_TRUE(holds(m, o, start)) << "back where it stood at the start";
        runToMusic(1.6);
        EXPECT_TRUE(c.done());
        EXPECT_TRUE(holds(m, o, m.target)) << "the next pass through the window tweens again";
    }
}

TEST_F(TapSteps, AWindowThatAContinueAtALaterTimeSkipsNeverTweens) {
    SceneObject o = piece("Skipped", {4, 0.5f, 0});
    auto& p = o.add<PosMoving>();
    p.newpos = {4, 3, 0};
    p.waittime = 1;
    p.needtime = 0.5f;
    p.World = true;
    startRunAt(0);
    runToMusic(0.5);
    // The music jumps from 0.5 to 3, over the whole window from 1 to 1.5. A MovingPos that missed
    // its window would be held at its target; this one is left alone.
    continueAt(3);
    runToMusic(4);
    EXPECT_FALSE(p.done());
    EXPECT_TRUE(near(o.position(), {4, 0.5f, 0})) << "it stays where it is";
}

TEST_F(TapSteps, ARevivalAtACrownKeepsFiredMusicSceneryAndRunsTheTapStepAgain) {
    // A crown at z = 2 (about 0.2 s into the run), a wall at z = 18 (about 1.75 s).
    SceneObject icon = world->create("Crown Icon");
    icon.add<MeshRenderer>().sharedMaterial = std::make_shared<Material>();
    icon.add<CrownIcon>();
    SceneObject crownObj = addBox("Crown", {0, 0.5f, 2}, {1, 2, 1}, "Untagged", true);
    crownObj.add<MeshRenderer>();
    Crown& crown = crownObj.add<Crown>();
    crown.crown_icon = icon.get<CrownIcon>();
    // The crown's effect is a template in the scene, picked out of the full object list by name.
    for (SceneObject t : world->scene().objects(true))
        if (t.isTemplate() && t.name() == "Landing Effect") crown.CrownEffect = t;
    addBox("Wall", {0, 0.5f, 18}, {1, 1, 1}, "Wall");

    SceneObject riser = piece("Riser", {4, 0.5f, 8});
    auto& once = riser.add<MovingPos>();
    once.NewPos = {4, 3, 8};
    // Both objects share the window from 1 to 1.2, after the crown and before the wall. They
    // therefore fire before the crash, and the revival returns to a time ahead of the window.
    once.waittime = 1;
    once.needtime = 0.2f;
    SceneObject door = piece("Door", {-4, 0.5f, 8});
    auto& step = door.add<PosMoving>();
    step.newpos = {-4, 3, 8};
    step.waittime = 1;
    step.needtime = 0.2f;
    step.World = true;

    startRunAt(0);
    // The limit of 300 frames, five seconds at 60 a second, stops the loop if the line never
    // crashes. The assertion that follows tells the two endings apart.
    for (int i = 0; i < 300 && !line().Over; ++i) frames(1);
    ASSERT_TRUE(line().Over && crown.picked());
    EXPECT_TRUE(near(riser.position(), {4, 3, 8}));
    EXPECT_TRUE(near(door.position(), {-4, 3, 8}));

    find("Canvas/Continue Panel/Continue").get<Continue>()->Click();
    // Anything at or past the window's start at 1 would make the checks below meaningless, so the
    // test stops here on failure.
    ASSERT_LT(musicTime(), 0.5) << "the music went back to the crown";
    frames(3);
    EXPECT_TRUE(near(door.position(), {-4, 0.5f, 8})) << "the tap step is back at its start";
    EXPECT_TRUE(near(riser.position(), {4, 3, 8})) << "the fired MovingPos is not replayed";
    tap();
    runToMusic(1.3);
    EXPECT_TRUE(near(door.position(), {-4, 3, 8})) << "and the tap step tweens again on the way";
    // The second pass through the shared window did not switch the fired component on again.
    EXPECT_FALSE(once.enabled());
}

// The editor operations, run on a scene file as `tapline command` runs them.
struct EditorScene : ::testing::Test {
    // Members are initialised in the order they are declared, so dir must stay above the two paths
    // built from it.
    std::filesystem::path dir = test::uniqueTempDir("tap-step-editor");
    std::filesystem::path file = dir / "editor.json";
    std::filesystem::path prefs = dir / "prefs.json";
    std::ostringstream out, err;

    void SetUp() override {
        // The commands write their result into the scene file, so each test works on a copy and
        // the fixture stays unchanged.
        std::filesystem::copy_file(test::fixturePath("animation/editor.json"), file);
        std::filesystem::copy_file(test::fixturePath("animation/prefs.json"), prefs);
    }
    int run(const std::string& object, const std::string& component, const std::string& label) {
        // Emptied before each command, so the text printed with a failed assertion comes from the
        // latest one.
        out.str({});
        err.str({});
        return runSceneCommand({file, object, component, label, prefs}, out, err);
    }
    /// The component entry of `type` on the object with `id` in the file as it is now.
    nlohmann::json component(const std::string& id, const std::string& type) const {
        // Parsed again on every call, so the returned copy shows what the last command wrote and
        // is not changed by the next. Objects are looked up by id here ("lift"), while run() is
        // given their names ("Lift").
        const nlohmann::json doc = nlohmann::json::parse(readText(file));
        for (auto& o : doc["objects"])
            if (o["id"] == id)
                for (auto& c : o["components"])
                    if (c["type"] == type) return c;
        return nullptr;
    }
    static Vec3 vec(const nlohmann::json& j) {
        // NaN marks a missing or malformed vector, because zeros could be mistaken for real data.
        if (!j.is_array() || j.size() != 3) return {NAN, NAN, NAN};
        return {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()};
    }
};

TEST_F(EditorScene, GetTakesTheRecordedTapAndPastesAndTwiceInARowUndoGoesBackToTheFirstGetsTarget) {
    ASSERT_EQ(run("Lift", "PosMoving", "GetWaittimeByTap"), 0) << err.str();
    nlohmann::json lift = component("lift", "PosMoving");
    EXPECT_EQ(lift["waittime"], 2.5) << "ClickRecord.0:3";
    EXPECT_TRUE(near(vec(lift["newpos"]), {1, 3, 3})) << "the object's world position plus autoaddpos";
    // last keeps the target that Get replaced, which is what Undo brings back.
    EXPECT_TRUE(near(vec(lift["last"]), {9, 9, 9}));

    // The second Get computes (1, 3, 3) again and moves the first result into last, so both fields
    // now hold the same value. Undo therefore gives (1, 3, 3) and not (9, 9, 9).
    ASSERT_EQ(run("Lift", "PosMoving", "GetWaittimeByTap"), 0) << err.str();
    ASSERT_EQ(run("Lift", "PosMoving", "newpos/Undo"), 0) << err.str();
    lift = component("lift", "PosMoving");
    EXPECT_TRUE(near(vec(lift["newpos"]), {1, 3, 3})) << "the first Get's target, not the one before it";
    EXPECT_EQ(lift["waittime"], 2.5);

    // Get gave the position plus autoaddpos, (1, 2, 3) + (0, 1, 0) = (1, 3, 3). Paste leaves out
    // the addition.
    ASSERT_EQ(run("Lift", "PosMoving", "autoaddpos/Paste"), 0) << err.str();
    EXPECT_TRUE(near(vec(component("lift", "PosMoving")["newpos"]), {1, 2, 3})) << "Paste takes the position alone";

    // Tap 0: nothing changes.
    const nlohmann::json gate = component("gate", "RotRotate");
    // The command still succeeds. The whole component is compared, so a change to any field would
    // show, last included.
    ASSERT_EQ(run("Gate", "RotRotate", "GetWaittimeByTap"), 0) << err.str();
    EXPECT_EQ(component("gate", "RotRotate"), gate);

    // ScaleScaler pastes world Euler angles; a tap with no record gives waittime 0.
    ASSERT_EQ(run("Fan", "ScaleScaler", "GetWaittimeByTap"), 0) << err.str();
    EXPECT_EQ(component("fan", "ScaleScaler")["waittime"], 1.25);
    EXPECT_TRUE(test::sameTurn(vec(component("fan", "ScaleScaler")["newsca"]), {0, 0, 30}));
    ASSERT_EQ(run("Spare", "PosMoving", "GetWaittimeByTap"), 0) << err.str();
    // A value equal to its default is not written to the file, so a missing key is how 0 appears.
    EXPECT_FALSE(component("spare", "PosMoving").contains("waittime")) << "waittime 0, its default";

    ASSERT_EQ(run("Gate", "RotRotate", "Paste"), 0) << err.str();
    const nlohmann::json pasted = component("gate", "RotRotate");
    EXPECT_TRUE(test::sameTurn(vec(pasted["newrot"]), {0, 30, 0}));
    // Paste also saves the target it replaces, so the Undo below can return to (0, 5, 0).
    EXPECT_TRUE(near(vec(pasted["last"]), {0, 5, 0}));
    ASSERT_EQ(run("Gate", "RotRotate", "Undo"), 0) << err.str();
    EXPECT_TRUE(near(vec(component("gate", "RotRotate")["newrot"]), {0, 5, 0}));
}

TEST_F(EditorScene, TheMenusOfTheThreeAreListedWithTheirAddComponentPaths) {
    std::ostringstream list, errors;
    ASSERT_EQ(listSceneCommands(file, list, errors), 0) << errors.str();
    // The field a menu item hangs on differs by type: Undo belongs to newpos on PosMoving but to
    // autoaddrot on RotRotate. Each text includes the line end, so extra words after it would fail
    // the match.
    for (const char* line : {"/Lift  PosMoving  \"GetWaittimeByTap\"  (command: Get)\n",
                             "/Lift  PosMoving  \"Undo\"  (menu item of newpos: UndoPos)\n",
                             "/Lift  PosMoving  \"Paste\"  (menu item of autoaddpos: PastePos)\n",
                             "/Gate  RotRotate  \"Paste\"  (menu item of newrot: Pasterot)\n",
                             "/Gate  RotRotate  \"Undo\"  (menu item of autoaddrot: Undorot)\n",
                             "/Fan  ScaleScaler  \"Paste\"  (menu item of newsca: Pastesca)\n",
                             "/Fan  ScaleScaler  \"Undo\"  (menu item of autoaddsca: Undosca)\n"})
        EXPECT_NE(list.str().find(line), std::string::npos) << line << "\n" << list.str();
    // These paths come from the registered component types, not from the scene file.
    EXPECT_EQ(componentTypeOf<PosMoving>().menuPath(), "Velmarik/Gerenal/PosMoving");
    EXPECT_EQ(componentTypeOf<RotRotate>().menuPath(), "Velmarik/Gerenal/RotRotate");
    EXPECT_EQ(componentTypeOf<ScaleScaler>().menuPath(), "Velmarik/Gerenal/ScaleScaler");
}
