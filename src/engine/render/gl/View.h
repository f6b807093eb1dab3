#pragma once
// A camera's view of the world: its matrices and its frustum, for drawing and culling.
// World axes are x right, y up, z forward (left-handed); the view matrix turns them
// into OpenGL's eye space (looking down -z).

#include <glm/glm.hpp>

#include "engine/math/Rotation.h"
#include "engine/math/Vec.h"

namespace tap {

class Camera;

struct Frustum {
    glm::vec4 planes[6];  // inside where dot(plane.xyz, p) + plane.w >= 0
    static Frustum fromMatrix(const glm::mat4& viewProjection);
    bool intersectsSphere(glm::vec3 c, float r) const {
        for (const auto& p : planes)
            if (p.x * c.x + p.y * c.y + p.z * c.z + p.w < -r) return false;
        return true;
    }
};

struct View {
    glm::mat4 view{1}, projection{1}, viewProjection{1};
    glm::vec3 position{0};
    glm::vec3 forward{0, 0, 1};
    float nearClip = 0.3f, farClip = 1000;
    bool orthographic = false;
    Frustum frustum{};

    /// The view of `camera` (its object's world placement) for a screen of `aspect`.
    static View ofCamera(const Camera& camera, float aspect);
    /// The lens of `camera` at another placement.
    static View ofCameraAt(const Camera& camera, float aspect, Vec3 position, Quat rotation);
    /// A view from an explicit placement (tests, benchmarks, the shadow map).
    static View make(Vec3 position, Quat rotation, const glm::mat4& projection);
    /// Where a world point lands on screen: x, y in 0..1 from the bottom left, and
    /// false when it lies behind the camera.
    bool project(glm::vec3 world, glm::vec2& screen) const;
};

inline glm::vec3 toGlm(Vec3 v) { return {v.x, v.y, v.z}; }
inline glm::vec4 toGlm(Rgba c) { return {c.r, c.g, c.b, c.a}; }
/// The rotation as a 3 x 3 matrix.
glm::mat3 rotationMatrix(Quat q);

}  // namespace tap
