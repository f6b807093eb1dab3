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

namespace tap::test {
namespace {

// A body dropped from 5 units lands on a box once: one begin on each side, with the
// normal pointing up for the body and down for the ground, and no end while it rests.
TEST(LineTrack, LandingFromAFallGivesOneBegin) {
    auto w = makeWorld();
    SceneObject ground = makeBox(*w, "Ground", {0, 0, 0}, {4, 1, 4});
    ground.setTag("Ground");
    auto& groundHeard = ground.add<HookRecorder>();
    SceneObject body = makeBody(*w, "Line", {0, 5, 0});
    body.setTag("line");
    auto& heard = *body.get<HookRecorder>();

    stepFrames(*w, 180, kDt);
    EXPECT_EQ(heard.events, std::vector<std::string>{"begin Ground"});
    EXPECT_EQ(groundHeard.events, std::vector<std::string>{"begin Line"});
    ASSERT_EQ(heard.contacts.size(), 1u);
    const Contact& c = heard.contacts[0];
    EXPECT_EQ(c.otherTag, "Ground");
    EXPECT_EQ(c.otherObject, ground);
    EXPECT_EQ(c.other, ground.get<BoxCollider>().get());
    EXPECT_NEAR(c.normal.y, 1, 1e-3);
    EXPECT_NEAR(c.point.y, 0.5f, 0.1f);  // it sinks in a little as it lands
    EXPECT_NEAR(groundHeard.contacts.at(0).normal.y, -1, 1e-3);
    EXPECT_EQ(groundHeard.contacts.at(0).otherTag, "line");
    EXPECT_NEAR(body.position().y, 1.0f, 0.01f);
    EXPECT_TRUE(groundTest(*w, body));
}

}  // namespace
}  // namespace tap::test
