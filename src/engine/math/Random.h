#pragma once
// Seedable random numbers for the game: uniform floats in [0, 1] and points inside
// the unit sphere. One generator serves a world; tests seed it to repeat a run.

#include <cstdint>
#include <random>

#include "engine/math/Vec.h"

namespace tap {

class Random {
public:
    explicit Random(uint64_t seed = 0x7a91u) : engine_(seed) {}
    void seed(uint64_t s) { engine_.seed(s); }
    /// Uniform in [0, 1], both ends included.
    float value();
    /// Uniform in [lo, hi].
    float range(float lo, float hi) { return lo + (hi - lo) * value(); }
    /// A point uniformly distributed inside the unit sphere (length <= 1).
    Vec3 insideUnitSphere();

private:
    std::mt19937_64 engine_;
};

}  // namespace tap
