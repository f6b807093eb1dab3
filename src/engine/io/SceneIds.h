#pragma once
// The ids a scene file gave its objects and components, kept with the scene so that
// writing it back keeps them (and diffs stay small).

#include <cstdint>
#include <string>
#include <unordered_map>

#include "engine/math/Vec.h"
#include "engine/scene/Handle.h"

namespace tap {

struct SceneIds {
    static uint64_t key(Handle h) { return (uint64_t(h.slot) << 32) | h.gen; }
    std::unordered_map<uint64_t, std::string> objects, components;
    /// The Euler angles as the file wrote them: written back while the rotation is
    /// still the one they give, so that angles do not drift by a float step per save.
    std::unordered_map<uint64_t, Vec3> eulers;
};

}  // namespace tap
