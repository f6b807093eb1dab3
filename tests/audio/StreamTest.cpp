// Streamed clips: the same sound and the same play time as a decoded clip, and lengths
// that come from what a file holds, not from what its header says.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>

#include "engine/audio/AudioClip.h"
#include "engine/audio/ClipStream.h"
#include "engine/audio/Mixer.h"
#include "engine/log/Log.h"
#include "support/TestWorld.h"

using namespace tap;
namespace fs = std::filesystem;

namespace {
// A folder of its own for each test, removed when the program ends.
struct TempDir {
    fs::path path = test::uniqueTempDir("tapline-stream");
};

/// Seconds of a chord under a little noise: every stretch of it differs from the next.
std::shared_ptr<AudioClip> music(double seconds, int rate, int channels) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
    const auto frames = static_cast<size_t>(seconds * rate);
    std::vector<float> s(frames * static_cast<size_t>(channels));
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            const double t = static_cast<double>(i) / rate;
            s[i * static_cast<size_t>(channels) + static_cast<size_t>(c)] = static_cast<float>(
                0.3 * std::sin(2 * M_PI * (220 + 110 * c) * t) + 0.2 * std::sin(2 * M_PI * 331 * t * (1 + t / 20)) +
                noise(rng));
        }
    return AudioClip::fromSamples(rate, channels, std::move(s));
}

/// The header of a FLAC file made to name another length (STREAMINFO's total samples;
/// 0 means "not known").
void setFlacLength(const fs::path& file, uint64_t frames) {
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    unsigned char b[8];
    f.seekg(18);
    f.read(reinterpret_cast<char*>(b), 8);
    uint64_t v = 0;
    for (unsigned char c : b) v = v << 8 | c;
    v = (v & ~((uint64_t(1) << 36) - 1)) | (frames & ((uint64_t(1) << 36) - 1));
    for (int i = 7; i >= 0; --i, v >>= 8) b[i] = static_cast<unsigned char>(v & 0xff);
    f.seekp(18);
    f.write(reinterpret_cast<const char*>(b), 8);
}

/// What a mixer makes of a clip: buffers of 256 frames, with seeks at some of them and
/// a loop over the end at the last.
struct Script {
    int buffer;
    enum { Seek, Loop } what;
    double seconds;
};
std::vector<float> played(std::shared_ptr<AudioClip> clip, const std::vector<Script>& script, int buffers,
                          std::vector<double>* times) {
    Mixer m(48000);
    VoiceId v = m.add(clip);
    m.play(v);
    std::vector<float> out, buf(2 * 256);
    size_t next = 0;
    for (int b = 0; b < buffers; ++b) {
        for (; next < script.size() && script[next].buffer == b; ++next) {
            if (script[next].what == Script::Loop) m.setLoop(v, true);
            m.seek(v, script[next].seconds);
        }
        m.mix(buf.data(), 256);
        out.insert(out.end(), buf.begin(), buf.end());
        times->push_back(m.time(v));
    }
    return out;
}
}  // namespace

TEST(ClipStream, AStreamedClipSoundsAndTimesAsTheDecodedOneThroughSeeksAndLoops) {
    TempDir dir;
    struct Case {
        const char* ext;
        int rate, channels;
    } cases[] = {{".ogg", 44100, 2}, {".flac", 48000, 2}, {".wav", 22050, 1}, {".ogg", 48000, 1}};
    // Forward and back, near the start (inside a seek's preroll), and over the end
    // while looping.
    const std::vector<Script> script = {
        {300, Script::Seek, 7.3}, {420, Script::Seek, 0.05}, {500, Script::Seek, 11.2}, {700, Script::Seek, 3.0},
        {900, Script::Loop, 11.9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ext) + " at " + std::to_string(c.rate) + " Hz");
        const fs::path file = dir.path / ("music" + std::to_string(c.rate) + std::to_string(c.channels) + c.ext);
        saveAudioFile(*music(12, c.rate, c.channels), file);
        auto decoded = AudioClip::load(file);
        auto streamed = AudioClip::load(file, 0);
        ASSERT_FALSE(decoded->streamed());
        ASSERT_TRUE(streamed->streamed());
        EXPECT_TRUE(streamed->samples.empty());
        EXPECT_EQ(streamed->frames(), decoded->frames()) << "the stream's length is the decoded length";
        std::vector<double> tDecoded, tStreamed;
        const auto a = played(decoded, script, 1200, &tDecoded);
        const auto b = played(streamed, script, 1200, &tStreamed);
        ASSERT_EQ(a.size(), b.size());
        size_t differ = 0, first = 0;
        for (size_t i = 0; i < a.size(); ++i)
            if (std::abs(a[i] - b[i]) > 1e-6f && differ++ == 0) first = i;
        EXPECT_EQ(differ, 0u) << "first differing sample at output frame " << first / 2;
        EXPECT_EQ(tDecoded, tStreamed) << "the play times are the same to the sample";
    }
}

TEST(ClipStream, AFileCutAfterLoadingPlaysOnAsSilenceToTheClipsLength) {
    TempDir dir;
    const fs::path file = dir.path / "cut.wav";
    saveAudioFile(*AudioClip::fromSamples(48000, 1, std::vector<float>(48000 * 2, 0.5f)), file);
    auto clip = AudioClip::load(file, 0);
    ASSERT_TRUE(clip->streamed());
    fs::resize_file(file, fs::file_size(file) / 2);
    Mixer m(48000);
    VoiceId v = m.add(clip);
    m.play(v);
    std::vector<float> buf(2 * 48000);
    m.mix(buf.data(), 48000);  // the first second, from the half the file still holds
    EXPECT_NEAR(buf[2 * 24000], 0.5f, 1e-3f);
    m.mix(buf.data(), 48000);
    EXPECT_EQ(buf[2 * 24000], 0.f);
    EXPECT_DOUBLE_EQ(m.time(v), 2.0);
    m.mix(buf.data(), 256);
    EXPECT_TRUE(m.ended(v)) << "it ends where the clip does";
}

TEST(AudioClip, TheLengthIsWhatTheFileHoldsWhateverItsHeaderSays) {
    TempDir dir;
    LogCapture quiet;
    const fs::path honest = dir.path / "honest.flac";
    saveAudioFile(*music(3, 48000, 2), honest);
    struct Case {
        const char* name;
        uint64_t headerFrames;  // what the header is made to say
        int64_t decodeAtMost;
        int64_t frames;  // the clip's length
        bool streamed;
    } cases[] = {
        // Says 2^36 - 1 frames (a 12 GB buffer by the header): decoded, 3 s.
        {"says far too long", (uint64_t(1) << 36) - 1, AudioClip::kMaxDecodedSamples, 3 * 48000, false},
        // "Length not known": decoded while it fits, streamed once it does not.
        {"says nothing, fits", 0, AudioClip::kMaxDecodedSamples, 3 * 48000, false},
        {"says nothing, streamed", 0, 48000, 3 * 48000, true},
        // A long header that is true: streamed at once, its length checked at its end.
        {"says the truth, streamed", 3 * 48000, 48000, 3 * 48000, true},
        // Shorter than the file: libsndfile stops where the header says.
        {"says too short", 1000, AudioClip::kMaxDecodedSamples, 1000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir.path / (std::string(c.name) + ".flac");
        fs::copy_file(honest, file);
        setFlacLength(file, c.headerFrames);
        const int64_t before = AudioClip::decodedBytes();
        auto clip = AudioClip::load(file, c.decodeAtMost);
        EXPECT_EQ(clip->frames(), c.frames);
        EXPECT_EQ(clip->streamed(), c.streamed);
        EXPECT_EQ(AudioClip::decodedBytes() - before, c.streamed ? 0 : c.frames * 2 * int64_t(sizeof(float)))
            << "memory is what was decoded";
        clip.reset();
        EXPECT_EQ(AudioClip::decodedBytes(), before) << "and it is given back with the clip";
    }
}
