#pragma once
// Critically damped smoothing (the ease-in/ease-out spring of Game Programming
// Gems 4): moves a value toward a target within about `smoothTime` seconds,
// keeping its own velocity between calls. No speed cap; a step never overshoots.

#include "engine/math/Vec.h"

namespace tap {

float smoothDamp(float current, float target, float& velocity, float smoothTime, float dt);
Vec3 smoothDamp(Vec3 current, Vec3 target, Vec3& velocity, float smoothTime, float dt);
/// Degrees; takes the shorter way round (target = current + deltaAngle(current, target)).
float smoothDampAngle(float current, float target, float& velocity, float smoothTime, float dt);

}  // namespace tap
