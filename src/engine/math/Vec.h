/*
 * Does component-wise float arithmetic on small structs that are passed by value. The binary
 * operators return a new value, while the compound ones change the left side in place. Length,
 * normalising and equality all rest on sqrLength(), so they agree on what a difference is. Nothing
 * is clamped, and division follows float rules: dividing by zero gives infinity or NaN, which
 * isFinite() lets a caller such as the physics code turn away.
 */
#pragma once
// The public value types of the engine: positions, offsets, scales, Euler angles
// in degrees (Vec3), UI anchor positions (Vec2) and colours (Rgba).
// Equality is approximate: squared difference below 1e-10, as level makers expect
// when they compare a heading with one of the two turning directions.

#include <cmath>
#include <ostream>

namespace tap {

// The square of 1e-5, compared with a squared length to spare the root. Near 90 neighbouring
// floats lie about 7.6e-6 apart, so 90 equals the next float but not the one after it (1.5e-5
// away). From 128 up the spacing is already 1.5e-5, and equality on an axis is in effect exact.
inline constexpr float kEqualEpsilonSq = 1e-10f;

struct Vec2 {
    float x = 0, y = 0;

    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}

    constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
    Vec2& operator+=(Vec2 o) { x += o.x; y += o.y; return *this; }
    Vec2& operator-=(Vec2 o) { x -= o.x; y -= o.y; return *this; }
    constexpr float sqrLength() const { return x * x + y * y; }
    float length() const { return std::sqrt(sqrLength()); }
    // Not transitive: a == b and b == c do not give a == c, so it does not suit hash keys. A NaN
    // component makes a value unequal even to itself.
    bool operator==(Vec2 o) const { return (*this - o).sqrLength() < kEqualEpsilonSq; }
    bool isFinite() const { return std::isfinite(x) && std::isfinite(y); }
};

struct Vec3 {
    float x = 0, y = 0, z = 0;

    constexpr Vec3() = default;
    constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vec3 operator-() const { return {-x, -y, -z}; }
    constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
    Vec3& operator+=(Vec3 o) { x += o.x; y += o.y; z += o.z; return *this; }
    Vec3& operator-=(Vec3 o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    Vec3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    constexpr float sqrLength() const { return x * x + y * y + z * z; }
    float length() const { return std::sqrt(sqrLength()); }
    // (3, 0, 4) has length 5 and gives (0.6, 0, 0.8). A length up to 1e-12, or NaN, fails the test
    // and gives the zero vector, so a caller that needs a direction must check first.
    Vec3 normalized() const {
        float l = length();
        return l > 1e-12f ? *this / l : Vec3{};
    }
    // Code that must notice smaller changes compares the components itself, as writeBack() does.
    bool operator==(Vec3 o) const { return (*this - o).sqrLength() < kEqualEpsilonSq; }
    bool isFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }

    static constexpr Vec3 zero() { return {0, 0, 0}; }
    static constexpr Vec3 one() { return {1, 1, 1}; }
    static constexpr Vec3 up() { return {0, 1, 0}; }
    static constexpr Vec3 down() { return {0, -1, 0}; }
    static constexpr Vec3 forward() { return {0, 0, 1}; }
    static constexpr Vec3 right() { return {1, 0, 0}; }
};

constexpr Vec3 operator*(float s, Vec3 v) { return v * s; }
constexpr float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// The order matters: cross(right(), up()) is forward(), and swapping the two negates it.
constexpr Vec3 cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
/// Component-wise product (scales).
constexpr Vec3 scaled(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
inline float distance(Vec3 a, Vec3 b) { return (a - b).length(); }
// t is not clamped: from 2 to 6, t = 0.25 gives 3 and t = 1.5 gives 8. Rounding may leave t = 1 a
// little off b.
constexpr Vec3 lerp(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }

struct Rgba {
    // Alpha starts at 1, so a default colour is opaque black, not clear().
    float r = 0, g = 0, b = 0, a = 1;

    constexpr Rgba() = default;
    constexpr Rgba(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}

    // Alpha takes part like the other channels: white() + white() has alpha 2.
    constexpr Rgba operator+(Rgba o) const { return {r + o.r, g + o.g, b + o.b, a + o.a}; }
    constexpr Rgba operator-(Rgba o) const { return {r - o.r, g - o.g, b - o.b, a - o.a}; }
    constexpr Rgba operator*(float s) const { return {r * s, g * s, b * s, a * s}; }
    bool operator==(Rgba o) const {
        Rgba d = *this - o;
        return d.r * d.r + d.g * d.g + d.b * d.b + d.a * d.a < kEqualEpsilonSq;
    }
    static constexpr Rgba white() { return {1, 1, 1, 1}; }
    static constexpr Rgba black() { return {0, 0, 0, 1}; }
    static constexpr Rgba clear() { return {0, 0, 0, 0}; }
};

constexpr Rgba lerp(Rgba a, Rgba b, float t) { return a + (b - a) * t; }
constexpr float lerp(float a, float b, float t) { return a + (b - a) * t; }

std::ostream& operator<<(std::ostream& os, Vec2 v);
std::ostream& operator<<(std::ostream& os, Vec3 v);
std::ostream& operator<<(std::ostream& os, Rgba c);

}  // namespace tap
