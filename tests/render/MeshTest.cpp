// The built-in meshes are real, closed where they should be and face outwards.
#include <gtest/gtest.h>

#include "engine/render/Mesh.h"

namespace tap::test {
namespace {

// Builds each shape, compares its bounds with the table, then walks the index list three at a time
// to check range, area, stored normal and direction of every triangle. The trace names the shape
// in a failure message.
TEST(Mesh, EveryPrimitiveHasValidTrianglesFacingOutwards) {
    struct Case {
        Primitive p;
        Vec3 min, max;
        bool closed;
    };
    // The bounds serve twice: as the expected extent and, through their midpoint, as the reference
    // for the facing check. The closed flag decides whether that second check applies.
    const Case cases[] = {
        {Primitive::Cube, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, true},
        {Primitive::Sphere, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, true},
        {Primitive::Cylinder, {-0.5f, -1, -0.5f}, {0.5f, 1, 0.5f}, true},
        {Primitive::Plane, {-5, 0, -5}, {5, 0, 5}, false},
        {Primitive::Quad, {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, false},
        {Primitive::Diamond, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, true},
        {Primitive::Crown, {-0.5f, -0.25f, -0.48f}, {0.5f, 0.35f, 0.5f}, false},  // ten segments: no vertex at z = -0.5
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(primitiveName(c.p)));
        auto m = Mesh::make(c.p);
        ASSERT_GT(m->triangleCount(), 0u);
        ASSERT_EQ(m->indices.size() % 3, 0u);
        Vec3 lo, hi;
        m->bounds(lo, hi);
        EXPECT_TRUE((lo - c.min).length() < 0.02f && (hi - c.max).length() < 0.02f) << lo << " " << hi;
        Vec3 center = (c.min + c.max) * 0.5f;
        for (size_t t = 0; t < m->indices.size(); t += 3) {
            // Must come before the vertex lookups below, which use these indices unchecked.
            for (int k = 0; k < 3; ++k) ASSERT_LT(m->indices[t + k], m->vertices.size());
            Vec3 a = m->vertices[m->indices[t]].position, b = m->vertices[m->indices[t + 1]].position,
                 d = m->vertices[m->indices[t + 2]].position;
            // The cross product of two edges points along the face normal given by the winding,
            // and its length is twice the area, so zero means a collapsed triangle.
            Vec3 n = cross(b - a, d - a);
            ASSERT_GT(n.sqrLength(), 0) << "degenerate triangle " << t / 3;
            // The stored normal agrees with the winding.
            EXPECT_GT(dot(n, m->vertices[m->indices[t]].normal), 0) << "triangle " << t / 3;
            // On a closed shape the normal must point away from the middle: a cube face at x = 0.5
            // has its centroids 0.5 along +x, so an outward normal gives a positive product. A
            // flat plane holds its own centre, so the product would be 0 and prove nothing.
            if (c.closed) {
                EXPECT_GE(dot(n, (a + b + d) / 3 - center), -1e-6f) << "triangle " << t / 3 << " faces inwards";
            }
        }
    }
    // Compares the pointers, not the contents: repeated calls must return the same mesh object.
    EXPECT_EQ(Mesh::builtIn(Primitive::Cube), Mesh::builtIn(Primitive::Cube));
    Primitive p;
    EXPECT_TRUE(primitiveFromName("diamond", p));
    EXPECT_EQ(p, Primitive::Diamond);
    EXPECT_FALSE(primitiveFromName("cone", p));
}

}  // namespace
}  // namespace tap::test
