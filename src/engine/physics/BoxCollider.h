#pragma once
// BoxCollider: a box in the object's own axes. Its extent in the world is `size`
// times the object's world scale, centred on `center` (also in the object's axes and
// scale). The fields can change at any time; the change takes effect at the next
// physics step (setSize() and friends make it count at once, also far from any
// moving body; a plain field write is picked up at the next step near moving bodies
// and within about a second elsewhere).
//
// A size or position that is zero, negative or not a number on any axis is reported
// in the log with the object's path; the collider stays out of physics until fixed.

#include "engine/math/Vec.h"
#include "engine/physics/Collider.h"

namespace tap {

class BoxCollider : public Collider {
    TAP_COMPONENT(BoxCollider)
public:
    Vec3 size{1, 1, 1};
    Vec3 center{0, 0, 0};
    /// A zone: reports entries but does not block.
    bool isTrigger = false;

    bool isZone() const override { return isTrigger; }

    void setSize(Vec3 s);
    void setCenter(Vec3 c);
    void setTrigger(bool zone);
};

}  // namespace tap
