#pragma once
// The audio service of a world (world.service<Audio>()): the mixer and its output.
//
// Headless worlds advance the mixer by each frame's real (unscaled) frame time at
// the end of the frame, so play times in tests are exact and repeatable. Live worlds
// open an SDL2 audio device whose callback runs the mixer; when no device opens the
// service warns once and plays silently, advancing by frame time like headless, so
// the music clock still runs. A live play time read on the main thread is the
// voice's sample count interpolated since the last callback (Mixer::heardTime), less
// the latency a sound server reports for the stream (ServerLatency).

#include <atomic>
#include <memory>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/Mixer.h"
#include "engine/audio/ServerLatency.h"
#include "engine/math/Vec.h"
#include "engine/world/Service.h"

namespace tap {

class World;
class AudioPlayer;

class Audio : public WorldService {
public:
    /// Players sync and the headless mixer runs once a frame is over (FRAME.md).
    static constexpr PhasePlace kPhases[] = {{Phase::EndOfFrame, 100}};
    static constexpr int kSampleRate = 48000;
    /// Frames per device buffer (about 5.3 ms at 48 kHz): the live play time sits
    /// inside the last buffer handed to the device (see Mixer::heardTime).
    static constexpr int kBufferFrames = 256;
    /// Frames per buffer through a sound server (about 21 ms).
    static constexpr int kServerBufferFrames = 1024;

    explicit Audio(World& world);
    ~Audio() override;

    Mixer& mixer() { return mixer_; }
    /// True when a live audio device is playing what the mixer makes.
    bool deviceOpen() const { return device_ != 0; }
    /// Seconds between a buffer handed to the device and its sound, as the sound server
    /// reports it (0 where none does); the live play time is that much behind.
    double outputLatency() const { return serverLatency_.seconds(); }

    /// Plays `clip` once, then frees its voice. `position` attenuates it against the
    /// listener (see setListener) with a 1/distance roll-off beyond 1 unit; before any
    /// listener is set, one-shots play at their given volume. One-shots outlive
    /// scene switches (a button's click goes on into the next scene).
    void playOneShot(std::shared_ptr<AudioClip> clip, Vec3 position, float volume = 1);
    void setListener(Vec3 position);
    /// Master volume applied to everything.
    void setVolume(float v);

    /// A voice's play time as heard now (exact in headless and silent playback).
    double playTime(VoiceId v);
    /// Held: the device is paused and the mixer moves on only by the frames the world
    /// steps, as in silent playback (the editor panel's pause and single steps). Let go,
    /// the device plays on from there.
    void setHeld(bool held);
    bool held() const { return held_; }

    // --- engine side
    void endOfFramePhase() override;
    void addPlayer(AudioPlayer& p);
    void removePlayer(AudioPlayer& p);
    float masterVolume() const { return masterVolume_; }

private:
    static void callback(void* self, unsigned char* stream, int len);
    void openDevice();

    World* world_;
    Mixer mixer_;
    uint32_t device_ = 0;
    bool sdlAudio_ = false;
    double pending_ = 0;  // headless: seconds of frame time not yet mixed
    std::vector<AudioPlayer*> players_;
    std::vector<VoiceId> oneShots_;
    bool hasListener_ = false;
    Vec3 listener_{};
    float masterVolume_ = 1;
    bool held_ = false;
    // Live: when the last callback ran (steady clock nanoseconds), written by it.
    std::atomic<int64_t> lastCallbackNs_{0};
    ServerLatency serverLatency_;
    bool latencyReported_ = false;
};

}  // namespace tap
