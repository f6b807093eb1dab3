/*
 * Moves cameras towards targets that zones may change during the run. FollowCamera eases its
 * angles first and then its position, which depends on them; ChangeFollowCamera just writes new
 * targets and times, and the next late frame starts easing towards them. CameraShakeTrigger and
 * CameraShake meet in shared static state: ShakeFor leaves a request there, and onLateFrame of a
 * CameraShake acts on it and starts the timer that ends it.
 */
#include "game/line/FollowCamera.h"

#include "engine/math/Smooth.h"
#include "engine/physics/Collider.h"
#include "engine/world/World.h"

namespace tap::game {

void FollowCamera::onBegin() {
    position = object().position();
    // The camera starts at its target angles, without a transition.
    x = targetX;
    y = targetY;
    z = targetZ;
}

void FollowCamera::onLateFrame() {
    float dt = world().deltaTime();
    x = smoothDampAngle(x, targetX, xVelocity, needtime, dt);
    y = smoothDampAngle(y, targetY, yVelocity, needtime, dt);
    z = smoothDampAngle(z, targetZ, zVelocity, needtime, dt);
    // The angles just smoothed give both the view and the place of the camera, so they must be
    // computed before the target. With all angles 0 and a TargetDistance of 20 the camera aims for
    // 20 units behind the line on z.
    Quat r = Quat::fromEuler({x, y, z});
    // After the line has run this frame's stretch: the frame shows the camera where the
    // line is in it, whichever comes first in the scene.
    Vec3 target = Line.position() + r.rotate({0, 0, -TargetDistance}) + pivotOffset;
    // Smoothing starts from where the object stands, not from the stored position, so a move made
    // by something else is eased out from there.
    position = smoothDamp(object().position(), target, Velocity, SmoothTime, dt);
    object().setPosition(position);
    object().setRotation(r);
}

void ChangeFollowCamera::enter(Collider&) {
    // The member FollowCamera hides the class of that name, hence the game:: prefix. The camera's
    // current x, y and z are not touched, so it turns gradually instead of jumping.
    game::FollowCamera& cam = *FollowCamera;
    if (ActiveOffset) cam.pivotOffset = pivotOffset;
    if (ActiveRot) cam.targetX = targetX;  // only the x angle depends on ActiveRot
    cam.targetY = targetY;
    cam.targetZ = targetZ;
    cam.TargetDistance = TargetDistance;
    cam.SmoothTime = SmoothTime;
    cam.needtime = needtime;
}

// Turns the object from the rotation it was placed with; onFrame sets only the position, so this
// turn stays.
void follow::onBegin() { object().rotate(Rotation, Space::Self); }

void follow::onFrame() {
    // Vector is added in world axes: when mainObject turns, the offset does not swing round with
    // it.
    object().setPosition(
        smoothDamp(object().position(), mainObject.position() + Vector, Velocity, smoothTime, world().deltaTime()));
}

void CameraShake::ShakeFor(float a, float b) {
    seconds = a;
    // startShake keeps the jitter going until the timer clears it, while started is a one-time
    // signal to start that timer.
    started = true;
    startShake = true;
    quake = b;
}

void CameraShake::onLateFrame() {
    if (startShake) {
        SceneObject o = object();
        // The last offset comes off before a new one goes on, so offsets do not add up: from 1.03
        // with an offset of 0.03 back to 1, then with -0.02 to 0.98. A quake of 0.2 keeps each
        // offset within 0.04.
        o.setLocalPosition(o.localPosition() - deltaPos);
        deltaPos = world().random().insideUnitSphere() * (quake / 5);
        o.setLocalPosition(o.localPosition() + deltaPos);
    }
    // The first CameraShake to get here takes the request, so one timer runs per request even with
    // several of them; startShake is shared, so they all jitter.
    if (started) {
        startRoutine(WaitForSecond(seconds));
        started = false;
    }
}

Routine CameraShake::WaitForSecond(float a) {
    // The duration came in by value, so a later ShakeFor does not change a wait already running.
    co_await tap::seconds(a);
    startShake = false;
}

// seconds and quake are the zone's own fields here, not the shared ones. ShakeFor is static, so
// the CameraShake field is not needed for the call.
void CameraShakeTrigger::enter(Collider&) { game::CameraShake::ShakeFor(seconds, quake); }

}  // namespace tap::game

using namespace tap::game;

TAP_REGISTER(tap::game::FollowCamera, tap::Behaviour) {
    t.menu("Tapline/Camera/FollowCamera");
    t.help("Follows the line from a smoothed angle and distance.");
    TAP_FIELD(Line).help("the followed object");
    TAP_FIELD(pivotOffset).help("world offset added to the camera position");
    // onBegin overwrites x, y, z and position, so a starting angle has to be set through targetX,
    // targetY and targetZ.
    TAP_FIELD(x).hidden();
    TAP_FIELD(y).hidden();
    TAP_FIELD(z).hidden();
    TAP_FIELD(position).hidden();
    TAP_FIELD(targetX).help("target Euler angle x (degrees)");
    TAP_FIELD(targetY).help("target Euler angle y (degrees)");
    TAP_FIELD(targetZ).help("target Euler angle z (degrees)");
    TAP_FIELD(Velocity).hidden();
    TAP_FIELD(TargetDistance).help("distance back along the viewing direction");
    TAP_FIELD(SmoothTime).help("smoothing time of the position (s)");
    TAP_FIELD(needtime).help("smoothing time of the angles (s)");
    TAP_FIELD(xVelocity).hidden();
    TAP_FIELD(yVelocity).hidden();
    TAP_FIELD(zVelocity).hidden();
}

TAP_REGISTER(tap::game::ChangeFollowCamera, tap::game::LineTrigger) {
    t.menu("Tapline/Camera/ChangeFollowCamera");
    t.help("A zone that retargets a FollowCamera when the line enters it.");
    TAP_FIELD(FollowCamera);
    TAP_FIELD(pivotOffset);
    TAP_FIELD(ActiveOffset).help("whether pivotOffset is written");
    TAP_FIELD(targetX);
    TAP_FIELD(targetY);
    TAP_FIELD(targetZ);
    TAP_FIELD(TargetDistance);
    TAP_FIELD(ActiveRot).help("whether targetX is written");
    TAP_FIELD(SmoothTime);
    TAP_FIELD(needtime);
}

TAP_REGISTER(tap::game::follow, tap::Behaviour) {
    t.menu("Tapline/Camera/follow");
    t.help("Trails an object with smoothing at a fixed offset.");
    TAP_FIELD(mainObject);
    TAP_FIELD(smoothTime);
    TAP_FIELD(Velocity).hidden();
    TAP_FIELD(Vector).help("world offset from mainObject");
    TAP_FIELD(Rotation).help("Euler angles turned once at the start");
}

TAP_REGISTER(tap::game::CameraShake, tap::Behaviour) {
    t.menu("Tapline/Camera/CameraShake");
    t.help("Jitters its object while a shake request runs.");
    TAP_FIELD(camPOS).hidden();
    TAP_FIELD(deltaPos).hidden();
}

TAP_REGISTER(tap::game::CameraShakeTrigger, tap::game::LineTrigger) {
    t.menu("Tapline/Camera/CameraShakeTrigger");
    t.help("A zone that requests a camera shake when the line enters it.");
    TAP_FIELD(CameraShake);
    TAP_FIELD(seconds).help("shake duration (s)");
    TAP_FIELD(quake).help("shake strength");
}
