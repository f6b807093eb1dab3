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

void FollowCamera::onFrame() {
    float dt = world().deltaTime();
    x = smoothDampAngle(x, targetX, xVelocity, needtime, dt);
    y = smoothDampAngle(y, targetY, yVelocity, needtime, dt);
    z = smoothDampAngle(z, targetZ, zVelocity, needtime, dt);
    Quat r = Quat::fromEuler({x, y, z});
    // The placement computed last frame is applied now: the camera runs one frame behind.
    object().setPosition(position);
    Vec3 target = Line.position() + r.rotate({0, 0, -TargetDistance}) + pivotOffset;
    position = smoothDamp(object().position(), target, Velocity, SmoothTime, dt);
    object().setRotation(r);
}

void ChangeFollowCamera::onZoneEnter(Collider& other) {
    if (!other.object().compareTag("line")) return;
    game::FollowCamera& cam = *FollowCamera;
    if (ActiveOffset) cam.pivotOffset = pivotOffset;
    if (ActiveRot) cam.targetX = targetX;  // only the x angle depends on ActiveRot
    cam.targetY = targetY;
    cam.targetZ = targetZ;
    cam.TargetDistance = TargetDistance;
    cam.SmoothTime = SmoothTime;
    cam.needtime = needtime;
}

void follow::onBegin() { object().rotate(Rotation, Space::Self); }

void follow::onFrame() {
    object().setPosition(
        smoothDamp(object().position(), mainObject.position() + Vector, Velocity, smoothTime, world().deltaTime()));
}

void CameraShake::ShakeFor(float a, float b) {
    seconds = a;
    started = true;
    startShake = true;
    quake = b;
}

void CameraShake::onLateFrame() {
    if (startShake) {
        SceneObject o = object();
        o.setLocalPosition(o.localPosition() - deltaPos);
        deltaPos = world().random().insideUnitSphere() * (quake / 5);
        o.setLocalPosition(o.localPosition() + deltaPos);
    }
    if (started) {
        startRoutine(WaitForSecond(seconds));
        started = false;
    }
}

Routine CameraShake::WaitForSecond(float a) {
    co_await tap::seconds(a);
    startShake = false;
}

void CameraShakeTrigger::onZoneEnter(Collider& other) {
    if (other.object().compareTag("line")) game::CameraShake::ShakeFor(seconds, quake);
}

}  // namespace tap::game

using namespace tap::game;

TAP_REGISTER(tap::game::FollowCamera, tap::Behaviour) {
    t.menu("Tapline/Camera/FollowCamera");
    t.help("Follows the line from a smoothed angle and distance.");
    t.field(&FollowCamera::Line, "Line").help("the followed object");
    t.field(&FollowCamera::pivotOffset, "pivotOffset").help("world offset added to the camera position");
    t.field(&FollowCamera::x, "x").hidden();
    t.field(&FollowCamera::y, "y").hidden();
    t.field(&FollowCamera::z, "z").hidden();
    t.field(&FollowCamera::position, "position").hidden();
    t.field(&FollowCamera::targetX, "targetX").help("target Euler angle x (degrees)");
    t.field(&FollowCamera::targetY, "targetY").help("target Euler angle y (degrees)");
    t.field(&FollowCamera::targetZ, "targetZ").help("target Euler angle z (degrees)");
    t.field(&FollowCamera::Velocity, "Velocity").hidden();
    t.field(&FollowCamera::TargetDistance, "TargetDistance").help("distance back along the viewing direction");
    t.field(&FollowCamera::SmoothTime, "SmoothTime").help("smoothing time of the position (s)");
    t.field(&FollowCamera::needtime, "needtime").help("smoothing time of the angles (s)");
    t.field(&FollowCamera::xVelocity, "xVelocity").hidden();
    t.field(&FollowCamera::yVelocity, "yVelocity").hidden();
    t.field(&FollowCamera::zVelocity, "zVelocity").hidden();
}

TAP_REGISTER(tap::game::ChangeFollowCamera, tap::Behaviour) {
    t.menu("Tapline/Camera/ChangeFollowCamera");
    t.help("A zone that retargets a FollowCamera when the line enters it.");
    t.field(&ChangeFollowCamera::FollowCamera, "FollowCamera");
    t.field(&ChangeFollowCamera::pivotOffset, "pivotOffset");
    t.field(&ChangeFollowCamera::ActiveOffset, "ActiveOffset").help("whether pivotOffset is written");
    t.field(&ChangeFollowCamera::targetX, "targetX");
    t.field(&ChangeFollowCamera::targetY, "targetY");
    t.field(&ChangeFollowCamera::targetZ, "targetZ");
    t.field(&ChangeFollowCamera::TargetDistance, "TargetDistance");
    t.field(&ChangeFollowCamera::ActiveRot, "ActiveRot").help("whether targetX is written");
    t.field(&ChangeFollowCamera::SmoothTime, "SmoothTime");
    t.field(&ChangeFollowCamera::needtime, "needtime");
}

TAP_REGISTER(tap::game::follow, tap::Behaviour) {
    t.menu("Tapline/Camera/follow");
    t.help("Trails an object with smoothing at a fixed offset.");
    t.field(&follow::mainObject, "mainObject");
    t.field(&follow::smoothTime, "smoothTime");
    t.field(&follow::Velocity, "Velocity").hidden();
    t.field(&follow::Vector, "Vector").help("world offset from mainObject");
    t.field(&follow::Rotation, "Rotation").help("Euler angles turned once at the start");
}

TAP_REGISTER(tap::game::CameraShake, tap::Behaviour) {
    t.menu("Tapline/Camera/CameraShake");
    t.help("Jitters its object while a shake request runs.");
    t.field(&CameraShake::camPOS, "camPOS").hidden();
    t.field(&CameraShake::deltaPos, "deltaPos").hidden();
}

TAP_REGISTER(tap::game::CameraShakeTrigger, tap::Behaviour) {
    t.menu("Tapline/Camera/CameraShakeTrigger");
    t.help("A zone that requests a camera shake when the line enters it.");
    t.field(&CameraShakeTrigger::CameraShake, "CameraShake");
    t.field(&CameraShakeTrigger::seconds, "seconds").help("shake duration (s)");
    t.field(&CameraShakeTrigger::quake, "quake").help("shake strength");
}
