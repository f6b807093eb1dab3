#pragma once
// The level's cameras: FollowCamera orbits the line from a smoothed angle and
// distance; ChangeFollowCamera zones retarget it; `follow` trails any object with a
// fixed offset; CameraShake jitters its object while a shake request runs, and
// CameraShakeTrigger zones request one.

#include "engine/reflect/ComponentType.h"
#include "game/triggers/LineTrigger.h"
#include "engine/time/Routine.h"
#include "game/core/ProgramState.h"

namespace tap::game {

class FollowCamera : public Behaviour {
    TAP_COMPONENT(FollowCamera)
public:
    SceneObject Line;
    Vec3 pivotOffset{0, 0, 0};
    float x = 0, y = 0, z = 0;
    Vec3 position{0, 0, 0};
    float targetX = 45, targetY = 45, targetZ = 0;
    Vec3 Velocity{0, 0, 0};
    float TargetDistance = 20;
    float SmoothTime = 1;
    float needtime = 1;
    float xVelocity = 1, yVelocity = 1, zVelocity = 1;

    void onBegin() override;
    /// Late in the frame, after the line moved: the camera follows the line of the frame drawn.
    void onLateFrame() override;
};

class ChangeFollowCamera : public LineTrigger {
    TAP_COMPONENT(ChangeFollowCamera)
public:
    Ref<game::FollowCamera> FollowCamera;
    Vec3 pivotOffset{0, 0, 0};
    bool ActiveOffset = true;
    float targetX = 45, targetY = 45, targetZ = 0;
    float TargetDistance = 20;
    bool ActiveRot = true;
    float SmoothTime = 1;
    float needtime = 1;

protected:
    void enter(Collider& other) override;
};

class follow : public Behaviour {
    TAP_COMPONENT(follow)
public:
    SceneObject mainObject;
    float smoothTime = 0.5f;
    Vec3 Velocity{0, 0, 0};
    Vec3 Vector{0, 0, 0};
    Vec3 Rotation{0, 0, 0};

    void onBegin() override;
    void onFrame() override;
};

class CameraShake : public Behaviour {
    TAP_COMPONENT(CameraShake)
public:
    // Shared by every CameraShake and trigger of the program; never reset by a scene load.
    static inline thread_local bool& startShake = ProgramState::CameraShakeStartShake;
    static inline thread_local float& seconds = ProgramState::CameraShakeSeconds;
    static inline thread_local bool& started = ProgramState::CameraShakeStarted;
    static inline thread_local float& quake = ProgramState::CameraShakeQuake;

    Vec3 camPOS{0, 0, 0};
    Vec3 deltaPos{0, 0, 0};

    /// Requests a shake of `a` seconds with strength `b`.
    static void ShakeFor(float a, float b);
    void onLateFrame() override;

private:
    Routine WaitForSecond(float a);
};

class CameraShakeTrigger : public LineTrigger {
    TAP_COMPONENT(CameraShakeTrigger)
public:
    Ref<game::CameraShake> CameraShake;
    float seconds = 0;
    float quake = 0.2f;

protected:
    void enter(Collider& other) override;
};

}  // namespace tap::game
