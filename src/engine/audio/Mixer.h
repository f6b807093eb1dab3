#pragma once
// The mixer: every playing voice summed into interleaved stereo float output.
// A voice's play time is its own count of mixed samples divided by the sample
// rate, so it is exact to the sample, not to the audio buffer.
//
// A voice of a streamed clip decodes its clip as it plays (its own ClipStream, opened
// on the main thread when the voice gets the clip); its play time is counted the same way.
//
// Thread safety: the live backend calls mix() from the audio device's thread; every
// other call comes from the main thread. One mutex guards the voices.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/ClipStream.h"

namespace tap {

struct VoiceId {
    uint32_t index = 0;  // 0 is never handed out
    uint32_t gen = 0;
    explicit operator bool() const { return index != 0; }
    bool operator==(const VoiceId&) const = default;
};

class Mixer {
public:
    static constexpr int kChannels = 2;

    explicit Mixer(int sampleRate = 48000);
    int sampleRate() const { return sampleRate_; }

    /// A new voice, stopped at time 0.
    VoiceId add(std::shared_ptr<const AudioClip> clip, float volume = 1, bool loop = false);
    void remove(VoiceId v);
    bool exists(VoiceId v) const;

    /// A different clip stops the voice and puts it back to 0.
    void setClip(VoiceId v, std::shared_ptr<const AudioClip> clip);
    void setVolume(VoiceId v, float volume);
    void setLoop(VoiceId v, bool loop);
    /// A voice that frees itself when it reaches its end (one-shot sounds).
    void setOneShot(VoiceId v);

    /// Plays on from the current time; a voice that had played to its end starts at 0.
    void play(VoiceId v);
    void pause(VoiceId v);
    bool playing(VoiceId v) const;
    /// Played to its end (not looping), or gone.
    bool ended(VoiceId v) const;
    /// Seconds: mixed samples since the last seek, over the clip's sample rate.
    double time(VoiceId v) const;
    /// Moves the voice to `seconds` (clamped to the clip), playing or paused.
    void seek(VoiceId v, double seconds);

    /// The play time a listener hears now, `secondsSinceMix` after the last mix()
    /// call, `now` being the caller's clock in seconds: it runs on that clock, leaning
    /// toward the start of the last buffer plus the time since (by at most a tenth of
    /// the time passed, so bunched callbacks never make it jump), never past the
    /// samples mixed and never backwards (seeks excepted). Main thread only.
    /// `latency`: seconds that lie between a buffer handed to the device and its sound
    /// (a sound server's buffers), taken off as well.
    double heardTime(VoiceId v, double secondsSinceMix, double now, double latency = 0);

    /// Applied to every voice.
    void setMasterVolume(float volume);
    /// Unheard (a headless world's mixer), a streamed clip's file is opened only when its
    /// frames are first mixed; heard, when its voice is made, so the mixing thread never
    /// waits on a file being opened.
    void setHeard(bool heard) { heard_ = heard; }

    /// Overwrites `out` with `frames` frames of stereo (2 * frames floats).
    void mix(float* out, int frames);
    /// Moves every voice on by `frames` as mix() would, without making the sound
    /// (playback with no device: only the play times matter).
    void advance(int frames);
    /// Frames of output mixed so far, and by the last mix() call.
    uint64_t framesMixed() const;
    int lastMixFrames() const;
    size_t voiceCount() const;
    size_t playingCount() const;

private:
    struct Voice {
        uint32_t gen = 1;
        bool used = false;
        std::shared_ptr<const AudioClip> clip;
        std::unique_ptr<ClipStream> stream;  // a streamed clip's decoder
        float volume = 1;
        bool loop = false;
        bool playing = false;
        bool oneShot = false;
        bool ended = false;  // played to its end (not looping)
        double anchor = 0;   // clip frame at the last seek (or loop wrap)
        int64_t mixed = 0;   // output frames mixed since the anchor
        double step = 1;     // clip frames per output frame
        // Main thread: what heardTime() said last, and the lowest it may say.
        double lastHeard = -1;
        double lastNow = 0;
        double floor = 0;
        uint32_t laps = 0, heardLaps = 0;  // loop wraps, counted by mix() and seen by heardTime()
    };
    Voice* find(VoiceId v);
    const Voice* find(VoiceId v) const;
    static double positionOf(const Voice& v) { return v.anchor + static_cast<double>(v.mixed) * v.step; }
    double timeOf(const Voice& v) const;
    void retune(Voice& v) const;
    void run(float* out, int frames);
    /// Frames [first, first + count) of the voice's clip (count within a stream's window).
    static const float* framesOf(Voice& v, int64_t first, int count);
    std::unique_ptr<ClipStream> streamFor(const std::shared_ptr<const AudioClip>& clip) const;
    bool heard_ = true;

    int sampleRate_;
    mutable std::mutex mutex_;
    std::vector<Voice> voices_;
    std::vector<uint32_t> free_;
    uint64_t framesMixed_ = 0;
    int lastMixFrames_ = 0;
    float master_ = 1;
};

}  // namespace tap
