#include <algorithm>
#include <cmath>

#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/quaternion.hpp>

#include "engine/math/Random.h"
#include "engine/math/Rotation.h"
#include "engine/math/Smooth.h"
#include "engine/math/Vec.h"

namespace tap {

namespace {
constexpr float kDeg = 3.14159265358979323846f / 180.f;
glm::quat toGlm(Quat q) { return glm::quat(q.w, q.x, q.y, q.z); }
Quat fromGlm(glm::quat q) { return {q.w, q.x, q.y, q.z}; }
}  // namespace

std::ostream& operator<<(std::ostream& os, Vec2 v) { return os << "(" << v.x << ", " << v.y << ")"; }
std::ostream& operator<<(std::ostream& os, Vec3 v) {
    return os << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}
std::ostream& operator<<(std::ostream& os, Rgba c) {
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

Quat Quat::fromEuler(Vec3 d) {
    // qy * qx * qz written out (tweens call this for every turning object every frame).
    const float hx = d.x * kDeg * 0.5f, hy = d.y * kDeg * 0.5f, hz = d.z * kDeg * 0.5f;
    // Most turns are about one axis: an angle of 0 needs no sine.
    const float cx = hx == 0 ? 1.f : std::cos(hx), sx = hx == 0 ? 0.f : std::sin(hx);
    const float cy = hy == 0 ? 1.f : std::cos(hy), sy = hy == 0 ? 0.f : std::sin(hy);
    const float cz = hz == 0 ? 1.f : std::cos(hz), sz = hz == 0 ? 0.f : std::sin(hz);
    return {cx * cy * cz + sx * sy * sz, sx * cy * cz + cx * sy * sz, cx * sy * cz - sx * cy * sz,
            cx * cy * sz - sx * sy * cz};
}

Quat Quat::angleAxis(float degrees, Vec3 axis) {
    Vec3 n = axis.normalized();
    float h = degrees * kDeg * 0.5f;
    float s = std::sin(h);
    return {std::cos(h), n.x * s, n.y * s, n.z * s};
}

Quat Quat::lookRotation(Vec3 dir, Vec3 up) {
    Vec3 f = dir.normalized();
    if (f.sqrLength() < 1e-12f) return identity();
    Vec3 r = cross(up, f);
    if (r.sqrLength() < 1e-12f) r = cross(Vec3{0, 0, 1}, f);
    if (r.sqrLength() < 1e-12f) r = Vec3{1, 0, 0};
    r = r.normalized();
    Vec3 u = cross(f, r);
    glm::mat3 m(glm::vec3(r.x, r.y, r.z), glm::vec3(u.x, u.y, u.z), glm::vec3(f.x, f.y, f.z));
    return fromGlm(glm::normalize(glm::quat_cast(m)));
}

Vec3 Quat::toEuler() const {
    glm::mat3 m = glm::mat3_cast(glm::normalize(toGlm(*this)));
    // glm is column-major: m[col][row]. R = Ry * Rx * Rz gives
    // R[1][2] = -sin x, R[0][2] = sin y cos x, R[2][2] = cos y cos x,
    // R[1][0] = cos x sin z, R[1][1] = cos x cos z.
    auto R = [&](int row, int col) { return m[col][row]; };
    float sx = std::clamp(-R(1, 2), -1.f, 1.f);
    float x = std::asin(sx);
    float y, z;
    if (std::abs(sx) < 0.99999f) {
        y = std::atan2(R(0, 2), R(2, 2));
        z = std::atan2(R(1, 0), R(1, 1));
    } else {
        // Looking straight up or down: z and y turn about the same axis; put it all in y.
        z = 0;
        y = std::atan2(-R(2, 0), R(0, 0));
    }
    return {wrapDegrees360(x / kDeg), wrapDegrees360(y / kDeg), wrapDegrees360(z / kDeg)};
}

Quat Quat::operator*(Quat o) const { return fromGlm(toGlm(*this) * toGlm(o)); }

Vec3 Quat::rotate(Vec3 v) const {
    glm::vec3 r = toGlm(*this) * glm::vec3(v.x, v.y, v.z);
    return {r.x, r.y, r.z};
}

Quat Quat::normalized() const {
    // As glm::normalize, written out: it runs for every rotation write.
    const float l2 = w * w + x * x + y * y + z * z;
    if (!(l2 > 0)) return {1, 0, 0, 0};
    if (l2 > 0.99999f && l2 < 1.00001f) {
        // Already a unit quaternion but for rounding: one Newton step of 1/sqrt
        // (error below 1e-10) instead of a square root and a division.
        const float k = 1.5f - 0.5f * l2;
        return {w * k, x * k, y * k, z * k};
    }
    const float inv = 1.f / std::sqrt(l2);
    return {w * inv, x * inv, y * inv, z * inv};
}

bool Quat::isFinite() const {
    return std::isfinite(w) && std::isfinite(x) && std::isfinite(y) && std::isfinite(z);
}

bool Quat::sameAs(Quat o, float eps) const {
    float d = std::abs(w * o.w + x * o.x + y * o.y + z * o.z);
    return d > 1.f - eps;
}

float wrapDegrees360(float deg) {
    float r = std::fmod(deg, 360.f);
    if (r < 0) r += 360.f;
    if (r >= 360.f) r -= 360.f;  // fmod of a tiny negative number can round to 360
    // Values within float noise of a full turn read as 0, not 359.99997.
    if (r > 360.f - 1e-4f) r = 0;
    return r;
}

float deltaAngle(float from, float to) {
    float d = std::fmod(to - from, 360.f);
    if (d <= -180.f) d += 360.f;
    else if (d > 180.f) d -= 360.f;
    return d;
}

float smoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
    smoothTime = std::max(0.0001f, smoothTime);
    if (dt <= 0) return current;
    float omega = 2.f / smoothTime;
    float x = omega * dt;
    float e = 1.f / (1.f + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    float temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * e;
    float out = target + (change + temp) * e;
    // Never pass the target.
    if ((target - current > 0.f) == (out > target)) {
        out = target;
        velocity = (out - target) / dt;
    }
    return out;
}

Vec3 smoothDamp(Vec3 current, Vec3 target, Vec3& velocity, float smoothTime, float dt) {
    smoothTime = std::max(0.0001f, smoothTime);
    if (dt <= 0) return current;
    float omega = 2.f / smoothTime;
    float x = omega * dt;
    float e = 1.f / (1.f + x + 0.48f * x * x + 0.235f * x * x * x);
    Vec3 change = current - target;
    Vec3 temp = (velocity + change * omega) * dt;
    velocity = (velocity - temp * omega) * e;
    Vec3 out = target + (change + temp) * e;
    // Never pass the target: when the step crossed it, stop on it.
    if (dot(target - current, out - target) > 0.f) {
        out = target;
        velocity = Vec3{};
    }
    return out;
}

float smoothDampAngle(float current, float target, float& velocity, float smoothTime, float dt) {
    target = current + deltaAngle(current, target);
    return smoothDamp(current, target, velocity, smoothTime, dt);
}

float Random::value() {
    // 24 random bits over 2^24 - 1: both 0 and 1 can come out, each step is exact.
    uint32_t bits = static_cast<uint32_t>(engine_() >> 40);
    return static_cast<float>(bits) / 16777215.f;
}

Vec3 Random::insideUnitSphere() {
    std::uniform_real_distribution<float> d(-1.f, 1.f);
    for (;;) {
        Vec3 p{d(engine_), d(engine_), d(engine_)};
        if (p.sqrLength() <= 1.f) return p;
    }
}

}  // namespace tap
