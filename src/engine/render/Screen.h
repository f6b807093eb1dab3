#pragma once
// The size of the screen (the window) in pixels. The live backend keeps it up to
// date; headless worlds have 1280 x 720 unless a test sets another.

#include "engine/math/Vec.h"
#include "engine/world/Service.h"

namespace tap {

class Screen : public WorldService {
public:
    static constexpr auto kPhases = kNoPhases;
    explicit Screen(World&) {}
    int width = 1280;
    int height = 720;
    Vec2 size() const { return {static_cast<float>(width), static_cast<float>(height)}; }
};

}  // namespace tap
