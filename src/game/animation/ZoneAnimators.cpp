/*
 * Moves scenery or the camera while a chosen object is in a zone. Both components work from
 * onZoneStay, which can be called again and again during one visit, so each action needs its own
 * stop: Done for what happens once, the step count i for the swing. MovP2 picks between a swing, a
 * change of follow offset and a tween, and RotateRound supplies the geometry of the swing.
 * RotateCamera moves a pivot to the line and turns it.
 */
#include "game/animation/ZoneAnimators.h"

#include <cmath>
#include <numbers>

#include "engine/physics/Collider.h"
#include "engine/tween/Tween.h"
#include "engine/world/World.h"
#include "game/line/FollowCamera.h"
#include "game/line/MainLine.h"

namespace tap::game {

// Rodrigues' rotation formula, with the angle in degrees. The point (1, 0, 0) turned 90 degrees
// about the axis (0, 1, 0) through the origin lands on (0, 0, -1).
Vec3 MovP2::RotateRound(Vec3 position, Vec3 center, Vec3 axis, float angle) {
    const Vec3 a = axis.normalized();
    // A zero axis gives no direction to turn about, so the point stays where it is.
    if (a.sqrLength() == 0) return position;
    const double rad = static_cast<double>(angle) * std::numbers::pi / 180.0;
    const float c = static_cast<float>(std::cos(rad));
    const float s = static_cast<float>(std::sin(rad));
    const Vec3 v = position - center;
    // The formula holds for a unit axis only, hence the normalized a. The last term restores the
    // part of v along the axis, which a rotation must not change.
    return center + v * c + cross(a, v) * s + a * (dot(a, v) * (1 - c));
}

void MovP2::onZoneStay(Collider& other) {
    // Each accepted call turns the object by RotateSpeed degrees: RotateTime 45 and RotateSpeed 2
    // make 90 degrees in total. The centre is read afresh at every step, so the swing follows a
    // ForwardObject that moves.
    if (IsRotate) {
        // Done plays no part here: the swing runs for RotateTime steps in all.
        if (&other != TriggerObject.get<Collider>().get() || !(i < RotateTime)) return;
        const Vec3 p = SpaceWorld ? MoveObject.position() : MoveObject.localPosition();
        const Vec3 c = SpaceWorld ? ForwardObject.position() : ForwardObject.localPosition();
        const Vec3 to = RotateRound(p, c, RotateForward, RotateSpeed);
        if (SpaceWorld) MoveObject.setPosition(to);
        else MoveObject.setLocalPosition(to);
        // Nothing here resets the count, so leaving the zone pauses the swing and coming back
        // resumes it.
        i += 1;
        return;
    }
    if (Done || &other != TriggerObject.get<Collider>().get()) return;
    // A zero NewPos means no move in the plain mode, but in camera mode it is a valid offset and
    // is applied.
    if (!(NewPos == Vec3::zero()) || IsCamera) {
        if (IsCamera) {
            follow& cam = *Camera;
            if (cam.smoothTime != IfIsCameraIsTrueThisIsTheCameraSmoothTime)
                cam.smoothTime = IfIsCameraIsTrueThisIsTheCameraSmoothTime;
            // The smooth time goes to Camera while the offset goes to the follow found on
            // MoveObject, so camera mode needs both set. The offset changes at once; needtime
            // plays no part.
            MoveObject.get<follow>()->Vector = NewPos;
        } else {
            tween::moveTo(MoveObject, NewPos, needtime, !SpaceWorld);
        }
    }
    // Also when nothing was done: a zero NewPos outside camera mode uses up the trigger.
    Done = true;
}

// Compares objects, so any collider of TriggerObject fires it, where MovP2 accepts one particular
// collider.
void RotateCamera::onZoneStay(Collider& other) {
    if (Done || !(other.object() == TriggerObject)) return;
    // Taken before the pivot moves, because moving a parent carries its children's world positions
    // along.
    S = TheRealCamera.position();
    tween::rotateTo(TheCamera, NewRot, needtime);
    // The pivot has to stand at the line for the turn to be centred there. The tween started above
    // drives only rotation, so it does not undo this placement.
    TheCamera.setPosition(MainLine.object().position());
    // The real camera keeps its place as the pivot jumps; the pivot's turn then swings
    // it about the line.
    TheRealCamera.setPosition(S);
    S = TheRealCamera.position();
    // Without this, each further call during the stay would start another turn and move the pivot
    // to the line again.
    Done = true;
}

}  // namespace tap::game

using namespace tap::game;

TAP_REGISTER(tap::game::MovP2, tap::Behaviour) {
    t.menu("Tapline/Animation/MovP2");
    t.help("When TriggerObject is in the zone: moves MoveObject to NewPos once, or in camera mode gives the follow "
           "on MoveObject the offset NewPos; in rotate mode swings MoveObject about ForwardObject.");
    TAP_FIELD(MainLine).help("not read");
    TAP_FIELD(TriggerObject).help("the object whose collider fires the zone");
    TAP_FIELD(MoveObject).help("the object moved, or in camera mode the object whose follow gets the offset");
    TAP_FIELD(NewPos).help("target position, or in camera mode the new follow offset");
    TAP_FIELD(NewQuaternion).help("not read");
    TAP_FIELD(waittime).help("not read");
    TAP_FIELD(needtime).help("duration of the move (s)");
    TAP_FIELD(SpaceWorld).help("world (else local) coordinates for the move and the rotate mode");
    TAP_FIELD(Done).hidden();
    TAP_FIELD(IsCamera).help("camera mode: set the follow offset instead of moving");
    TAP_FIELD(IfIsCameraIsTrueThisIsTheCameraSmoothTime).help("camera mode: smoothTime given to Camera");
    TAP_FIELD(Camera).help("camera mode: the follow whose smoothTime is set");
    TAP_FIELD(yixia).help("a note to level makers: the fields below were left unfinished");
    TAP_FIELD(IsRotate).help("rotate mode: MoveObject swings about ForwardObject, RotateSpeed degrees a physics step");
    TAP_FIELD(RotateTime).help("rotate mode: physics steps the swing lasts");
    TAP_FIELD(RotateSpeed).help("rotate mode: degrees a physics step");
    TAP_FIELD(ForwardObject).help("rotate mode: the centre of the swing");
    TAP_FIELD(RotateForward).help("rotate mode: the axis of the swing");
    // A starting value above 0 shortens the swing: i at 5 with RotateTime 45 leaves 40 steps.
    TAP_FIELD(i).help("rotate mode: physics steps swung so far");
}

TAP_REGISTER(tap::game::RotateCamera, tap::Behaviour) {
    t.menu("Tapline/Animation/RotateCamera");
    t.help("When TriggerObject is in the zone: the pivot TheCamera jumps to the line and turns to NewRot, swinging "
           "TheRealCamera below it about the line.");
    TAP_FIELD(MainLine).help("the line the pivot jumps to (set in the scene)");
    TAP_FIELD(NewRot).help("target world Euler angles of the pivot (degrees)");
    TAP_FIELD(TriggerObject).help("the object whose presence fires the zone");
    TAP_FIELD(TheCamera).help("the pivot");
    TAP_FIELD(TheRealCamera).help("the camera below the pivot");
    TAP_FIELD(needtime).help("duration of the turn (s)");
    TAP_FIELD(SpaceWorld).help("not read");
    TAP_FIELD(Done).hidden();
    TAP_FIELD(S).hidden();
}
