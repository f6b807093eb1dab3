/*
 * Gives a clip's length and a track's value at a time. Both functions rely on keys in time order:
 * one looks at last keys alone, the other searches by halves.
 */
#include "engine/anim/AnimationClip.h"

#include <algorithm>

namespace tap {

float AnimationClip::length() const {
    float l = 0;
    for (const auto* track : {&position, &euler, &scale})
        if (!track->empty()) l = std::max(l, track->back().time);
    return l;
}

bool AnimationClip::sample(const std::vector<Vec3Key>& track, float t, Vec3& out) {
    if (track.empty()) return false;
    if (t <= track.front().time) {
        out = track.front().value;
        return true;
    }
    if (t >= track.back().time) {
        out = track.back().value;
        return true;
    }
    // The two clamps above guarantee a key on either side. Keys at 1 and 3 with t = 2.5 give 1.5 /
    // 2 = 0.75.
    auto next = std::upper_bound(track.begin(), track.end(), t, [](float x, const Vec3Key& k) { return x < k.time; });
    const Vec3Key& b = *next;
    const Vec3Key& a = *(next - 1);
    const float span = b.time - a.time;
    out = span > 0 ? lerp(a.value, b.value, (t - a.time) / span) : b.value;
    return true;
}

}  // namespace tap
