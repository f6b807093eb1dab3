#pragma once
// Scenery started by an object staying in a zone, once each.
//
// MovP2 moves another object (or, in camera mode, gives a `follow` a new offset) when
// its trigger object is in the zone. In its rotate mode it instead swings MoveObject
// about ForwardObject: each physics step with the trigger object in the zone turns
// MoveObject's position by RotateSpeed degrees about the axis RotateForward through
// ForwardObject, for RotateTime steps in all (counted in `i`). Only the position
// moves; the object's own rotation is left as it is.
//
// RotateCamera swings a camera pivot around the line: the pivot jumps to the line and
// turns to NewRot while the real camera below it keeps its place at the jump.

#include "engine/reflect/ComponentType.h"

namespace tap::game {

class MainLine;
class follow;

/// A rotation as four floats x, y, z, w.
struct Quaternion {
    float x = 0, y = 0, z = 0, w = 0;
};

class MovP2 : public Behaviour {
    TAP_COMPONENT(MovP2)
public:
    Ref<game::MainLine> MainLine;
    SceneObject TriggerObject;
    SceneObject MoveObject;
    Vec3 NewPos{0, 0, 0};
    Quaternion NewQuaternion{};
    float waittime = 0;
    float needtime = 0;
    bool SpaceWorld = true;
    bool IsCamera = false;
    float IfIsCameraIsTrueThisIsTheCameraSmoothTime = 0;
    Ref<follow> Camera;
    std::string yixia = "以下内容没有完成，勿动";
    bool IsRotate = false;
    float RotateTime = 0;
    float RotateSpeed = 0;
    SceneObject ForwardObject;
    Vec3 RotateForward{0, 0, 0};
    float i = 0;

    bool done() const { return Done; }

    /// `position` turned by `angle` degrees about the line through `center` along
    /// `axis` (Rodrigues' formula; the length of `axis` does not matter). An axis of
    /// no length names no line: the point is returned as it is.
    static Vec3 RotateRound(Vec3 position, Vec3 center, Vec3 axis, float angle);

    void onZoneStay(Collider& other) override;

private:
    bool Done = false;
};

class RotateCamera : public Behaviour {
    TAP_COMPONENT(RotateCamera)
public:
    /// Set in the scene: the line the pivot jumps to.
    Ref<game::MainLine> MainLine;
    /// Target world Euler angles of the pivot (degrees).
    Vec3 NewRot{0, 0, 0};
    SceneObject TriggerObject;
    /// The pivot that jumps and turns.
    SceneObject TheCamera;
    /// The camera below the pivot, held in place at the jump.
    SceneObject TheRealCamera;
    float needtime = 0;
    bool SpaceWorld = true;

    bool done() const { return Done; }

    void onZoneStay(Collider& other) override;

private:
    bool Done = false;
    Vec3 S{0, 0, 0};
};

}  // namespace tap::game

TAP_RECORD(tap::game::Quaternion, {
    TAP_FIELD(x);
    TAP_FIELD(y);
    TAP_FIELD(z);
    TAP_FIELD(w);
})
