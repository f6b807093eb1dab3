// The physics components: they keep the physics service in step with the scene.

#include "engine/physics/PhysicsWorld.h"
#include "engine/world/World.h"

namespace tap {

// ------------------------------------------------------------------ Collider

// A collider keeps its place in a spin of its object: a pickup's zone stays as it was
// placed while its picture turns, so the instant the line enters it is the same at any
// frame rate.
Collider::Collider() { watchTransform(false); }

Collider::~Collider() = default;

// Only finds the service. The entry is made by addCollider(), once activationChanged(true) comes.
void Collider::attached() {
    // A scene with colliders always has the physics service.
    physics_ = &world().service<Physics>();
}

// When the service goes first, its destructor nulls entry_, so this test keeps the old physics_
// pointer from being followed.
void Collider::detached() {
    if (physics_ && entry_) physics_->impl_->removeCollider(*this);
}

// Does nothing until attached() has set physics_. Repeated calls do no harm, since addCollider()
// and removeCollider() return early when there is nothing to change.
void Collider::activationChanged(bool now) {
    if (!physics_) return;
    if (now) {
        if (auto* box = dynamic_cast<BoxCollider*>(this)) physics_->impl_->addCollider(*box);
    } else {
        physics_->impl_->removeCollider(*this);
    }
}

// While writeBack() moves an object it sets `writing` to that entry. Without the test each
// simulated move would mark its own entry dirty and be read back in the next step.
void Collider::transformChanged() {
    if (entry_ && physics_->impl_->writing != entry_) physics_->impl_->colliderMoved(*entry_);
}

// ------------------------------------------------------------------ BoxCollider

// A collider that is not in the physics world yet (not attached, inactive, disabled)
// is read afresh when it joins.
void BoxCollider::changed() {
    // Only marks the entry dirty, so several changes between steps cost one sync. A ray cast syncs
    // too and sees the change before the step.
    if (entry_) physics_->impl_->shapeChanged(*entry_);
}

// Any value is stored as given; computeBox() judges it later, together with the scale. Size 2 at
// scale -3 makes a box 6 wide, as the scale's sign is dropped.
void BoxCollider::setSize(Vec3 s) {
    size_ = s;
    changed();
}

void BoxCollider::setCenter(Vec3 c) {
    center_ = c;
    changed();
}

// If the flag flips while a pair touches, collectPairs() ends the old kind and begins the new:
// ContactEnd, then ZoneEnter.
void BoxCollider::setTrigger(bool zone) {
    isTrigger_ = zone;
    changed();
}

// ------------------------------------------------------------------ RigidBody

RigidBody::RigidBody() { watchTransform(); }

// Counted per object, live or not, so that addCollider() knows whether a new collider may have to
// carry a body.
void RigidBody::attached() {
    physics_ = &world().service<Physics>();
    physics_->impl_->rigidBodyAttached(object(), +1);
}

// The order matters: live_ goes false first so that refreshObject() passes this body over, and
// entry_ is cleared last because the velocity is saved only while it still points to the entry.
void RigidBody::detached() {
    live_ = false;
    if (physics_) physics_->impl_->rigidBodyAttached(object(), -1);
    if (physics_ && entry_) physics_->impl_->bodyChanged(object());
    entry_ = nullptr;
}

// live_ must be set before the call, as refreshObject() picks the first live body.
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

// A velocity set before attaching waits in velocity_ until buildObject() hands it to the Bullet
// body.
void RigidBody::setVelocity(Vec3 v) {
    if (physics_) physics_->impl_->setVelocity(*this, v);
    else velocity_ = v;
}

// Mass plays no part: (1, 0, 0) plus a change of (0, 5, 0) gives (1, 5, 0).
void RigidBody::addVelocityChange(Vec3 dv) { setVelocity(velocity() + dv); }

Vec3 RigidBody::angularVelocity() const { return physics_ ? physics_->impl_->angularVelocity(*this) : Vec3{}; }

// Overwrites any choice made per axis; the next step's applyBodyFields() passes it to Bullet.
void RigidBody::setFreezeRotation(bool frozen) { freezeRotationX = freezeRotationY = freezeRotationZ = frozen; }

}  // namespace tap

TAP_REGISTER(tap::Collider, tap::Component) {}

TAP_REGISTER(tap::BoxCollider, tap::Collider) {
    t.menu("Tapline/Physics/BoxCollider");
    t.help("A box that blocks rigid bodies, or a zone that reports what enters it.");
    // Registered with its setter, so that a write through the property marks the entry; a bare
    // field would change unnoticed.
    t.property("size", &BoxCollider::size, &BoxCollider::setSize)
        .help("extent in the object's own axes, times its world scale")
        .range(0, BoxCollider::kMaxSize);
    t.property("center", &BoxCollider::center, &BoxCollider::setCenter).help("centre in the object's own axes and scale");
    t.property("isTrigger", &BoxCollider::isTrigger, &BoxCollider::setTrigger)
        .help("a zone: reports entries, stays and exits, does not block");
}

TAP_REGISTER(tap::RigidBody, tap::Component) {
    t.menu("Tapline/Physics/RigidBody");
    t.help("Moves the object's collider under gravity and contacts.");
    // These can be bare fields because each step compares them with the values last sent to
    // Bullet.
    TAP_FIELD(mass);
    TAP_FIELD(useGravity);
    TAP_FIELD(isKinematic).help("held in place, moved only by code");
    TAP_FIELD(freezeRotationX);
    TAP_FIELD(freezeRotationY);
    TAP_FIELD(freezeRotationZ);
}
