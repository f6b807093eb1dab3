/*
 * Builds the triangles of the built-in shapes, and stores a mesh in a scene as no more than its
 * shape's name. Mesh::make wraps a new mesh in a Builder and hands it to one shape function, which
 * appends vertices and indices. Flat faces go through facet(), which settles the winding from a
 * point behind the face, so corners may be given in either turning direction. The sphere and the
 * cylinder's side share smooth normals between triangles and check their winding themselves.
 * Mesh::builtIn keeps one shared mesh for each shape, while the scene reader makes a fresh one
 * each time.
 */
#include "engine/render/Mesh.h"

#include <array>
#include <cmath>
#include <mutex>

#include "engine/assets/AssetKinds.h"

namespace tap {

namespace {

constexpr float kPi = 3.14159265358979f;

struct Builder {
    Mesh& m;
    uint32_t vertex(Vec3 p, Vec3 n, Vec2 uv) {
        m.vertices.push_back({p, n, uv});
        return static_cast<uint32_t>(m.vertices.size() - 1);
    }
    void triangle(uint32_t a, uint32_t b, uint32_t c) { m.indices.insert(m.indices.end(), {a, b, c}); }
    /// A flat-shaded triangle turned so that its face looks away from `inside`.
    void facet(Vec3 a, Vec3 b, Vec3 c, Vec3 inside) {
        // The cross product follows the corner order, so its sign against the direction from
        // `inside` to the triangle's centre tells whether the order is reversed. Swapping b and c
        // and negating n together keeps winding and normal in agreement. `inside` has to lie off
        // the triangle's plane, or the sign says nothing.
        Vec3 n = cross(b - a, c - a).normalized();
        if (dot(n, (a + b + c) / 3 - inside) < 0) {
            std::swap(b, c);
            n = -n;
        }
        // Each facet gets three vertices of its own, since a shared vertex could hold only one
        // normal and the edge would no longer look sharp.
        uint32_t i = vertex(a, n, {0, 0});
        uint32_t j = vertex(b, n, {1, 0});
        uint32_t k = vertex(c, n, {0.5f, 1});
        triangle(i, j, k);
    }
    /// A quad with corners in order around it, facing `normal`.
    void quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 normal) {
        // A point one normal's length behind the middle serves as `inside` for both halves. Only
        // the side that `normal` points to matters, because facet() computes the real normal from
        // the corners.
        Vec3 center = (a + b + c + d) / 4 - normal;
        facet(a, b, c, center);
        facet(a, c, d, center);
    }
};

void cube(Builder& b) {
    const Vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int axis = 0; axis < 3; ++axis)
        for (float sign : {1.f, -1.f}) {
            Vec3 n = axes[axis] * sign;
            // The other two axes span the face: for axis 1 they are z and x. Half lengths give a
            // cube of side 1 around the origin, with 6 faces of 6 vertices, 36 in all.
            Vec3 u = axes[(axis + 1) % 3] * 0.5f, v = axes[(axis + 2) % 3] * 0.5f;
            Vec3 c = n * 0.5f;
            b.quad(c - u - v, c + u - v, c + u + v, c - u + v, n);
        }
}

void sphere(Builder& b, int rings = 16, int segments = 24) {
    for (int r = 0; r <= rings; ++r) {
        float phi = kPi * static_cast<float>(r) / static_cast<float>(rings);
        // Runs to `segments` inclusive, so the first column is repeated at the end: the same place
        // needs u = 0 on one side of the seam and u = 1 on the other. That makes 17 * 25 = 425
        // vertices by default.
        for (int s = 0; s <= segments; ++s) {
            float theta = 2 * kPi * static_cast<float>(s) / static_cast<float>(segments);
            Vec3 n{std::sin(phi) * std::cos(theta), std::cos(phi), std::sin(phi) * std::sin(theta)};
            b.vertex(n * 0.5f, n, {static_cast<float>(s) / static_cast<float>(segments), 1 - static_cast<float>(r) / static_cast<float>(rings)});
        }
    }
    // A ring holds segments + 1 vertices because of the repeated column, so with 24 segments at(1,
    // 0) is 25.
    auto at = [&](int r, int s) { return static_cast<uint32_t>(r * (segments + 1) + s); };
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            // Outward winding checked against the normal below.
            uint32_t a = at(r, s), bb = at(r + 1, s), c = at(r + 1, s + 1), d = at(r, s + 1);
            for (auto [i, j, k] : {std::array<uint32_t, 3>{a, bb, c}, std::array<uint32_t, 3>{a, c, d}}) {
                Vec3 p = b.m.vertices[i].position, q = b.m.vertices[j].position, w = b.m.vertices[k].position;
                // At the poles a whole ring falls on one point, so one triangle of each cell there
                // has no area and no usable direction. Skipping those leaves 768 - 48 = 720
                // triangles by default.
                if ((q - p).sqrLength() < 1e-12f || (w - p).sqrLength() < 1e-12f || (w - q).sqrLength() < 1e-12f) continue;
                // The sphere is centred on the origin, so the sum of the corners points outwards
                // and can stand in for the face normal.
                if (dot(cross(q - p, w - p), p + q + w) < 0) std::swap(j, k);
                b.triangle(i, j, k);
            }
        }
}

void cylinder(Builder& b, int segments = 24) {
    const float h = 1, r = 0.5f;
    for (int s = 0; s < segments; ++s) {
        float t0 = 2 * kPi * static_cast<float>(s) / static_cast<float>(segments);
        float t1 = 2 * kPi * static_cast<float>(s + 1) / static_cast<float>(segments);
        Vec3 a{r * std::cos(t0), 0, r * std::sin(t0)}, c{r * std::cos(t1), 0, r * std::sin(t1)};
        // Normals point straight out from the axis, and neighbouring segments compute the same
        // ones on their common edge, so the side shades as round although its vertices are not
        // shared.
        Vec3 n0 = a.normalized(), n1 = c.normalized();
        uint32_t i = b.vertex(a + Vec3{0, -h, 0}, n0, {0, 0});
        uint32_t j = b.vertex(c + Vec3{0, -h, 0}, n1, {1, 0});
        uint32_t k = b.vertex(c + Vec3{0, h, 0}, n1, {1, 1});
        uint32_t l = b.vertex(a + Vec3{0, h, 0}, n0, {0, 1});
        Vec3 p = a + Vec3{0, -h, 0}, q = c + Vec3{0, -h, 0}, w = c + Vec3{0, h, 0};
        // Both triangles of the side lie in one plane, so testing the first settles the order for
        // both.
        if (dot(cross(q - p, w - p), n0 + n1) >= 0) {
            b.triangle(i, j, k);
            b.triangle(i, k, l);
        } else {
            b.triangle(i, k, j);
            b.triangle(i, l, k);
        }
        // The centre of the cylinder is behind both caps. On the top one these corners give a
        // normal pointing down at y = 1, so facet() swaps two of them and turns it up.
        b.facet(Vec3{0, h, 0}, a + Vec3{0, h, 0}, c + Vec3{0, h, 0}, {0, 0, 0});
        b.facet(Vec3{0, -h, 0}, a + Vec3{0, -h, 0}, c + Vec3{0, -h, 0}, {0, 0, 0});
    }
}

void diamond(Builder& b, int sides = 8) {
    // A brilliant-like gem: a flat table on top, a short crown, a deep pavilion to a point.
    const float girdle = 0.5f, table = 0.28f, top = 0.5f, girdleY = 0.3f, bottom = -0.5f;
    // Must stay within the gem, since every face is turned away from it.
    const Vec3 inside{0, 0.1f, 0};
    for (int s = 0; s < sides; ++s) {
        float t0 = 2 * kPi * static_cast<float>(s) / static_cast<float>(sides);
        float t1 = 2 * kPi * static_cast<float>(s + 1) / static_cast<float>(sides);
        Vec3 g0{girdle * std::cos(t0), girdleY, girdle * std::sin(t0)}, g1{girdle * std::cos(t1), girdleY, girdle * std::sin(t1)};
        Vec3 k0{table * std::cos(t0), top, table * std::sin(t0)}, k1{table * std::cos(t1), top, table * std::sin(t1)};
        b.facet(Vec3{0, top, 0}, k0, k1, inside);       // table
        // The direction passed here is only roughly outward; facet() finds the slanted normal
        // itself.
        b.quad(g0, g1, k1, k0, ((g0 + g1 + k0 + k1) / 4 - inside).normalized());  // crown
        b.facet(g0, g1, Vec3{0, bottom, 0}, inside);    // pavilion
    }
}

void crown(Builder& b, int points = 5) {
    // A band with points rising from it, seen from both sides.
    const float r = 0.5f, base = -0.25f, band = 0.05f, tip = 0.35f;
    // Segments with a point alternate with plain ones, so 5 points need 10 segments.
    const int segments = points * 2;
    for (int s = 0; s < segments; ++s) {
        float t0 = 2 * kPi * static_cast<float>(s) / static_cast<float>(segments);
        float t1 = 2 * kPi * static_cast<float>(s + 1) / static_cast<float>(segments);
        Vec3 a{r * std::cos(t0), 0, r * std::sin(t0)}, c{r * std::cos(t1), 0, r * std::sin(t1)};
        Vec3 out = ((a + c) * 0.5f).normalized();
        // Each face is added twice with opposite normals, so the thin band is lit and wound
        // correctly from outside and from within.
        for (float side : {1.f, -1.f}) {
            Vec3 n = out * side;
            b.quad(a + Vec3{0, base, 0}, c + Vec3{0, base, 0}, c + Vec3{0, band, 0}, a + Vec3{0, band, 0}, n);
            // Every other segment carries a point at its middle.
            if (s % 2 == 0) {
                float tm = (t0 + t1) / 2;
                // The tip lies on the full radius, slightly outside the straight edge below it, so
                // each point leans outwards a little.
                Vec3 peak{r * std::cos(tm), tip, r * std::sin(tm)};
                Vec3 center = (a + c + peak) / 3 - n;
                b.facet(a + Vec3{0, band, 0}, c + Vec3{0, band, 0}, peak, center);
            }
        }
    }
}

}  // namespace

std::string_view primitiveName(Primitive p) {
    switch (p) {
        case Primitive::None: return "";
        case Primitive::Cube: return "cube";
        case Primitive::Sphere: return "sphere";
        case Primitive::Cylinder: return "cylinder";
        case Primitive::Plane: return "plane";
        case Primitive::Quad: return "quad";
        case Primitive::Diamond: return "diamond";
        case Primitive::Crown: return "crown";
    }
    return "";
}

bool primitiveFromName(std::string_view name, Primitive& out) {
    // Starts at 1, so the value 0 is never matched, and relies on Crown being the highest value: a
    // shape numbered after it would not be found. `out` is written only on success.
    for (int i = 1; i <= static_cast<int>(Primitive::Crown); ++i)
        if (primitiveName(static_cast<Primitive>(i)) == name) {
            out = static_cast<Primitive>(i);
            return true;
        }
    return false;
}

std::shared_ptr<Mesh> Mesh::make(Primitive p) {
    auto m = std::make_shared<Mesh>();
    m->primitive = p;
    Builder b{*m};
    switch (p) {
        case Primitive::None: break;
        case Primitive::Cube: cube(b); break;
        case Primitive::Sphere: sphere(b); break;
        case Primitive::Cylinder: cylinder(b); break;
        case Primitive::Plane: b.quad({-5, 0, -5}, {-5, 0, 5}, {5, 0, 5}, {5, 0, -5}, {0, 1, 0}); break;
        case Primitive::Quad: b.quad({-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}, {0, 0, -1}); break;
        case Primitive::Diamond: diamond(b); break;
        case Primitive::Crown: crown(b); break;
    }
    return m;
}

std::shared_ptr<Mesh> Mesh::builtIn(Primitive p) {
    static std::mutex mutex;
    // Indexed by the enum's value, so a shape numbered 8 or more needs a larger array. The lock
    // covers both the check and the building, so two threads cannot make the same shape twice.
    // Callers share the mesh, and a change to it reaches all of them.
    static std::array<std::shared_ptr<Mesh>, 8> made;
    std::lock_guard lock(mutex);
    auto& slot = made[static_cast<size_t>(p)];
    if (!slot) {
        slot = make(p);
        slot->id = std::string(primitiveName(p));
    }
    return slot;
}

void Mesh::bounds(Vec3& min, Vec3& max) const {
    min = max = {};
    if (vertices.empty()) return;
    // Starting from a real vertex keeps the origin out of the box: vertices at x = 2 and x = 5
    // give 2 to 5, not 0 to 5.
    min = max = vertices[0].position;
    for (auto& v : vertices) {
        min = {std::min(min.x, v.position.x), std::min(min.y, v.position.y), std::min(min.z, v.position.z)};
        max = {std::max(max.x, v.position.x), std::max(max.y, v.position.y), std::max(max.z, v.position.z)};
    }
}

}  // namespace tap

TAP_ASSET_KIND(tap::Mesh, "triangles to draw; \"primitive\": cube, sphere, cylinder, plane, quad, diamond or crown") {
    kind.read = [](tap::AssetReadContext& in) -> std::shared_ptr<tap::Asset> {
        auto it = in.entry().find("primitive");
        if (it == in.entry().end() || !it->is_string()) {
            in.problem("primitive", "expected the name of a built-in mesh: cube, sphere, cylinder, plane, quad, diamond, crown");
            return nullptr;
        }
        tap::Primitive p;
        if (!tap::primitiveFromName(it->get<std::string>(), p)) {
            std::string message = "'";
            message += it->get_ref<const std::string&>();
            message += "' is not a built-in mesh (cube, sphere, cylinder, plane, quad, diamond, crown)";
            in.problem("primitive", std::move(message));
            return nullptr;
        }
        // Unknown keys are reported but do not stop the mesh from loading, unlike a missing or
        // unknown primitive.
        for (auto& [key, v] : in.entry().items())
            if (key != "id" && key != "type" && key != "primitive") in.problem(key, "unknown key '" + key + "' of a Mesh");
        return tap::Mesh::make(p);
    };
    kind.write = [](const tap::Asset& a, tap::AssetWriteContext& out) {
        // The vertices are not written; reading the entry builds them again from the name, so
        // edits to them are not kept in the scene.
        out.entry()["primitive"] = std::string(tap::primitiveName(static_cast<const tap::Mesh&>(a).primitive));
    };
}
