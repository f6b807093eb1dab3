// The first level gives the same run for the same taps on every display: its tap list
// wins at every frame rate of a table and with frame times that wander, and the line
// turns at the same points as in a run at 1000 frames a second.
#include <gtest/gtest.h>

#include <cmath>

#include "game/line/MainLine.h"
#include "studio/HeadlessRun.h"
#include "support/TestWorld.h"

namespace tap::test {
bool loadFirstLevel(World& world);
game::TapList firstLevelTaps();

namespace {

struct Turns {
    game::RunSummary summary;
    std::vector<game::LineEvent> turns;
};

/// Plays the first level with its taps, keeping where the line turned.
Turns playFirstLevel(game::HeadlessRunOptions o) {
    Turns out;
    auto world = makeWorld();
    if (!loadFirstLevel(*world)) return out;
    // The line keeps a list of what it did when asked to: step once so it exists.
    auto line = world->findFirst<game::MainLine>();
    line->recordEvents(true);
    o.maxSeconds = 120;
    out.summary = game::playHeadless(*world, firstLevelTaps(), o);
    for (const auto& e : line->takeEvents())
        if (e.kind == game::LineEvent::Kind::Turn) out.turns.push_back(e);
    return out;
}

const Turns& reference() {
    static const Turns r = [] {
        game::HeadlessRunOptions o;
        o.fps = 1000;
        return playFirstLevel(o);
    }();
    return r;
}

void expectSameRun(const Turns& run) {
    const game::RunSummary& s = run.summary;
    EXPECT_TRUE(s.won()) << s.text();
    EXPECT_EQ(s.diamonds, 10) << s.text();
    EXPECT_EQ(s.crowns, 3) << s.text();
    const Turns& ref = reference();
    ASSERT_TRUE(ref.summary.won()) << ref.summary.text();
    ASSERT_EQ(run.turns.size(), ref.turns.size());
    float worst = 0;
    size_t at = 0;
    for (size_t i = 0; i < ref.turns.size(); ++i) {
        float d = (run.turns[i].position - ref.turns[i].position).length();
        if (d > worst) worst = d, at = i;
    }
    EXPECT_LT(worst, 0.02f) << "turn " << at << " at music " << ref.turns[at].musicTime << " s is " << worst
                            << " units from where the 1000 fps run turned";
}

class AtFrameRate : public ::testing::TestWithParam<double> {};

TEST_P(AtFrameRate, TheTapListWinsAndTurnsWhereA1000FpsRunTurns) {
    game::HeadlessRunOptions o;
    o.fps = GetParam();
    expectSameRun(playFirstLevel(o));
}

// The rates at which the run once depended on the frame (25, 35, 45, 55, 61, 75, 85)
// among the common ones.
INSTANTIATE_TEST_SUITE_P(FirstLevel, AtFrameRate,
                         ::testing::Values(20, 24, 25, 30, 35, 40, 45, 48, 50, 55, 60, 61, 70, 72, 75, 85, 90, 100,
                                           120, 144, 165, 240),
                         [](const auto& info) { return std::to_string(static_cast<int>(info.param)) + "fps"; });

TEST(FirstLevel, WinsWithFrameTimesThatWanderBetween4And50Ms) {
    for (uint64_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        game::HeadlessRunOptions o;
        o.seed = seed;
        o.minFrameTime = 0.004;
        o.maxFrameTime = 0.050;
        expectSameRun(playFirstLevel(o));
    }
}

}  // namespace
}  // namespace tap::test
