#pragma once
// Near-equality of vectors for tests: EXPECT_TRUE(near(a, b)) says both when it fails.

#include <cmath>

#include <gtest/gtest.h>

#include "engine/math/Vec.h"

namespace tap {

/// Two vectors within `eps` on every axis (found by argument lookup on Vec3).
inline ::testing::AssertionResult near(Vec3 a, Vec3 b, float eps = 1e-3f) {
    if (std::abs(a.x - b.x) <= eps && std::abs(a.y - b.y) <= eps && std::abs(a.z - b.z) <= eps)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << a << " is not " << b << " (within " << eps << ")";
}

}  // namespace tap
