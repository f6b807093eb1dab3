#pragma once
// A demo level drawn at a moment of its music, played with its own taps, and the colour
// the picture shows where a world point is: for the demo levels' picture tests.

#include <filesystem>
#include <memory>
#include <ostream>

#include "engine/app/Screenshot.h"
#include "engine/math/Vec.h"
#include "engine/world/World.h"

namespace tap::test {

struct Px {
    float r, g, b;
};
std::ostream& operator<<(std::ostream& os, Px p);

struct DemoShot {
    std::unique_ptr<World> world;
    Image image;
    int width = 0, height = 0;
};

/// The demo of `folder` (under content/) played with its taps up to music time `at`,
/// drawn at `width` x `height`. `startTaps` is how many taps the level takes before its
/// run begins (2 where a base carries the line down first).
DemoShot shootDemoAt(const std::filesystem::path& folder, double at, size_t startTaps, int width = 320,
                     int height = 180);

/// The picture's colour where a world point shows (a test failure when it is out of view).
Px seenIn(const DemoShot& s, Vec3 world);

}  // namespace tap::test
