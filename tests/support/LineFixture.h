#pragma once
// The line's test track (tests/fixtures/line/track.json): a straight run of 21
// ground boxes along +z from the origin, a turn at z = 19 onto 20 boxes along +x,
// the line at (0, 0.5, 0) heading +z at 10 units a second, a 100 s music clip, the
// percentage text, the result screen and the continue panel.

#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "engine/world/World.h"
#include "game/line/MainLine.h"

namespace tap::test {

class LineFixture : public ::testing::Test {
protected:
    void SetUp() override;
    /// Loads another fixture file of tests/fixtures/ into the world.
    void load(const std::filesystem::path& relative);

    game::MainLine& line() { return *line_; }
    SceneObject lineObject() { return line_.object(); }
    SceneObject find(std::string_view path) { return world->scene().find(path); }
    /// A pointer press and release within one frame, then the frame.
    void tap() {
        world->input().tapPointer();
        world->step(kDt);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) world->step(kDt);
    }
    /// Frames until `seconds` of game time have passed.
    void run(double seconds) { frames(static_cast<int>(seconds / kDt + 0.5)); }
    /// A box at `pos` (a wall when tagged "Wall", a zone when `zone`).
    SceneObject addBox(std::string name, Vec3 pos, Vec3 scale = {1, 1, 1}, std::string tag = "Untagged", bool zone = false);

    static constexpr float kDt = 1.f / 60;
    std::unique_ptr<World> world;
    Ref<game::MainLine> line_;
};

std::filesystem::path fixturePath(const std::filesystem::path& relative);

}  // namespace tap::test
