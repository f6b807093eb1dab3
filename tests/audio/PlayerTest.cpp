/*
 * Drives AudioPlayer and one-shot sounds through a whole World and checks play state, play time
 * and the voices held in the mixer. Stepping the world moves the music on, so expected times are
 * mostly sums of frame times. Where the sound itself matters, a test calls mix() on the world's
 * own mixer, which also advances the voices without a frame passing. Conductor stands in for game
 * code that starts and reads the music from inside a frame.
 */
#include <gtest/gtest.h>

#include "engine/audio/Audio.h"
#include "engine/audio/AudioPlayer.h"
#include "engine/reflect/ComponentType.h"
#include "engine/world/World.h"
#include "support/TestWorld.h"

using namespace tap;

namespace {

// The music player of a level, started by a tap, read every frame by game code.
class Conductor : public Behaviour {
    TAP_COMPONENT(Conductor)
public:
    Ref<AudioPlayer> music;
    // Makes onFrame() call play() once, so the music starts in the middle of a frame and not
    // between two steps.
    bool startNow = false;
    std::vector<float> seen;
    void onFrame() override {
        if (startNow) {
            music->play();
            startNow = false;
        }
        seen.push_back(music->time());
    }
};

std::shared_ptr<AudioClip> silence(double seconds) {
    return AudioClip::fromSamples(48000, 1, std::vector<float>(static_cast<size_t>(seconds * 48000), 0.f));
}

// Members are built in the order declared: the line needs the world and the player needs the line.
// The default of 100 s is longer than what the tests using it play, so the clip's end does not
// interfere.
struct Level {
    std::unique_ptr<World> world = test::makeWorld();
    SceneObject line = world->create("Line");
    AudioPlayer& music = line.add<AudioPlayer>();
    Level(double seconds = 100) { music.setClip(silence(seconds)); }
};

}  // namespace

TAP_REGISTER(Conductor, tap::Behaviour) {}

TEST(AudioPlayer, PlayTimeFollowsTheFramesExactly) {
    Level lv;
    Conductor& c = lv.line.add<Conductor>();
    c.music = lv.music;
    c.startNow = true;
    test::stepFrames(*lv.world, 600, 1.f / 60);  // 10 s of frames
    EXPECT_NEAR(lv.music.time(), 10.0, 1.0 / 60);
    // play() is called inside the first frame, yet all 600 frames count: 600 / 60 = 10 s. The
    // check on time() above allows a whole frame of difference, this one only 0.1 ms.
    EXPECT_NEAR(lv.music.preciseTime(), 10.0, 1e-4);
    // Every frame saw a later time than the one before, by one frame.
    for (size_t i = 2; i < c.seen.size(); ++i) ASSERT_NEAR(c.seen[i] - c.seen[i - 1], 1.f / 60, 1e-4) << i;
    // Time scale does not slow the music: it plays in real time.
    lv.world->setTimeScale(0);
    test::stepFrames(*lv.world, 60, 1.f / 60);
    EXPECT_NEAR(lv.music.preciseTime(), 11.0, 1e-4);
}

TEST(AudioPlayer, PauseKeepsTheTimeAndSeekingWhilePausedPlaysOnFromThere) {
    Level lv;
    lv.music.play();
    test::stepFrames(*lv.world, 120, 1.f / 60);
    lv.music.pause();
    EXPECT_FALSE(lv.music.isPlaying());
    const double paused = lv.music.preciseTime();
    EXPECT_NEAR(paused, 2.0, 1e-4);
    test::stepFrames(*lv.world, 60, 1.f / 60);
    EXPECT_DOUBLE_EQ(lv.music.preciseTime(), paused);

    lv.music.setTime(42.5f);  // a revival puts the music back to a crown's time
    EXPECT_FLOAT_EQ(lv.music.time(), 42.5f);
    test::stepFrames(*lv.world, 30, 1.f / 60);
    EXPECT_FLOAT_EQ(lv.music.time(), 42.5f) << "still paused";
    lv.music.play();
    test::stepFrames(*lv.world, 30, 1.f / 60);
    // 30 frames add half a second to the 42.5 set during the pause.
    EXPECT_NEAR(lv.music.preciseTime(), 43.0, 1e-4);
    // Seeking while playing.
    lv.music.setTime(1);
    test::stepFrames(*lv.world, 60, 1.f / 60);
    EXPECT_NEAR(lv.music.preciseTime(), 2.0, 1e-4);
}

TEST(AudioPlayer, DisablingStopsItAndEnablingDoesNotRestartIt) {
    Level lv;
    lv.music.play();
    test::stepFrames(*lv.world, 60, 1.f / 60);
    lv.music.setEnabled(false);
    EXPECT_FALSE(lv.music.isPlaying());
    test::stepFrames(*lv.world, 60, 1.f / 60);
    lv.music.setEnabled(true);
    test::stepFrames(*lv.world, 60, 1.f / 60);
    EXPECT_FALSE(lv.music.isPlaying());
    // Only the first 60 frames count. The 60 spent disabled and the 60 after enabling add nothing,
    // and the position is kept.
    EXPECT_NEAR(lv.music.preciseTime(), 1.0, 1e-4);
    // A disabled player ignores play(); enabled again, play() goes on.
    lv.music.setEnabled(false);
    LogCapture log;
    lv.music.play();
    EXPECT_FALSE(lv.music.isPlaying());
    EXPECT_TRUE(log.contains("disabled"));
    lv.music.setEnabled(true);
    lv.music.play();
    test::stepFrames(*lv.world, 60, 1.f / 60);
    // One second from before plus one from these 60 frames; the ignored play() added nothing.
    EXPECT_NEAR(lv.music.preciseTime(), 2.0, 1e-4);
    // Deactivating its object stops it too.
    lv.line.setActive(false);
    EXPECT_FALSE(lv.music.isPlaying());
}

TEST(AudioPlayer, PlayOnLoadStartsOnceAndTheEndStopsIt) {
    auto w = test::makeWorld();
    SceneObject o = w->create("Music");
    AudioPlayer& p = o.add<AudioPlayer>();
    p.setClip(silence(1));
    p.playOnLoad = true;
    Conductor& c = o.add<Conductor>();
    c.music = p;
    w->step(0.5f);
    EXPECT_TRUE(p.isPlaying());
    EXPECT_NEAR(p.preciseTime(), 0.5, 1e-4);
    // 0.5 + 0.75 would be 1.25 s, past the end of the 1 s clip, so the time must stop at 1.0.
    w->step(0.75f);
    EXPECT_FALSE(p.isPlaying()) << "a clip that is not looping stops at its end";
    EXPECT_NEAR(p.preciseTime(), 1.0, 1e-4);
    p.setEnabled(false);
    p.setEnabled(true);
    w->step(0.1f);
    EXPECT_FALSE(p.isPlaying()) << "only the load plays it by itself";
    EXPECT_FLOAT_EQ(p.length(), 1.f);
}

// clip, volume and loop are properties: set by code or through the field table (as
// a scene file or an editor command sets them), they reach the playing sound at once,
// with no frame in between.
TEST(AudioPlayer, PropertiesReachThePlayingSoundAtOnce) {
    Level lv(1);
    lv.music.setClip(AudioClip::fromSamples(48000, 1, std::vector<float>(4800, 1.f)));  // 0.1 s of ones
    lv.music.setLoop(true);
    lv.music.setVolume(0.25f);
    lv.music.play();
    Mixer& mixer = lv.world->service<Audio>().mixer();
    // 0.3 s of frames is three laps of the 0.1 s clip; without the loop it would have ended.
    test::stepFrames(*lv.world, 30, 0.01f);
    EXPECT_TRUE(lv.music.isPlaying()) << "looping past the end";
    std::vector<float> out(2 * 6000);
    mixer.mix(out.data(), 64);
    EXPECT_FLOAT_EQ(out[0], 0.25f);

    const ComponentType& type = componentTypeOf<AudioPlayer>();
    // The field table takes an untyped owner, so the cast decides which address it gets. With the
    // type lost in void*, nothing would adjust the pointer if the Component part lay at another
    // offset.
    void* owner = static_cast<Component*>(&lv.music);
    // The callback receives a bare pointer to the value, so its cast must match the field's type:
    // float here, bool for loop.
    type.field("volume")->write(owner, [](void* v) { *static_cast<float*>(v) = 0.5f; });
    type.field("loop")->write(owner, [](void* v) { *static_cast<bool*>(v) = false; });
    EXPECT_FLOAT_EQ(lv.music.volume(), 0.5f);
    mixer.mix(out.data(), 64);
    EXPECT_FLOAT_EQ(out[0], 0.5f) << "the table's volume, before any frame";
    // 6000 frames are more than the clip's 4800, so this mix passes the end wherever the voice
    // stands.
    mixer.mix(out.data(), 6000);
    EXPECT_FALSE(lv.music.isPlaying()) << "no longer looping: it stops at the clip's end";

    lv.music.play();
    EXPECT_TRUE(lv.music.isPlaying());
    lv.music.setClip(AudioClip::fromSamples(48000, 1, std::vector<float>(4800, 0.5f)));
    EXPECT_FALSE(lv.music.isPlaying()) << "a new clip stops the player at 0";
    EXPECT_DOUBLE_EQ(lv.music.preciseTime(), 0.0);
}

TEST(Audio, OneShotsPlayOnceQuieterFarAwayAndFreeTheirVoice) {
    auto w = test::makeWorld();
    Audio& audio = w->service<Audio>();
    auto ones = AudioClip::fromSamples(48000, 1, std::vector<float>(4800, 1.f));
    audio.setListener({0, 0, 0});
    audio.playOneShot(ones, {0, 0, 4}, 1.f);
    std::vector<float> out(2 * 16);
    audio.mixer().mix(out.data(), 16);
    // Samples of 1 at volume 1, heard from 4 units away, come out at a quarter.
    EXPECT_FLOAT_EQ(out[0], 0.25f);
    EXPECT_EQ(audio.mixer().voiceCount(), 1u);
    // 0.2 s outlasts the 0.1 s clip, so the one-shot ends within this step and its voice must be
    // gone without any call to remove it.
    w->step(0.2f);
    EXPECT_EQ(audio.mixer().voiceCount(), 0u);
}

TEST(AudioPlayer, DestroyingThePlayerFreesItsVoice) {
    Level lv;
    lv.music.play();
    lv.world->step(0.1f);
    Audio& audio = lv.world->service<Audio>();
    EXPECT_EQ(audio.mixer().playingCount(), 1u);
    // lv.music refers to a destroyed component from here on, so the rest of the test uses only the
    // world and its Audio service.
    lv.line.destroyNow();
    lv.world->step(0.1f);
    // Counts voices, not playing ones: a voice that was merely stopped would still be held by the
    // mixer and fail this.
    EXPECT_EQ(audio.mixer().voiceCount(), 0u);
}
