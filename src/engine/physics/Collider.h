#pragma once
// Collider: the base of every physics shape on a scene object. It is what zone and
// contact hooks receive: read object(), object().tag() and isZone() from it.
//
// A collider takes part in the physics world while it is enabled and its object is
// active; switching it off, deactivating the object or destroying it takes it out at
// once. Its layer is its object's layer (kIgnoreRaycastLayer hides it from ray casts).
// Pairs report zone entries and contacts only when at least one side has a RigidBody.

#include "engine/reflect/ComponentType.h"
#include "engine/scene/Component.h"

namespace tap {

class Physics;
struct PhysicsEntry;  // the physics world's record of this collider

class Collider : public Component {
    TAP_COMPONENT(Collider)
public:
    ~Collider() override;

    /// A zone (trigger) reports entries, stays and exits but does not block.
    virtual bool isZone() const = 0;

protected:
    Collider();
    void attached() override;
    void detached() override;
    void activationChanged(bool now) override;
    void transformChanged() override;

    // The service's view of this collider.
    friend class Physics;
    Physics* physics_ = nullptr;
    PhysicsEntry* entry_ = nullptr;
};

}  // namespace tap
