#pragma once
// A sound: interleaved 32-bit float samples at the file's own sample rate. OGG Vorbis,
// WAV and FLAC files load through libsndfile.
//
// Short sounds are decoded into memory. Long ones (music) stay in their file and are
// decoded as they play, a window at a time for each voice (streamed(), ClipStream):
// a clip costs its samples only while they are short. A decoded clip is at most
// kMaxSeconds long (a longer file plays its first kMaxSeconds); a streamed one plays its
// whole length, up to kMaxStreamSeconds.
//
// Nothing is sized by what a file's header says: a header can lie about the length,
// so decoded clips grow by what is decoded, and the length of a streamed clip is
// checked by reading its last frame (or counted, when that fails); one that is not to be
// decoded at all (a headless world's) is measured from its Ogg pages where it has them.

#include <cstdint>
#include <filesystem>

#include "engine/base/Result.h"
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/reflect/Type.h"

namespace tap {

/// A file that could not be read or written as sound; the message names the file.
class AudioError : public std::runtime_error {
public:
    explicit AudioError(const std::string& what) : std::runtime_error(what) {}
};

class AudioClip : public Asset {
public:
    /// The longest a decoded clip plays, in seconds (30 minutes).
    static constexpr double kMaxSeconds = 30 * 60;
    /// The longest a streamed clip plays (a day): it costs a window of samples at any length.
    static constexpr double kMaxStreamSeconds = 24 * 60 * 60;
    /// Files with more samples than this (a minute of 48 kHz stereo) are streamed.
    static constexpr int64_t kMaxDecodedSamples = int64_t(60) * 48000 * 2;
    /// Every clip decoded into memory by load() together stays under this many bytes;
    /// a file that would go over is streamed instead.
    static constexpr int64_t kDecodedBudgetBytes = int64_t(256) << 20;
    static constexpr int kMaxChannels = 8;
    static constexpr int kMaxSampleRate = 384000;

    AudioClip() = default;
    AudioClip(const AudioClip&) = delete;
    AudioClip& operator=(const AudioClip&) = delete;
    ~AudioClip() override;

    int sampleRate = 48000;
    int channels = 1;
    /// channels * frames() values, frame after frame; empty when the clip is streamed.
    std::vector<float> samples;

    int64_t frames() const {
        if (streamed()) return streamFrames_;
        return channels > 0 ? static_cast<int64_t>(samples.size()) / channels : 0;
    }
    /// Length in seconds.
    double length() const { return sampleRate > 0 ? static_cast<double>(frames()) / sampleRate : 0; }
    /// Played from its file as it plays (see ClipStream), not held in memory.
    bool streamed() const { return !streamFile_.empty(); }
    /// The file a streamed clip is read from.
    const std::filesystem::path& streamFile() const { return streamFile_; }

    /// How far a file that is only measured (decodeAtMost 0) is checked.
    enum class Check {
        /// What playing it needs: its format and its length. An Ogg Vorbis file of up to
        /// two megabytes is measured from its pages without setting up its decoder (see
        /// OggVorbisPages.h); a longer one, or one whose pages do not add up, is opened
        /// by libsndfile as any other file.
        WhatPlays,
        /// Everything libsndfile checks when it opens the file (validating).
        Decoder,
    };
    /// Reads a file; fails when it is missing or not a regular file, is not a sound file
    /// libsndfile can read, or has no plausible channels or sample rate (the reason
    /// does not name the file: the caller does). A file with more than `decodeAtMost`
    /// samples (or over the memory budget) is streamed.
    static Result<std::shared_ptr<AudioClip>> read(const std::filesystem::path& file,
                                                   int64_t decodeAtMost = kMaxDecodedSamples,
                                                   Check check = Check::WhatPlays);
    /// read() for code that has no way to go on without the sound (tools, tests):
    /// throws AudioError naming the file.
    static std::shared_ptr<AudioClip> load(const std::filesystem::path& file,
                                           int64_t decodeAtMost = kMaxDecodedSamples, Check check = Check::WhatPlays);
    /// A clip made from samples in memory (tones, tests, tools).
    static std::shared_ptr<AudioClip> fromSamples(int sampleRate, int channels, std::vector<float> samples);
    /// A sine tone of `seconds` (mono), for tests and calibration clicks.
    static std::shared_ptr<AudioClip> tone(double seconds, float frequency = 440, int sampleRate = 48000,
                                           float amplitude = 0.5f);
    /// Bytes of samples that load() holds in memory now, over every clip.
    static int64_t decodedBytes();

private:
    std::filesystem::path streamFile_;
    int64_t streamFrames_ = 0;
    int64_t budgeted_ = 0;  // bytes this clip counts in decodedBytes()
};

/// Writes a clip as a sound file; the format follows the extension (.wav, .flac,
/// .ogg). Throws AudioError naming the file on failure.
void saveAudioFile(const AudioClip& clip, const std::filesystem::path& file);

}  // namespace tap

TAP_ASSET(tap::AudioClip, "AudioClip")
