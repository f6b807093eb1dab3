// The simple zone triggers: who makes them act (the line, any collider, the one jump
// object), what they change, and the flips that a second entry undoes.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "engine/anim/AnimationPlayer.h"
#include "engine/audio/AudioPlayer.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/RigidBody.h"
#include "game/triggers/ZoneTriggers.h"
#include "support/LineFixture.h"
#include "triggers/TriggerFloor.h"
#include "support/TestWorld.h"

using namespace tap;
using namespace tap::game;

namespace {

// The line on the triggers' floor; the cases reach its moves from outside.
class TriggerFloor : public test::TriggerFloor {
public:
    using LineFixture::find;
    using LineFixture::world;
    using LineFixture::line;
    using LineFixture::lineObject;
    using test::TriggerFloor::zoneAt;
    using test::TriggerFloor::start;
    using test::TriggerFloor::runPast;
    using test::TriggerFloor::lineBack;
    using test::TriggerFloor::crateThrough;

    // Hands the fixture's protected reference to the table's lambdas, which are not members and
    // could not reach it.
    Ref<game::MainLine> mainLine() { return line_; }
    void step(int n) { frames(n); }
    /// Objects a case made, by name (an inactive object is not found by name).
    std::map<std::string, SceneObject> made;
};

// One row of the table: place sets the trigger up and acted reads the outcome. Both receive the
// fixture as an argument, so the constant table holds no state from a test's world. Before
// anything enters, acted must be false, so place has to start from values that differ from the
// expected ones.
struct SimpleCase {
    std::string name;
    /// Puts the trigger on the zone (and whatever it acts on into the scene).
    std::function<void(TriggerFloor&, SceneObject zone)> place;
    /// Whether the trigger's change is there now.
    std::function<bool(TriggerFloor&)> acted;
    bool anyCollider = false;  // acts when something other than the line enters
    bool flips = false;        // the next entry undoes it
};

// Makes gtest print a case by its name in messages instead of as raw bytes.
std::ostream& operator<<(std::ostream& os, const SimpleCase& c) { return os << c.name; }

// WithParamInterface adds only the parameter, because the floor fixture already derives from
// testing::Test.
class SimpleTriggers : public TriggerFloor, public ::testing::WithParamInterface<SimpleCase> {};

const SimpleCase kSimpleCases[] = {
    {"ChangeSpeed",
     [](TriggerFloor& f, SceneObject zone) {
         auto& c = zone.add<ChangeSpeed>();
         c.line = f.mainLine();
         // The crate sets this speed before the line starts. At 3 units a second the 5 units to
         // the end of runPast(4) take about 100 frames, inside its limit of 120; a much lower
         // speed would stop the wait short.
         c.speed = 3;
     },
     [](TriggerFloor& f) { return f.line().Speed == 3; }, true, false},
    {"ChangeMove",
     [](TriggerFloor& f, SceneObject zone) {
         auto& c = zone.add<ChangeMove>();
         c.MainLine = f.mainLine();
         // Equal to the heading at the start, so the line's direction belongs to the new pair;
         // acted looks at the second direction, which is the one that changes.
         c.New_Block_Foward1 = {0, 0, 0};
         c.New_Block_Foward2 = {0, -90, 0};
     },
     [](TriggerFloor& f) {
         // The pair changes; the heading does not.
         return f.line().Block_Foward2 == Vec3{0, -90, 0} && f.line().NowForward == Vec3{0, 0, 0};
     }},
    {"GTrigger",
     [](TriggerFloor&, SceneObject zone) { zone.add<GTrigger>().Gravity = {0, -2, 0}; },
     [](TriggerFloor& f) { return f.world->service<Physics>().gravity() == Vec3{0, -2, 0}; }},
    {"LineJump", [](TriggerFloor&, SceneObject zone) { zone.add<LineJump>().JumpPower = 4; },
     [](TriggerFloor& f) { return f.lineObject().get<RigidBody>()->velocity().y > 1; }},
    {"Teleport",
     [](TriggerFloor& f, SceneObject zone) {
         auto& c = zone.add<Teleport>();
         // Lies beyond z = 5, so runPast(4) ends as soon as the line has been moved.
         c.To_Teleport_position = {0, 0.5f, 20};
         c.WantToTeleportObject = f.lineObject();
     },
     [](TriggerFloor& f) { return f.lineObject().position().z > 19.9f; }},
    {"Set_Line_Remains_And_Tail",
     [](TriggerFloor& f, SceneObject zone) {
         auto& c = zone.add<Set_Line_Remains_And_Tail>();
         c.line = f.mainLine();
         c.new_remains = f.world->scene().createTemplate("New Remains");
         c.new_tails = f.world->scene().createTemplate("New Tail");
     },
     [](TriggerFloor& f) {
         // The tail is tested first, as the line may have none before the trigger acts.
         return f.line().tail && f.line().tail.name() == "New Tail" && f.line().die_effect.name() == "New Remains";
     }},
    {"RigidBody_Trigger",
     [](TriggerFloor& f, SceneObject zone) {
         SceneObject balloon = f.world->create("Balloon");
         balloon.setPosition({8, 5, 8});
         auto& body = balloon.add<RigidBody>();
         // Starts off, so the first entry has to turn gravity on and the second turns it off
         // again.
         body.useGravity = false;
         zone.add<RigidBody_Trigger>().OBJ = body;
     },
     [](TriggerFloor& f) { return f.find("Balloon").get<RigidBody>()->useGravity; }, false, true},
    {"SetActive",
     [](TriggerFloor& f, SceneObject zone) {
         // One object starts active and the other inactive; acted needs both reversed, so a
         // trigger that only switched objects on or only off would fail. The handles are kept
         // because one of the two is always inactive.
         SceneObject shown = f.made["Shown"] = f.world->create("Shown");
         SceneObject hidden = f.made["Hidden"] = f.world->create("Hidden");
         hidden.setActive(false);
         zone.add<SetActive>().Objects = {shown, hidden};
     },
     [](TriggerFloor& f) { return !f.made["Shown"].activeSelf() && f.made["Hidden"].activeSelf(); },
     false, true},
    {"StartAni",
     [](TriggerFloor& f, SceneObject zone) {
         SceneObject mill = f.world->create("Windmill");
         // Nothing here turns the player off, yet it must be off after the first frames: StartAni
         // does that itself when it starts.
         zone.add<StartAni>().Obj = {Ref<AnimationPlayer>(mill.add<AnimationPlayer>())};
     },
     [](TriggerFloor& f) { return f.find("Windmill").get<AnimationPlayer>()->enabled(); }},
    {"StopSound",
     [](TriggerFloor& f, SceneObject zone) {
         // The player sits on the line's own object, since the trigger is given only the line.
         f.lineObject().add<AudioPlayer>();
         zone.add<StopSound>().line = f.mainLine();
     },
     [](TriggerFloor& f) { return !f.lineObject().get<AudioPlayer>()->enabled(); }},
};

}  // namespace

TEST_P(SimpleTriggers, ActWhenTheirEntrantQualifiesAndFlipsUndoOnTheNextEntry) {
    const SimpleCase& c = GetParam();
    SceneObject zone = zoneAt(c.name + " Zone", 4);
    c.place(*this, zone);
    // The trigger's start has to run before the first check; StartAni depends on it.
    step(3);
    EXPECT_FALSE(c.acted(*this)) << "nothing has entered yet (StartAni holds its players still)";

    crateThrough(zone);
    // The crate goes through before the start tap, while the line is still at rest, so only the
    // crate can cause a change here. No flipping case accepts other colliders, so the flips still
    // begin at the line's first entry.
    EXPECT_EQ(c.acted(*this), c.anyCollider) << "a moving crate that is not the line entered";

    start();
    runPast(4);
    EXPECT_TRUE(c.acted(*this)) << "the line entered";

    lineBack();
    runPast(4);
    // A plain change stays after the second entry, while a flip is back where it began.
    EXPECT_EQ(c.acted(*this), !c.flips) << "the line entered a second time";
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(LineTriggers, SimpleTriggers, ::testing::ValuesIn(kSimpleCases),
                         [](const auto& info) { return info.param.name; });

using LineTriggers = TriggerFloor;

TEST_F(LineTriggers, LineJumpLaunchesOnlyTheFirstLineObjectWhateverTheSceneSaid) {
    // A second object tagged "line", named in the scene as the jump object.
    SceneObject decoy = world->create("Decoy");
    decoy.setTag("line");
    decoy.setPosition({6, 3, -6});
    decoy.add<BoxCollider>();
    // Without gravity the decoy hangs where it is put and its vertical speed stays 0 until
    // something launches it.
    decoy.add<RigidBody>().useGravity = false;
    SceneObject zone = zoneAt("Jump Zone", 4);
    auto& jump = zone.add<LineJump>();
    jump.JumpPower = 4;
    // Set before the first frame, so the trigger's start finds a value it has to replace.
    jump.OnlyJumpObject = decoy;
    frames(3);
    EXPECT_EQ(jump.OnlyJumpObject, lineObject()) << "the start takes the first object tagged \"line\"";

    decoy.setPosition(zone.position());
    frames(3);
    EXPECT_NEAR(decoy.get<RigidBody>()->velocity().y, 0, 1e-6) << "the decoy entered and was not launched";
    // A looser bound than the decoy's, since the line rests on the floor under gravity.
    EXPECT_NEAR(lineObject().get<RigidBody>()->velocity().y, 0, 1e-3);
    // Taken out of the zone before the run, as its solid collider would stand in the line's way.
    decoy.setPosition({6, 3, -6});

    start();
    runPast(4);
    const RigidBody& body = *lineObject().get<RigidBody>();
    EXPECT_GT(body.velocity().y, 2) << "the line is launched by 4 units a second";
    // Gravity has been slowing the rise since the launch, about 1 unit a second for each 0.1 s, so
    // the speed must already be below 4.
    EXPECT_LT(body.velocity().y, 4);
    EXPECT_NEAR(decoy.get<RigidBody>()->velocity().y, 0, 1e-6);
}

TEST_F(LineTriggers, ChangeMoveToAPairWithoutTheHeadingTurnsTheNextTapToTheFirstNewDirection) {
    auto& move = zoneAt("Move Zone", 4).add<ChangeMove>();
    move.MainLine = line_;
    move.New_Block_Foward1 = {0, 90, 0};
    // Neither direction equals the current heading of 0, which is what separates this case from an
    // ordinary change of pair.
    move.New_Block_Foward2 = {0, -90, 0};
    start();
    runPast(4);
    ASSERT_EQ(line().Block_Foward1, (Vec3{0, 90, 0}));
    EXPECT_EQ(line().NowForward, (Vec3{0, 0, 0})) << "the heading is neither new direction";
    // A frame between the entry and the tap, as between the two taps below, keeps them apart as
    // separate events.
    frames(1);
    tap();
    EXPECT_EQ(line().NowForward, (Vec3{0, 90, 0})) << "a heading equal to neither goes to the first";
    EXPECT_NEAR(lineObject().eulerAngles().y, 90, 1e-3);
    frames(1);
    tap();
    // The heading now equals the first direction, so the tap picks the second: 0, then 90, then
    // -90.
    EXPECT_EQ(line().NowForward, (Vec3{0, -90, 0})) << "then the pair alternates";
}

TEST_F(LineTriggers, GravitySetByALevelEndsWithIt) {
    // Gravity is left at the trigger's own default, which the check below expects to be (0, -5,
    // 0).
    zoneAt("Low Gravity", 4).add<GTrigger>();
    start();
    runPast(4);
    ASSERT_EQ(world->service<Physics>().gravity(), (Vec3{0, -5, 0}));
    // The physics service belongs to the world, which stays the same across this load, so the
    // level's gravity has to be put back explicitly or it would carry over into the next play.
    load("triggers/floor.json");  // played again, as after a death
    EXPECT_EQ(world->service<Physics>().gravity(), (Vec3{0, -9.81f, 0}));
}
