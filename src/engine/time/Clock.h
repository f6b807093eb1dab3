#pragma once
// Frame time and game time. Game time is scaled by timeScale; motion, timers,
// routines and tweens run on it.

#include <cstdint>

namespace tap {

struct Clock {
    uint64_t frame = 0;           // frames begun so far (the first frame is 1)
    float deltaTime = 0;          // scaled frame time of this frame, seconds
    float unscaledDeltaTime = 0;  // real frame time of this frame
    float timeScale = 1;
    double time = 0;              // scaled game time at this frame
    double unscaledTime = 0;
};

}  // namespace tap
