/*
 * Turns a camera or an explicit placement into matrices and culling planes. ofCamera takes the
 * placement from the camera's object and passes it to ofCameraAt, which sanitises the lens values
 * and builds the projection; make then derives the view matrix, the combined matrix and the
 * frustum from it.
 */
#include "engine/render/gl/View.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/Camera.h"
#include "engine/scene/SceneObject.h"

namespace tap {

// Expects a unit quaternion. The columns are the rotated x, y and z axes: a half turn about y (w =
// 0, y = 1) gives a third column of (0, 0, -1).
glm::mat3 rotationMatrix(Quat q) {
    float w = q.w, x = q.x, y = q.y, z = q.z;
    float xx = x * x, yy = y * y, zz = z * z, xy = x * y, xz = x * z, yz = y * z, wx = w * x, wy = w * y, wz = w * z;
    return glm::mat3(glm::vec3(1 - 2 * (yy + zz), 2 * (xy + wz), 2 * (xz - wy)),
                     glm::vec3(2 * (xy - wz), 1 - 2 * (xx + zz), 2 * (yz + wx)),
                     glm::vec3(2 * (xz + wy), 2 * (yz - wx), 1 - 2 * (xx + yy)));
}

Frustum Frustum::fromMatrix(const glm::mat4& m) {
    // Gribb and Hartmann: the planes are sums and differences of the matrix's rows.
    glm::vec4 r0{m[0][0], m[1][0], m[2][0], m[3][0]};
    // glm indexes by column first, so a row is gathered across the four columns.
    glm::vec4 r1{m[0][1], m[1][1], m[2][1], m[3][1]};
    glm::vec4 r2{m[0][2], m[1][2], m[2][2], m[3][2]};
    glm::vec4 r3{m[0][3], m[1][3], m[2][3], m[3][3]};
    Frustum f;
    // r3 + r0 >= 0 is the clip test x >= -w, the left side; the others follow the same pattern for
    // right, bottom, top, near and far.
    f.planes[0] = r3 + r0;
    f.planes[1] = r3 - r0;
    f.planes[2] = r3 + r1;
    f.planes[3] = r3 - r1;
    f.planes[4] = r3 + r2;
    f.planes[5] = r3 - r2;
    for (auto& p : f.planes) {
        // Unit normals make the plane equation a distance in world units, which intersectsSphere
        // compares with a radius.
        float len = glm::length(glm::vec3(p));
        if (len > 0) p /= len;
    }
    return f;
}

View View::make(Vec3 position, Quat rotation, const glm::mat4& projection) {
    View v;
    glm::mat3 r = rotationMatrix(rotation);
    glm::mat4 world(1);
    world[0] = glm::vec4(r[0], 0);
    world[1] = glm::vec4(r[1], 0);
    world[2] = glm::vec4(r[2], 0);
    world[3] = glm::vec4(toGlm(position), 1);
    // Eye space looks down -z: flip the camera's forward axis.
    v.view = glm::scale(glm::mat4(1), glm::vec3(1, 1, -1)) * glm::inverse(world);
    v.projection = projection;
    v.viewProjection = projection * v.view;
    v.position = toGlm(position);
    v.forward = r[2];
    v.frustum = Frustum::fromMatrix(v.viewProjection);
    return v;
}

View View::ofCamera(const Camera& camera, float aspect) {
    SceneObject o = camera.object();
    return ofCameraAt(camera, aspect, o.position(), o.rotation());
}

View View::ofCameraAt(const Camera& camera, float aspect, Vec3 position, Quat rotation) {
    float nearClip = std::max(camera.nearClip, 1e-3f);
    // The far plane stays beyond the near one so the projection never divides by zero: near 0.3
    // with far 0.1 gives far 0.3003.
    float farClip = std::max(camera.farClip, nearClip * 1.001f);
    aspect = aspect > 0 ? aspect : 1;
    glm::mat4 proj;
    if (camera.orthographic()) {
        float h = camera.orthographicSize;
        proj = glm::ortho(-h * aspect, h * aspect, -h, h, nearClip, farClip);
    } else {
        float fov = std::clamp(camera.fieldOfView, 1.f, 179.f);
        proj = glm::perspective(glm::radians(fov), aspect, nearClip, farClip);
    }
    View v = make(position, rotation, proj);
    // make knows only the finished matrix, so the lens fields are filled in afterwards.
    v.nearClip = nearClip;
    v.farClip = farClip;
    v.orthographic = camera.orthographic();
    return v;
}

bool View::project(glm::vec3 world, glm::vec2& screen) const {
    glm::vec4 clip = viewProjection * glm::vec4(world, 1);
    // Under perspective, w is the depth in front of the eye; returning here avoids the divide and
    // leaves screen untouched.
    if (clip.w <= 1e-6f) return false;
    glm::vec3 ndc = glm::vec3(clip) / clip.w;
    screen = {ndc.x * 0.5f + 0.5f, ndc.y * 0.5f + 0.5f};
    return true;
}

}  // namespace tap
