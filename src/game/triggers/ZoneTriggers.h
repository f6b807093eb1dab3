#pragma once
// The simple zone triggers: each makes its change at once on every qualifying entry.
//
//   ChangeSpeed                any collider     line.Speed = speed
//   ChangeMove                 tag "line"       the line's two turning directions
//   GTrigger                   tag "line"       the physics world's gravity
//   LineJump                   tag "line", and the object found at the start: a jump
//   Teleport                   tag "line"       an object's world position
//   Set_Line_Remains_And_Tail  tag "line"       the line's death effect and segment template
//   RigidBody_Trigger          tag "line"       gravity on one body, flipped
//   SetActive                  tag "line"       objects' own active flags, flipped
//   StartAni                   tag "line"       animation players enabled (held still until then)
//   StopSound                  tag "line"       the audio player on the line's object disabled

#include <vector>

#include "game/triggers/LineTrigger.h"

namespace tap {
class AnimationPlayer;
class RigidBody;
}  // namespace tap

namespace tap::game {

class ChangeSpeed : public LineFieldTrigger {
    TAP_COMPONENT(ChangeSpeed)
public:
    float speed = 0;

protected:
    /// Any collider that enters acts: a moving scenery object changes the line's speed too.
    bool admits(const Collider&) const override { return true; }
    void enter(Collider& other) override;
};

class ChangeMove : public LineTrigger {
    TAP_COMPONENT(ChangeMove)
public:
    Ref<game::MainLine> MainLine;
    Vec3 New_Block_Foward1{};
    Vec3 New_Block_Foward2{};

protected:
    void enter(Collider& other) override;
};

class GTrigger : public LineTrigger {
    TAP_COMPONENT(GTrigger)
public:
    Vec3 Gravity{0, -5, 0};

protected:
    void enter(Collider& other) override;
};

class LineJump : public LineTrigger {
    TAP_COMPONENT(LineJump)
public:
    float JumpPower = 0;
    /// Replaced at the start by the first object tagged "line"; only that one jumps.
    SceneObject OnlyJumpObject;

    void onBegin() override;

protected:
    bool admits(const Collider& other) const override;
    void enter(Collider& other) override;
};

class Teleport : public LineTrigger {
    TAP_COMPONENT(Teleport)
public:
    Vec3 To_Teleport_position{0, 0, 0};
    SceneObject WantToTeleportObject;

protected:
    void enter(Collider& other) override;
};

class Set_Line_Remains_And_Tail : public LineFieldTrigger {
    TAP_COMPONENT(Set_Line_Remains_And_Tail)
public:
    SceneObject new_remains;
    SceneObject new_tails;

protected:
    void enter(Collider& other) override;
};

class RigidBody_Trigger : public LineTrigger {
    TAP_COMPONENT(RigidBody_Trigger)
public:
    Ref<RigidBody> OBJ;

protected:
    void enter(Collider& other) override;
};

class SetActive : public LineTrigger {
    TAP_COMPONENT(SetActive)
public:
    std::vector<SceneObject> Objects;

protected:
    void enter(Collider& other) override;
};

class StartAni : public LineTrigger {
    TAP_COMPONENT(StartAni)
public:
    std::vector<Ref<AnimationPlayer>> Obj;

    /// Holds every player still until the line arrives.
    void onBegin() override;

protected:
    void enter(Collider& other) override;
};

/// The line's player is the level's music and so its clock: the line runs by the music
/// and stops with it.
class StopSound : public LineFieldTrigger {
    TAP_COMPONENT(StopSound)
protected:
    void enter(Collider& other) override;
};

}  // namespace tap::game
