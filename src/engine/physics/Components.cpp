// The physics components: they keep the physics service in step with the scene.

#include "engine/physics/PhysicsWorld.h"
#include "engine/world/World.h"

namespace tap {

// ------------------------------------------------------------------ Collider

Collider::Collider() { watchTransform(); }

Collider::~Collider() = default;

void Collider::attached() {
    // A scene with colliders always has the physics service.
    physics_ = &world().service<Physics>();
}

void Collider::detached() {
    if (physics_ && entry_) physics_->impl_->removeCollider(*this);
}

void Collider::activationChanged(bool now) {
    if (!physics_) return;
    if (now) {
        if (auto* box = dynamic_cast<BoxCollider*>(this)) physics_->impl_->addCollider(*box);
    } else {
        physics_->impl_->removeCollider(*this);
    }
}

void Collider::transformChanged() {
    if (entry_ && physics_->impl_->writing != entry_) physics_->impl_->colliderMoved(*entry_);
}

// ------------------------------------------------------------------ BoxCollider

void BoxCollider::setSize(Vec3 s) {
    size = s;
    if (entry_) physics_->impl_->shapeChanged(*entry_);
}

void BoxCollider::setCenter(Vec3 c) {
    center = c;
    if (entry_) physics_->impl_->shapeChanged(*entry_);
}

void BoxCollider::setTrigger(bool zone) {
    isTrigger = zone;
    if (entry_) physics_->impl_->shapeChanged(*entry_);
}

// ------------------------------------------------------------------ RigidBody

RigidBody::RigidBody() { watchTransform(); }

void RigidBody::attached() { physics_ = &world().service<Physics>(); }

void RigidBody::detached() {
    live_ = false;
    if (physics_ && entry_) physics_->impl_->bodyChanged(object());
    entry_ = nullptr;
}

void RigidBody::activationChanged(bool now) {
    live_ = now;
    if (physics_) physics_->impl_->bodyChanged(object());
}

void RigidBody::transformChanged() {
    // A body without a collider is moved here; one with a collider through it.
    if (entry_ && entry_->role == EntryRole::Orphan && physics_->impl_->writing != entry_)
        physics_->impl_->colliderMoved(*entry_);
}

Vec3 RigidBody::velocity() const { return physics_ ? physics_->impl_->velocity(*this) : velocity_; }

void RigidBody::setVelocity(Vec3 v) {
    if (physics_) physics_->impl_->setVelocity(*this, v);
    else velocity_ = v;
}

void RigidBody::addVelocityChange(Vec3 dv) { setVelocity(velocity() + dv); }

Vec3 RigidBody::angularVelocity() const { return physics_ ? physics_->impl_->angularVelocity(*this) : Vec3{}; }

void RigidBody::setFreezeRotation(bool frozen) { freezeRotationX = freezeRotationY = freezeRotationZ = frozen; }

}  // namespace tap

TAP_REGISTER(tap::Collider, tap::Component) {}

TAP_REGISTER(tap::BoxCollider, tap::Collider) {
    t.menu("Tapline/Physics/BoxCollider");
    t.help("A box that blocks rigid bodies, or a zone that reports what enters it.");
    t.field(&BoxCollider::size, "size").help("extent in the object's own axes, times its world scale");
    t.field(&BoxCollider::center, "center").help("centre in the object's own axes and scale");
    t.field(&BoxCollider::isTrigger, "isTrigger").help("a zone: reports entries, stays and exits, does not block");
}

TAP_REGISTER(tap::RigidBody, tap::Component) {
    t.menu("Tapline/Physics/RigidBody");
    t.help("Moves the object's collider under gravity and contacts.");
    t.field(&RigidBody::mass, "mass");
    t.field(&RigidBody::useGravity, "useGravity");
    t.field(&RigidBody::isKinematic, "isKinematic").help("held in place, moved only by code");
    t.field(&RigidBody::freezeRotationX, "freezeRotationX");
    t.field(&RigidBody::freezeRotationY, "freezeRotationY");
    t.field(&RigidBody::freezeRotationZ, "freezeRotationZ");
}
