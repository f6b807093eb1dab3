/*
 * Checks that audio clips survive being written and read back, and that a mixer turns clips into
 * stereo output at the right level and time. The clip tests build samples in memory, save them to
 * a temporary folder, load them again and compare, or load paths that must fail with an
 * AudioError. The mixer tests add clips as voices, start them with play, then pull frames with
 * mix, which is what moves each voice's time forward. Samples are interleaved throughout, so frame
 * f of the stereo output has its left value at 2 * f and its right at 2 * f + 1.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "engine/audio/AudioClip.h"
#include "engine/audio/Mixer.h"
#include "support/TestWorld.h"

using namespace tap;
namespace fs = std::filesystem;

namespace {
// A folder of its own for each test, removed when the program ends.
struct TempDir {
    fs::path path = test::uniqueTempDir("tapline-audio");
};
}  // namespace

TEST(AudioClip, DecodesWavFlacAndOggWithTheirLength) {
    TempDir dir;
    // The count is in floats, not frames: 44100 * 2 * 3 / 2 = 132300 values, which two channels
    // share as 66150 frames, or 1.5 s.
    auto stereo = AudioClip::fromSamples(44100, 2, std::vector<float>(44100 * 2 * 3 / 2, 0.25f));  // 1.5 s
    for (const char* ext : {".wav", ".flac", ".ogg"}) {
        fs::path file = dir.path / (std::string("clip") + ext);
        saveAudioFile(*stereo, file);
        auto clip = AudioClip::load(file);
        EXPECT_EQ(clip->channels, 2) << ext;
        EXPECT_EQ(clip->sampleRate, 44100) << ext;
        EXPECT_NEAR(clip->length(), 1.5, 1e-3) << ext;
        // Vorbis is lossy, so the level is compared loosely, and in the middle of the clip, away
        // from its edges.
        EXPECT_NEAR(clip->samples[clip->samples.size() / 2], 0.25f, 0.01f) << ext;
        EXPECT_EQ(clip->path, file.string());
    }
}

TEST(AudioClip, SamplesBeyondFullScaleAreClippedWhenSavedNotWrappedToTheOtherSign) {
    TempDir dir;
    auto loud = AudioClip::fromSamples(48000, 1, {0.5f, 1.02f, 1.5f, -1.3f, -0.25f});
    for (const char* ext : {".wav", ".flac"}) {
        fs::path file = dir.path / (std::string("loud") + ext);
        saveAudioFile(*loud, file);
        auto back = AudioClip::load(file);
        ASSERT_EQ(back->samples.size(), 5u) << ext;
        // 1.02 and 1.5 come back as 1 and -1.3 as -1, while values within range keep their level.
        const float want[] = {0.5f, 1.f, 1.f, -1.f, -0.25f};
        for (size_t i = 0; i < 5; ++i) EXPECT_NEAR(back->samples[i], want[i], 1e-3) << ext << " sample " << i;
    }
}

TEST(AudioClip, ABadOrMissingFileIsAnErrorNamingIt) {
    TempDir dir;
    fs::path junk = dir.path / "notes.ogg";
    std::ofstream(junk) << "this is not a sound";
    struct Case {
        fs::path file;
        const char* says;
    } cases[] = {{dir.path / "missing.wav", "No such file"},
                 {junk, "cannot decode"},
                 {dir.path, "is a folder"},
                 {dir.path / "pipe.wav", "is not a regular file"}};  // a pipe would block the decoder for ever
    // The pipe has to exist before the loop reaches its case, or that load would fail as a missing
    // file instead.
    ASSERT_EQ(::mkfifo((dir.path / "pipe.wav").c_str(), 0600), 0);
    for (const Case& c : cases) {
        try {
            AudioClip::load(c.file);
            // Reached only if load returns. An exception of another type is not caught here and
            // fails the test as well.
            ADD_FAILURE() << c.file << " loaded";
        } catch (const AudioError& e) {
            EXPECT_NE(std::string(e.what()).find(c.file.string()), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(saveAudioFile(*AudioClip::tone(0.1), dir.path / "clip.mp3"), AudioError);
}

TEST(Mixer, SumsVoicesAtTheirVolumeAndResamplesOtherRates) {
    Mixer m(48000);
    auto ones = AudioClip::fromSamples(48000, 1, std::vector<float>(48000, 1.f));
    auto half = AudioClip::fromSamples(24000, 2, std::vector<float>(24000 * 2, 0.5f));  // 1 s at 24 kHz
    VoiceId a = m.add(ones, 0.5f);
    VoiceId b = m.add(half, 1.f);
    m.play(a);
    m.play(b);
    std::vector<float> out(2 * 480);
    m.mix(out.data(), 480);
    // 1.0 * 0.5 from the first voice plus 0.5 * 1.0 from the second gives 1. The mono clip has to
    // reach both channels, since the next check reads the right one.
    EXPECT_FLOAT_EQ(out[0], 1.f);
    EXPECT_FLOAT_EQ(out[479 * 2 + 1], 1.f);
    EXPECT_DOUBLE_EQ(m.time(a), 0.01);
    EXPECT_NEAR(m.time(b), 0.01, 1e-12) << "a 24 kHz clip plays in real time, not twice as fast";
    // Play both to their ends: they stop there, by themselves.
    std::vector<float> big(2 * 48000);
    // 480 frames are already played, so each voice has 47520 output frames left of its second;
    // frame 47990 of this buffer lies beyond that.
    m.mix(big.data(), 48000);
    EXPECT_FALSE(m.playing(a));
    EXPECT_FALSE(m.playing(b));
    EXPECT_DOUBLE_EQ(m.time(a), 1.0);
    EXPECT_FLOAT_EQ(big[2 * 47990], 0.f) << "nothing plays past the end";
    // Playing a clip that ended starts it over.
    m.play(a);
    // The time is back at zero as soon as play returns, before anything more is mixed.
    EXPECT_DOUBLE_EQ(m.time(a), 0.0);
}

TEST(Mixer, ClicksOfAClipAtAnotherRateComeOutAtTheOutputFrameOfTheirTime) {
    // A click every half second for ten seconds; mixed at 48 kHz in device-sized
    // buffers, each must sound at 24000 * k output frames, whatever the clip's rate.
    for (int rate : {22050, 44100, 48000, 96000}) {
        std::vector<float> s(static_cast<size_t>(rate) * 10);
        // Every rate here is even, so each click falls on a whole source frame: at 22050 Hz, click
        // 3 is at 33075.
        for (int k = 0; k < 20; ++k) s[static_cast<size_t>(k) * rate / 2] = 1.f;
        Mixer m(48000);
        VoiceId v = m.add(AudioClip::fromSamples(rate, 1, std::move(s)));
        m.play(v);
        std::vector<float> out(2 * 48000 * 10), buf(2 * 256);
        // 480000 frames in blocks of 256 make exactly 1875 calls, so the voice is mixed to its
        // full ten seconds.
        for (size_t at = 0; at < out.size(); at += buf.size()) {
            m.mix(buf.data(), 256);
            std::copy(buf.begin(), buf.begin() + static_cast<long>(std::min(buf.size(), out.size() - at)),
                      out.begin() + static_cast<long>(at));
        }
        for (int k = 0; k < 20; ++k) {
            // The loudest frame near where the click belongs (the left channel).
            const int64_t want = 24000LL * k;
            int64_t best = want;
            // Clicks are 24000 frames apart, so a search of 2000 to either side cannot pick up a
            // neighbour.
            for (int64_t f = std::max<int64_t>(0, want - 2000); f < want + 2000; ++f)
                if (out[2 * f] > out[2 * best]) best = f;
            EXPECT_LE(std::abs(best - want), 1) << rate << " Hz: click " << k << " at output frame " << best;
        }
        EXPECT_NEAR(m.time(v), 10.0, 1e-9) << rate << " Hz: the play time runs with the sound";
    }
}

TEST(Mixer, LoopingVoicesWrapExactly) {
    Mixer m(48000);
    auto clip = AudioClip::fromSamples(48000, 1, std::vector<float>(4800, 1.f));  // 0.1 s
    VoiceId v = m.add(clip, 1, true);
    m.play(v);
    std::vector<float> out(2 * 1000);
    // The fifth call crosses the loop point, with 800 frames before it and 200 after. 6000 - 4800
    // leaves 1200 frames into the second lap, which is 0.025 s.
    for (int i = 0; i < 6; ++i) m.mix(out.data(), 1000);  // 6000 frames = 1.25 laps
    EXPECT_TRUE(m.playing(v));
    EXPECT_NEAR(m.time(v), 0.025, 1e-12);
    EXPECT_FLOAT_EQ(out[2 * 999], 1.f) << "no gap at the loop point";
}
