#pragma once
// RigidBody: makes the collider on the same object move under gravity and contacts.
// Code may still set the object's position or rotation at any time (the line does so
// every frame): the body is moved there before the next step and keeps its velocity.
//
// The fields are read at every physics step. A body with no enabled BoxCollider on
// its own object moves under gravity but touches nothing.

#include "engine/math/Vec.h"
#include "engine/reflect/ComponentType.h"
#include "engine/scene/Component.h"

namespace tap {

class Physics;
struct PhysicsEntry;

class RigidBody : public Component {
    TAP_COMPONENT(RigidBody)
public:
    float mass = 1;
    bool useGravity = true;
    /// Held in place: moved only by code, pushes dynamic bodies, feels nothing.
    bool isKinematic = false;
    /// Rotation about each world axis is frozen (the line must not tip over).
    bool freezeRotationX = false;
    bool freezeRotationY = false;
    bool freezeRotationZ = false;

    /// A kinematic body's velocity is what code gave it (setVelocity, addVelocityChange),
    /// for the code that moves it to read (the line's own fall does).
    Vec3 velocity() const;
    void setVelocity(Vec3 v);
    /// An instant change of velocity, whatever the mass (a jump).
    void addVelocityChange(Vec3 dv);
    Vec3 angularVelocity() const;
    /// Freezes (or frees) rotation about all three axes.
    void setFreezeRotation(bool frozen);

    RigidBody();

protected:
    void attached() override;
    void detached() override;
    void activationChanged(bool now) override;
    void transformChanged() override;

private:
    friend class Physics;
    Physics* physics_ = nullptr;
    PhysicsEntry* entry_ = nullptr;  // the entry of the collider that carries this body
    Vec3 velocity_{};                // kept while no simulated body exists
    bool live_ = false;              // enabled on an active object, not being destroyed
};

}  // namespace tap
