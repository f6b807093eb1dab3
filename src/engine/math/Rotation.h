#pragma once
// Rotations. Euler angles are degrees applied about z, then x, then y (so the
// matrix is Ry * Rx * Rz); read back, each angle lies in [0, 360).
// The axes: x right, y up, z forward. A turn of +90 about y takes forward (0,0,1)
// to right (1,0,0).

#include "engine/math/Vec.h"

namespace tap {

struct Quat {
    float w = 1, x = 0, y = 0, z = 0;

    static Quat identity() { return {}; }
    static Quat fromEuler(Vec3 degrees);
    static Quat angleAxis(float degrees, Vec3 axis);
    /// The rotation that turns forward (0,0,1) to `dir` with up kept as near world up as possible.
    static Quat lookRotation(Vec3 dir, Vec3 up = Vec3::up());

    /// Euler angles in degrees, each in [0, 360).
    Vec3 toEuler() const;
    Quat operator*(Quat o) const;
    Vec3 rotate(Vec3 v) const;
    Vec3 operator*(Vec3 v) const { return rotate(v); }
    Quat inverse() const { return {w, -x, -y, -z}; }
    Quat normalized() const;
    bool isFinite() const;
    /// Same rotation (q and -q are the same rotation).
    bool sameAs(Quat o, float eps = 1e-6f) const;
};

/// Wraps an angle in degrees into [0, 360).
float wrapDegrees360(float deg);
/// The shortest signed difference from `from` to `to`, in (-180, 180].
float deltaAngle(float from, float to);

}  // namespace tap
