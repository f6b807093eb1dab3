#pragma once
// BoxCollider: a box in the object's own axes. Its extent in the world is `size`
// times the object's world scale, centred on `center` (also in the object's axes and
// scale). The three are properties: they can change at any time, from code, a scene
// file or an editor command, and the change takes effect at the next physics step.
// Nothing compares them between steps.
//
// A size or position that is zero, negative or not a number on any axis is reported
// in the log with the object's path; the collider stays out of physics until fixed.
// A scene file's size is at most kMaxSize on each axis (100 km); a body bigger than
// that (by scale) still costs no more than the colliders near it.

#include "engine/math/Vec.h"
#include "engine/physics/Collider.h"

namespace tap {

class BoxCollider : public Collider {
    TAP_COMPONENT(BoxCollider)
public:
    static constexpr float kMaxSize = 100000;

    Vec3 size() const { return size_; }
    void setSize(Vec3 s);
    Vec3 center() const { return center_; }
    void setCenter(Vec3 c);
    /// A zone (the scene's `isTrigger`): reports entries but does not block.
    bool isTrigger() const { return isTrigger_; }
    void setTrigger(bool zone);

    bool isZone() const override { return isTrigger_; }

private:
    void changed();
    Vec3 size_{1, 1, 1};
    Vec3 center_{0, 0, 0};
    bool isTrigger_ = false;
};

}  // namespace tap
