/*
 * Passes the public physics calls on to Impl, which holds the simulation, so Bullet stays out of
 * the public header. The diagnostics and the scene reset work on Impl's state right here.
 */
#include "engine/physics/Physics.h"

#include "engine/physics/PhysicsWorld.h"

namespace tap {

Physics::Physics(World& world) : impl_(std::make_unique<Impl>(world)) {}
// Defaulted here because unique_ptr needs the complete Impl to delete it.
Physics::~Physics() = default;

Vec3 Physics::gravity() const { return impl_->gravity; }
// A vector that is not finite is logged and the old gravity kept.
void Physics::setGravity(Vec3 g) { impl_->setGravity(g); }

// Syncs moved colliders first, so the ray sees changes made since the last step.
bool Physics::raycast(Vec3 origin, Vec3 direction, float length, RaycastHit* hit) {
    return impl_->raycast(origin, direction, length, hit);
}

std::optional<Physics::ZoneCrossing> Physics::nextZoneCrossing(Collider& mover, Vec3 offset) {
    return impl_->nextCrossing(mover, offset);
}

std::optional<Physics::ZoneCrossing> Physics::nextZoneCrossing(Collider& mover, Vec3 offset, std::string_view solidTag,
                                                               std::optional<SolidContact>& contact) {
    return impl_->nextCrossing(mover, offset, solidTag, &contact);
}

void Physics::cross(Collider& mover, const ZoneCrossing& crossing) { impl_->cross(mover, crossing); }

std::optional<double> Physics::nextLanding(Collider& mover, Vec3 offset) { return impl_->nextLanding(mover, offset); }

std::optional<double> Physics::supportEnds(Collider& mover, Vec3 offset, float below) {
    return impl_->supportEnds(mover, offset, below);
}

std::optional<Physics::SolidContact> Physics::nextContact(Collider& mover, Vec3 offset, std::string_view tag) {
    return impl_->nextContact(mover, offset, tag);
}

Physics::Stats Physics::stats() const {
    Stats s;
    for (auto& e : impl_->all)
        if (e->box && e->valid) ++s.colliders;
    // A static collider inside the simulation is in exactly one of these lists. With 3 residents,
    // 1 big and 2 bodies, one of them an orphan without a box, the total is 5.
    s.simulated = impl_->residents.size() + impl_->bigs.size();
    for (PhysicsEntry* b : impl_->bodies)
        if (b->box && b->inWorld) ++s.simulated;
    s.bodies = impl_->bodies.size();
    s.steps = impl_->steps;
    return s;
}

std::vector<SceneObject> Physics::simulatedObjects() const {
    std::vector<SceneObject> out;
    // Goes by collider, so an object with two simulated colliders is listed twice.
    for (auto& e : impl_->all)
        if (e->box && e->inWorld) out.push_back(e->object);
    return out;
}

void Physics::physicsPhase(float dt) { impl_->step(dt); }

void Physics::sceneUnloading(Scene&) {
    // Pairs dropped here get no exit or end hooks.
    impl_->pairs.clear();
    impl_->gravity = kDefaultGravity;  // a level that changed it does not pass it on
}

}  // namespace tap
