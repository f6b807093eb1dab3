#pragma once
// Physics: the world's rigid body simulation (on Bullet; nothing of it shows here).
// world.service<Physics>() makes it; every collider joins it on its own, so a scene
// with colliders always has one.
//
// Each fixed step (World::kFixedStep): objects that code or tweens moved are moved in
// the simulation, the simulation steps, dynamic bodies write their pose back to their
// objects, then zone and contact hooks run. Hooks reach every Behaviour of the object
// (enabled or not) while the object is active, in this order within a step: zone
// exits, contact ends, zone entries, contact begins, zone stays. A hook may destroy
// objects or switch colliders off; pairs with a collider that left are dropped
// without further hooks.
//
// Static colliders (no RigidBody) that did not move cost nothing per step, and those
// far from every rigid body are kept out of the simulation until one comes near.
//
// A body that code moves along a path (the line) can have its zones found on the way,
// nextZoneCrossing(): the instant its box enters or leaves a static zone, at any frame
// or step length. From the first sweep on, that body's pairs with static zones are
// decided by the two boxes alone (inside when less than 1 mm apart, outside again past
// 1 cm), in the steps as in the sweeps, so the two never disagree; its other pairs stay
// the simulation's. Its landings, the end of what it stands on and the contacts it
// begins with static solids (nextLanding, supportEnds, nextContact) are found on the way
// too; the contacts by the measures the steps begin them with, so that a sweep finds a
// contact where the next step would find it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/math/Vec.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Contact.h"
#include "engine/physics/RigidBody.h"
#include "engine/scene/SceneObject.h"
#include "engine/world/Service.h"

namespace tap {

struct RaycastHit {
    Collider* collider = nullptr;
    SceneObject object;
    Vec3 point;
    Vec3 normal;
    float distance = 0;
};

class Physics : public WorldService {
public:
    static constexpr PhasePlace kPhases[] = {{Phase::Physics, 100}};
    explicit Physics(World& world);
    ~Physics() override;

    /// The gravity of the scene: every scene starts with the default, whatever the one
    /// before it set (a level played again after a death starts as it did the first time).
    static constexpr Vec3 kDefaultGravity{0, -9.81f, 0};
    Vec3 gravity() const;
    void setGravity(Vec3 g);

    /// The closest collider hit along `direction` within `length` from `origin`.
    /// Zones, colliders on kIgnoreRaycastLayer and colliders that contain the origin
    /// are not seen. Fills `hit` (when given) and returns whether anything was hit.
    bool raycast(Vec3 origin, Vec3 direction, float length, RaycastHit* hit = nullptr);

    /// A static zone that a moving collider meets on its way.
    struct ZoneCrossing {
        Ref<Collider> zone;
        /// The fraction of the way at which it happens, in [0, 1).
        double at = 0;
        /// An entry (false: an exit).
        bool enters = true;
    };
    /// The first entry into or exit from a static zone of `mover` (a collider that carries
    /// a rigid body) as its object moves straight by `offset` from where it stands now;
    /// none when its way meets no zone's edge (or it carries no body).
    std::optional<ZoneCrossing> nextZoneCrossing(Collider& mover, Vec3 offset);
    /// Delivers a crossing's hooks now, to both sides, as a step would, and keeps the pair.
    void cross(Collider& mover, const ZoneCrossing& crossing);
    /// Where `mover`'s box, moving straight by `offset`, comes down onto a static solid
    /// (across the solid's upper side): the fraction of the way, in [0, 1); none if it
    /// meets none so.
    std::optional<double> nextLanding(Collider& mover, Vec3 offset);
    /// Where `mover`'s box, lowered by `below` and moving straight by `offset`, stops
    /// overlapping every static solid: the fraction of the way (0: it stands on none
    /// now); none while it stays on something the whole way.
    std::optional<double> supportEnds(Collider& mover, Vec3 offset, float below);

    /// A static solid that a moving collider comes to touch on its way.
    struct SolidContact {
        Ref<Collider> solid;
        /// The fraction of the way at which it happens, in [0, 1).
        double at = 0;
    };
    /// Where `mover`'s box, moving straight by `offset`, begins a contact with a static
    /// solid whose object is tagged `tag`, as a step would begin it: touching across a
    /// patch with an area, or overlapping deeper than 5 mm. The earliest
    /// such solid (0 when it touches one now); none if it meets none. A solid whose contact
    /// with `mover` a step has begun already is not met again until that contact ends.
    std::optional<SolidContact> nextContact(Collider& mover, Vec3 offset, std::string_view tag);
    /// nextZoneCrossing and nextContact(mover, offset, solidTag) in one look-up: the
    /// crossing is returned, the contact left in `contact`.
    std::optional<ZoneCrossing> nextZoneCrossing(Collider& mover, Vec3 offset, std::string_view solidTag,
                                                 std::optional<SolidContact>& contact);

    struct Stats {
        size_t colliders = 0;     // taking part (enabled, active, valid)
        size_t simulated = 0;     // of these, inside the simulation now
        size_t bodies = 0;        // rigid bodies
        uint64_t steps = 0;
    };
    Stats stats() const;
    /// Objects whose colliders are inside the simulation now (diagnostics, benchmarks).
    std::vector<SceneObject> simulatedObjects() const;

    void physicsPhase(float dt) override;
    void sceneUnloading(Scene& scene) override;

    struct Impl;

private:
    friend class Collider;
    friend class BoxCollider;
    friend class RigidBody;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tap
