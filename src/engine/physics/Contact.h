#pragma once
// What a contact hook receives, seen from the object that hears it.

#include <string>

#include "engine/math/Vec.h"
#include "engine/scene/SceneObject.h"

namespace tap {

class Collider;

struct Contact {
    /// The other collider; null when it was destroyed before the hook ran.
    Collider* other = nullptr;
    SceneObject otherObject;
    std::string otherTag;
    /// A world point of the touching area, and the normal pointing from the other
    /// collider toward this object (a box landing on the ground hears (0, 1, 0)).
    Vec3 point;
    Vec3 normal;
};

}  // namespace tap
