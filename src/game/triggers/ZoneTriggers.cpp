/*
 * Entry reactions of the simple zone triggers, followed by the registrations that describe their
 * fields and help texts. LineTrigger::onZoneEnter asks admits first and calls enter only for a
 * qualifying collider; each enter here makes its whole change within that call, with no tween or
 * timer. No trigger records that it has acted, so a repeated entry sets the same values again,
 * flips a flag back or adds another jump. LineJump and StartAni also prepare in onBegin, and their
 * entries build on that.
 */
#include "game/triggers/ZoneTriggers.h"

#include "engine/anim/AnimationPlayer.h"
#include "engine/audio/AudioPlayer.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/RigidBody.h"
#include "engine/world/World.h"
#include "game/line/MainLine.h"

namespace tap::game {

// The line changed is the one referenced in the scene, whatever collider came in, which is why the
// argument goes unused.
void ChangeSpeed::enter(Collider&) { line->Speed = speed; }

void ChangeMove::enter(Collider&) {
    // The heading stays as it is: the next tap turns by the runner's rule to the new pair.
    MainLine->Block_Foward1 = New_Block_Foward1;
    // Both directions change in the same entry, so a tap never meets one old and one new. A
    // heading equal to neither new direction turns to the first at the next tap.
    MainLine->Block_Foward2 = New_Block_Foward2;
}

// The earlier vector is not kept and leaving the zone does not bring it back; another call has to
// set it.
void GTrigger::enter(Collider&) { world().service<Physics>().setGravity(Gravity); }

// Looked up once, replacing whatever the scene stored; an object tagged later is not picked up.
void LineJump::onBegin() { OnlyJumpObject = world().scene().findWithTag("line"); }

// The tag is tested again at entry, so the object found at the start no longer jumps if it has
// since lost the tag.
bool LineJump::admits(const Collider& other) const {
    return taggedLine(other) && other.object() == OnlyJumpObject;
}

// The power adds to the speed the body already has: falling at 3 with JumpPower 8, it leaves
// rising at 5. The object must carry a RigidBody.
void LineJump::enter(Collider&) {
    // The line takes its body's new speed up from the instant it crossed the zone's edge.
    OnlyJumpObject.get<RigidBody>()->addVelocityChange({0, JumpPower, 0});
}

void Teleport::enter(Collider&) { WantToTeleportObject.setPosition(To_Teleport_position); }

void Set_Line_Remains_And_Tail::enter(Collider&) {
    // Both templates are overwritten together, so to change just one, set the other field to the
    // template already in use.
    line->die_effect = new_remains;
    line->tail = new_tails;
}

void RigidBody_Trigger::enter(Collider&) { OBJ->useGravity = !OBJ->useGravity; }

void SetActive::enter(Collider&) {
    // Each object flips from its own flag, not its parent's: a list that is on, off becomes off,
    // on. An object listed twice ends as it began.
    for (SceneObject o : Objects) o.setActive(!o.activeSelf());
}

void StartAni::onBegin() {
    for (auto& a : Obj) a->setEnabled(false);
}

void StartAni::enter(Collider&) {
    for (auto& a : Obj) a->setEnabled(true);
}

// Nothing here enables the player again, so a second entry leaves it disabled.
void StopSound::enter(Collider&) { line->object().get<AudioPlayer>()->setEnabled(false); }

}  // namespace tap::game

using namespace tap::game;

TAP_REGISTER(tap::game::ChangeSpeed, tap::game::LineFieldTrigger) {
    t.menu("Tapline/Triggers/ChangeSpeed");
    t.help("Sets the line's Speed when anything enters the zone (a moving scenery collider too).");
    TAP_FIELD(speed).help("the new MainLine.Speed (the line runs Speed x 5 units a second)");
}

TAP_REGISTER(tap::game::ChangeMove, tap::game::LineTrigger) {
    t.menu("Tapline/Triggers/ChangeMove");
    t.help("Replaces the line's two turning directions; the line keeps its heading until the next tap, "
           "which turns it to the second direction if it heads the first, else to the first.");
    TAP_FIELD(MainLine).help("the line whose directions change");
    TAP_FIELD(New_Block_Foward1).help("new first turning direction (Euler angles)");
    TAP_FIELD(New_Block_Foward2).help("new second turning direction (Euler angles)");
}

TAP_REGISTER(tap::game::GTrigger, tap::game::LineTrigger) {
    t.menu("Tapline/Triggers/GTrigger");
    t.help("Sets the physics world's gravity when the line enters.");
    TAP_FIELD(Gravity).help("the gravity vector, units a second squared");
}

TAP_REGISTER(tap::game::LineJump, tap::game::LineTrigger) {
    t.menu("Tapline/Triggers/LineJump");
    t.help("Launches the line upwards when it enters: an instant change of its upward velocity, "
           "whatever its mass.");
    TAP_FIELD(JumpPower).help("upward velocity change, units a second");
    TAP_FIELD(OnlyJumpObject).help("set at the start to the first object tagged \"line\"; only it jumps");
}

TAP_REGISTER(tap::game::Teleport, tap::game::LineTrigger) {
    t.menu("Tapline/Triggers/Teleport");
    t.help("Moves an object to a world position when the line enters; its rotation stays.");
    TAP_FIELD(To_Teleport_position).help("the world position to move to");
    TAP_FIELD(WantToTeleportObject).help("the object moved (any object, the line or another)");
}

TAP_REGISTER(tap::game::Set_Line_Remains_And_Tail, tap::game::LineFieldTrigger) {
    t.menu("Tapline/Triggers/Set_Line_Remains_And_Tail");
    t.help("Gives the line a new death effect and a new segment template; segments already made stay.");
    TAP_FIELD(new_remains).help("template: the line's new die_effect");
    TAP_FIELD(new_tails).help("template: the line's new tail, from which segments are cloned");
}

TAP_REGISTER(tap::game::RigidBody_Trigger, tap::game::LineTrigger) {
    t.menu("Tapline/Triggers/RigidBody_Trigger");
    t.help("Flips whether gravity acts on one rigid body each time the line enters.");
    TAP_FIELD(OBJ).help("the rigid body");
}

TAP_REGISTER(tap::game::SetActive, tap::game::LineTrigger) {
    t.menu("Tapline/Triggers/SetActive");
    t.help("Flips the own active flag of each object, in order, each time the line enters.");
    TAP_FIELD(Objects).help("the objects to flip");
}

TAP_REGISTER(tap::game::StartAni, tap::game::LineTrigger) {
    t.menu("Tapline/Triggers/StartAni");
    t.help("Holds animation players still from the start and starts them when the line enters.");
    TAP_FIELD(Obj).help("the animation players");
}

TAP_REGISTER(tap::game::StopSound, tap::game::LineFieldTrigger) {
    t.menu("Tapline/Triggers/StopSound");
    t.help("Switches off the audio player on the line's object when the line enters, which stops its sound. "
           "Where that player carries the level's music, the run goes on in silence on game time.");
}
