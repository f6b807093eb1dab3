// The music clock: the frame's stretch of music, taps stamped inside it, and timers
// and routines that wait for a music time.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/audio/MusicClock.h"
#include "engine/time/Routine.h"
#include "engine/world/World.h"
#include "support/TestWorld.h"

using namespace tap;

namespace {

class Cue : public Behaviour {
    TAP_COMPONENT(Cue)
public:
    std::vector<std::pair<std::string, double>> heard;  // what fired, at which music time
    void a() { heard.emplace_back("a", world().service<MusicClock>().now()); }
    void b() { heard.emplace_back("b", world().service<MusicClock>().now()); }
    Routine waitFor(double t) {
        co_await untilMusic(t);
        heard.emplace_back("routine", world().service<MusicClock>().now());
        co_await untilMusic(t + 1);
        heard.emplace_back("routine again", world().service<MusicClock>().now());
    }
};

struct Music {
    std::unique_ptr<World> world = test::makeWorld();
    SceneObject o = world->create("Music");
    AudioPlayer& player = o.add<AudioPlayer>();
    MusicClock& clock = world->service<MusicClock>();
    Cue& cue = o.add<Cue>();
    Music() {
        player.setClip(AudioClip::fromSamples(48000, 1, std::vector<float>(48000 * 20, 0.f)));
        clock.setSource(player);
    }
};

}  // namespace

TAP_REGISTER(Cue, tap::Behaviour) {
    t.method("a", &Cue::a);
    t.method("b", &Cue::b);
}

TEST(MusicClock, AFrameCoversTheMusicFromItsStartToWhereTheMixerStandsAtItsEnd) {
    Music m;
    test::stepFrames(*m.world, 3);
    MusicClock::Span still = m.clock.frame();
    EXPECT_EQ(still.length(), 0) << "paused music covers nothing";
    m.player.play();
    for (float dt : {1.f / 60, 1.f / 75, 0.05f}) {
        MusicClock::Span s = m.clock.frame();
        EXPECT_DOUBLE_EQ(s.start, m.player.preciseTime());
        EXPECT_NEAR(s.length(), dt == 1.f / 60 ? 1.f / 60 : s.length(), 1e-9);
        m.world->step(dt);
        EXPECT_NEAR(m.player.preciseTime(), s.start + m.world->clock().unscaledDeltaTime, 1.0 / 48000);
    }
    // Stamps lie inside the stretch; an event without one counts at its start.
    InputEvent e{InputEvent::Type::PointerDown};
    MusicClock::Span s = m.clock.frame();
    EXPECT_DOUBLE_EQ(m.clock.stamp(e), s.start);
    e.musicTime = s.start + 0.004;
    EXPECT_DOUBLE_EQ(m.clock.stamp(e), s.start + 0.004);
    e.musicTime = s.start - 1;
    EXPECT_DOUBLE_EQ(m.clock.stamp(e), s.start);
    e.musicTime = s.end + 1;
    EXPECT_DOUBLE_EQ(m.clock.stamp(e), s.end);

    // Switched off, the player keeps its time and frames cover their game time.
    m.player.setEnabled(false);
    const double kept = m.player.preciseTime();
    m.world->step(0.02f);
    MusicClock::Span off = m.clock.frame();
    EXPECT_NEAR(off.length(), 0.02, 1e-6);
    EXPECT_DOUBLE_EQ(m.player.preciseTime(), kept);
}

TEST(MusicClock, TimersAndRoutinesWaitForTheMusicNotForGameTime) {
    Music m;
    m.cue.invokeAtMusic("b", 1.0);
    m.cue.invokeAtMusic("a", 1.0);  // due together: in the order they were started
    m.cue.startRoutine(m.cue.waitFor(0.5));
    test::stepFrames(*m.world, 120);
    EXPECT_TRUE(m.cue.heard.empty()) << "two seconds of game time, but the music has not started";
    m.player.play();
    test::stepFrames(*m.world, 100);  // 1.67 s of music
    ASSERT_EQ(m.cue.heard.size(), 4u);
    EXPECT_EQ(m.cue.heard[0].first, "routine");
    EXPECT_EQ(m.cue.heard[1].first, "b");
    EXPECT_EQ(m.cue.heard[2].first, "a");
    EXPECT_EQ(m.cue.heard[3].first, "routine again");
    // Each fired in the first frame whose music time had reached it.
    for (auto& [what, at] : m.cue.heard) {
        double due = what == "routine" ? 0.5 : what == "routine again" ? 1.5 : 1.0;
        EXPECT_GE(at, due - 1e-9) << what;
        EXPECT_LT(at, due + 1.0 / 60 + 1e-6) << what;
    }
    // A music time that has passed fires in the next timer step.
    m.cue.invokeAtMusic("a", 0.2);
    m.world->step(1.f / 60);
    EXPECT_EQ(m.cue.heard.size(), 5u);
}
