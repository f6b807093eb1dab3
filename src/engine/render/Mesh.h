#pragma once
// Mesh: triangles to draw. The built-in primitives are generated in code: a unit
// cube, sphere, cylinder (height 2, as common engines have it), plane (10 x 10 on
// the ground), quad (1 x 1 facing -z), a diamond (an octahedron-like gem, 1 high)
// and a crown (a ring of five points on a band).
// Scene entry: {"id": "box", "type": "Mesh", "primitive": "cube"}.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/Vec.h"
#include "engine/reflect/Type.h"

namespace tap {

enum class Primitive { None, Cube, Sphere, Cylinder, Plane, Quad, Diamond, Crown };

/// "cube", "sphere", ...; empty for None.
std::string_view primitiveName(Primitive p);
/// false when `name` names no primitive.
bool primitiveFromName(std::string_view name, Primitive& out);

struct MeshVertex {
    Vec3 position;
    Vec3 normal;
    Vec2 uv;
};

class Mesh : public Asset {
public:
    Primitive primitive = Primitive::None;
    std::vector<MeshVertex> vertices;
    std::vector<uint32_t> indices;  // three a triangle, counter-clockwise seen from outside

    /// A new mesh holding the generated primitive.
    static std::shared_ptr<Mesh> make(Primitive p);
    /// The one shared instance of a primitive (do not change its vertices).
    static std::shared_ptr<Mesh> builtIn(Primitive p);

    size_t triangleCount() const { return indices.size() / 3; }
    /// Smallest box holding every vertex.
    void bounds(Vec3& min, Vec3& max) const;
};

}  // namespace tap

TAP_ASSET(tap::Mesh, "Mesh")
