#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "engine/audio/Audio.h"
#include "engine/audio/AudioPlayer.h"
#include "engine/log/Log.h"
#include "engine/world/World.h"
#include "support/TestWorld.h"

using namespace tap;
using WallClock = std::chrono::steady_clock;

namespace {
/// Sets an environment variable while it lives.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (old_) setenv(name_.c_str(), old_->c_str(), 1);
        else unsetenv(name_.c_str());
    }

private:
    std::string name_;
    std::optional<std::string> old_;
};

std::unique_ptr<World> liveWorld() {
    WorldOptions o;
    o.headless = false;
    auto world = std::make_unique<World>(o);
    test::failOnSwallowed(*world);
    return world;
}
}  // namespace

// The audio device's thread feeds on the mixer; the main thread reads the play time
// between its callbacks.
TEST(LiveAudio, PlayTimeTracksTheSamplesTheDeviceTookWithoutJumpsOrGoingBack) {
    // SDL's disk driver takes the samples at about the pace of a card (a buffer's time
    // between callbacks) and writes them away.
    ScopedEnv driver("SDL_AUDIODRIVER", "disk"), file("SDL_DISKAUDIOFILE", "/dev/null");
    auto w = liveWorld();
    Audio& audio = w->service<Audio>();
    ASSERT_TRUE(audio.deviceOpen());
    SceneObject o = w->create("Music");
    AudioPlayer& p = o.add<AudioPlayer>();
    p.setClip(AudioClip::tone(10));
    p.play();

    const double buffer = static_cast<double>(Audio::kBufferFrames) / Audio::kSampleRate;
    const double slack = 0.002;
    double last = 0, worstLag = 0, worstJump = 0, lagSum = 0;
    auto lastBefore = WallClock::now();
    const auto end = lastBefore + std::chrono::seconds(5);
    int reads = 0;
    while (WallClock::now() < end) {
        std::this_thread::sleep_for(std::chrono::microseconds(700));
        const double mixedBefore = audio.mixer().time(p.voiceId());
        const auto before = WallClock::now();
        const double t = p.preciseTime();
        const auto at = WallClock::now();
        const double mixedAfter = audio.mixer().time(p.voiceId());
        // The longest the wall clock can have run between the two reads of the play
        // time (a thread descheduled between a read and its clock stamp must not count).
        const double wall = std::chrono::duration<double>(at - lastBefore).count();
        ASSERT_GE(t, last) << "the play time ran backwards at read " << reads;
        ASSERT_LE(t, mixedAfter + 1e-9) << "ahead of the samples mixed";
        worstLag = std::max(worstLag, mixedBefore - t);
        lagSum += mixedBefore - t;
        worstJump = std::max(worstJump, (t - last) - wall);
        last = t;
        lastBefore = before;
        ++reads;
        if (reads % 16 == 0) w->step(1.f / 60);  // frames go on meanwhile
    }
    EXPECT_TRUE(p.isPlaying());
    EXPECT_GT(last, 4.0) << "the device took about 5 s of samples";
    // Behind the samples taken by half a buffer on average (the device is inside the
    // last one): a clock that drifted from the samples would be far off after 5 s.
    EXPECT_LE(lagSum / reads, buffer / 2 + slack) << "drifted from the samples taken";
    EXPECT_LE(worstLag, 3 * buffer + slack) << "fell far behind the samples taken";
    EXPECT_LE(worstJump, slack) << "jumped ahead of the wall clock between two reads";
}

TEST(LiveAudio, NoDeviceOrTheDummyDriverMeansSilentPlaybackOnFrameTime) {
    // The dummy driver takes samples at its own pace and plays them nowhere: no device.
    for (const char* name : {"no-such-driver", "dummy"}) {
        SCOPED_TRACE(name);
        LogCapture log;
        std::unique_ptr<World> w;
        {
            ScopedEnv driver("SDL_AUDIODRIVER", name);
            w = liveWorld();
        }
        Audio& audio = w->service<Audio>();
        EXPECT_FALSE(audio.deviceOpen());
        EXPECT_TRUE(log.contains("playing silently"));
        SceneObject o = w->create("Music");
        AudioPlayer& p = o.add<AudioPlayer>();
        p.setClip(AudioClip::tone(3));
        p.play();
        test::stepFrames(*w, 60, 1.f / 60);
        EXPECT_NEAR(p.preciseTime(), 1.0, 1e-4);
    }
}
