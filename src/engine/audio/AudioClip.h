#pragma once
// A sound decoded into memory: interleaved 32-bit float samples at the file's own
// sample rate. OGG Vorbis, WAV and FLAC files load through libsndfile.

#include <cstdint>
#include <filesystem>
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
    int sampleRate = 48000;
    int channels = 1;
    /// channels * frames() values, frame after frame.
    std::vector<float> samples;

    int64_t frames() const { return channels > 0 ? static_cast<int64_t>(samples.size()) / channels : 0; }
    /// Length in seconds.
    double length() const { return sampleRate > 0 ? static_cast<double>(frames()) / sampleRate : 0; }

    /// Decodes a whole file; throws AudioError naming the file when it is missing or
    /// not a sound file libsndfile can read.
    static std::shared_ptr<AudioClip> load(const std::filesystem::path& file);
    /// A clip made from samples in memory (tones, tests, tools).
    static std::shared_ptr<AudioClip> fromSamples(int sampleRate, int channels, std::vector<float> samples);
    /// A sine tone of `seconds` (mono), for tests and calibration clicks.
    static std::shared_ptr<AudioClip> tone(double seconds, float frequency = 440, int sampleRate = 48000,
                                           float amplitude = 0.5f);
};

/// Writes a clip as a sound file; the format follows the extension (.wav, .flac,
/// .ogg). Throws AudioError naming the file on failure.
void saveAudioFile(const AudioClip& clip, const std::filesystem::path& file);

}  // namespace tap

TAP_ASSET(tap::AudioClip, "AudioClip")
