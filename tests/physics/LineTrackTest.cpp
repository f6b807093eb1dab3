// The line's motion: a box under gravity that code moves forward every frame over a
// track of adjacent static boxes.

#include <gtest/gtest.h>

#include "physics/PhysicsFixture.h"

namespace tap::test {
namespace {

constexpr float kDt = 1.f / 60;

// Track: 50 unit boxes "Block 0".."Block 49" side by side along x, tops at y = 0.5.
// The line starts over Block 0, falls a little, lands, then runs at 12 units/s.
//
//      [L]->
//   [0][1][2] ... [49]
TEST(LineTrack, RunsOverAdjacentBoxesWithExactEventsThenRunsOffTheEnd) {
    auto w = makeWorld();
    for (int i = 0; i < 50; ++i) makeBox(*w, "Block " + std::to_string(i), {float(i), 0, 0});
    SceneObject line = makeBody(*w, "Line", {0, 1.3f, 0});
    auto& rec = *line.get<HookRecorder>();

    stepFrames(*w, 30, kDt);  // lands and settles
    ASSERT_EQ(rec.changes(), std::vector<std::string>{"begin Block 0"});
    EXPECT_NEAR(line.position().y, 1.0f, 0.01f);

    float x = 0;
    int framesOverTrack = 0;
    for (int f = 0; f < 300; ++f) {
        line.translate({12 * kDt, 0, 0}, Space::World);
        x += 12 * kDt;
        w->step(kDt);
        // Code moved it; physics must not push it along or back.
        ASSERT_NEAR(line.position().x, x, 1e-3f) << "frame " << f;
        if (x < 49.4f) {
            ++framesOverTrack;
            ASSERT_NEAR(line.position().y, 1.0f, 0.01f) << "jitter at frame " << f << " x " << x;
            ASSERT_TRUE(groundTest(*w, line)) << "not grounded at frame " << f << " x " << x;
        }
    }
    EXPECT_GT(framesOverTrack, 200);
    EXPECT_LT(line.position().y, 0.f) << "it ran off the end and fell";
    EXPECT_FALSE(groundTest(*w, line));

    std::vector<std::string> want{"begin Block 0"};
    for (int i = 1; i < 50; ++i) {
        want.push_back("begin Block " + std::to_string(i));
        want.push_back("end Block " + std::to_string(i - 1));
    }
    want.push_back("end Block 49");
    EXPECT_EQ(rec.changes(), want);
}

}  // namespace
}  // namespace tap::test
