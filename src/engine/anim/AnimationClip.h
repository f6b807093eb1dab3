#pragma once
// A small keyframe animation: tracks of local position, local Euler angles and
// local scale, each a list of keys in time order, linear between keys. A track
// with no keys leaves that value alone. Euler keys are taken as written (0 to 360
// is a full turn), not the shortest way.

#include <memory>
#include <vector>

#include "engine/math/Vec.h"
#include "engine/reflect/Type.h"

namespace tap {

struct Vec3Key {
    float time = 0;
    Vec3 value{};
};

struct AnimationClip : Asset {
    std::vector<Vec3Key> position;
    std::vector<Vec3Key> euler;
    std::vector<Vec3Key> scale;
    /// Looping clips start over at their end; others hold their last keys.
    bool loop = false;

    /// The time of the last key of any track.
    float length() const;
    /// The value of a track at `t` (clamped to its keys); false when it is empty.
    static bool sample(const std::vector<Vec3Key>& track, float t, Vec3& out);
};

}  // namespace tap

TAP_ASSET(tap::AnimationClip, "AnimationClip")
TAP_RECORD(tap::Vec3Key, { TAP_FIELD(time); TAP_FIELD(value); })
