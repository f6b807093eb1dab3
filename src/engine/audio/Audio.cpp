#include "engine/audio/Audio.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string_view>

#include "engine/audio/AudioPlayer.h"
#include "engine/base/SdlSubsystems.h"
#include "engine/log/Log.h"
#include "engine/world/World.h"

namespace tap {

namespace {

// libasound prints its own errors to standard error (nine lines when there is no sound
// card) before SDL's one failure that we report. SDL loads the library itself; loaded
// here first, it is the same library, and its error printing goes quiet.
void quietAlsaError(const char*, int, const char*, int, const char*, ...) {}

void silenceAlsa() {
    static const bool done = [] {
        void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
        if (!alsa) return false;
        using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
        using SetHandler = int (*)(Handler);
        if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) set(&quietAlsaError);
        return true;  // kept loaded: the handler lives in it
    }();
    (void)done;
}

// The world's audio may start on the thread that reads a level while the window opens.
bool initSdlAudio() {
    std::lock_guard lock(sdlSubsystemLock());
    return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}
void quitSdlAudio() {
    std::lock_guard lock(sdlSubsystemLock());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

Audio::Audio(World& world) : world_(&world), mixer_(kSampleRate) {
    players_.reserve(16);
    oneShots_.reserve(16);
    mixer_.setHeard(!world.headless());
    if (!world.headless()) openDevice();
}

Audio::~Audio() {
    serverLatency_.stop();
    if (device_) SDL_CloseAudioDevice(device_);  // waits for a running callback
    if (sdlAudio_) quitSdlAudio();
}

void Audio::openDevice() {
    // Only where SDL may pick ALSA: a driver named otherwise never loads it.
    if (const char* want = SDL_getenv("SDL_AUDIODRIVER"); !want || !*want || std::string_view(want) == "alsa") silenceAlsa();
    if (!initSdlAudio()) {
        log().warning(std::string("audio: no audio system (") + SDL_GetError() + "): playing silently");
        return;
    }
    // SDL's dummy driver takes samples at a pace of its own and plays them nowhere: a
    // music clock on it drifts from the frames for nothing heard. It is no device.
    if (const char* driver = SDL_GetCurrentAudioDriver(); driver && std::string_view(driver) == "dummy") {
        log().info("audio: the dummy driver plays nothing: playing silently on frame time");
        quitSdlAudio();
        return;
    }
    sdlAudio_ = true;
    SDL_AudioSpec want{}, have{};
    want.freq = kSampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = Mixer::kChannels;
    // A sound server mixes on a schedule of its own: a buffer of a few milliseconds
    // would run dry at the first stall of a busy machine (a gap heard, and the music
    // late from then on), so it gets a longer one, whose latency the server reports
    // and the play time takes off.
    const char* driver = SDL_GetCurrentAudioDriver();
    const bool server = driver && std::string_view(driver) == "pulseaudio";
    want.samples = server ? kServerBufferFrames : kBufferFrames;
    want.callback = &Audio::callback;
    want.userdata = this;
    // No changes allowed: SDL converts to whatever the device wants, so the mixer's
    // rate and buffer (and with them the play time) stay ours.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!device_) {
        log().warning(std::string("audio: could not open an audio device (") + SDL_GetError() + "): playing silently");
        quitSdlAudio();
        sdlAudio_ = false;
        return;
    }
    lastCallbackNs_.store(nowNs());
    SDL_PauseAudioDevice(device_, 0);
    // A sound server keeps buffers of its own between SDL and the sink; it says how
    // long they are to a client that asks.
    if (server)
        if (!serverLatency_.start()) log().info("audio: the sound server does not report its latency");
}

void Audio::callback(void* self, unsigned char* stream, int len) {
    auto* a = static_cast<Audio*>(self);
    const int frames = len / static_cast<int>(sizeof(float) * Mixer::kChannels);
    a->mixer_.mix(reinterpret_cast<float*>(stream), frames);
    a->lastCallbackNs_.store(nowNs(), std::memory_order_release);
}

double Audio::playTime(VoiceId v) {
    if (!device_ || held_) return mixer_.time(v);
    const int64_t now = nowNs();
    const double since = static_cast<double>(now - lastCallbackNs_.load(std::memory_order_acquire)) * 1e-9;
    return mixer_.heardTime(v, since, static_cast<double>(now) * 1e-9, serverLatency_.seconds());
}

void Audio::setHeld(bool held) {
    if (held == held_) return;
    held_ = held;
    pending_ = 0;
    if (!device_) return;
    SDL_PauseAudioDevice(device_, held ? 1 : 0);
    // The callback does not run while paused: the time since it ran starts again now.
    if (!held) lastCallbackNs_.store(nowNs(), std::memory_order_release);
}

void Audio::playOneShot(std::shared_ptr<AudioClip> clip, Vec3 position, float volume) {
    if (!clip) return;
    float gain = volume;
    if (hasListener_) {
        const float d = distance(position, listener_);
        if (d > 1) gain /= d;
    }
    VoiceId v = mixer_.add(std::move(clip), gain, false);
    mixer_.setOneShot(v);
    mixer_.play(v);
    oneShots_.push_back(v);
}

void Audio::setListener(Vec3 position) {
    hasListener_ = true;
    listener_ = position;
}

void Audio::setVolume(float v) {
    masterVolume_ = v;
    mixer_.setMasterVolume(v);
}

void Audio::addPlayer(AudioPlayer& p) { players_.push_back(&p); }

void Audio::removePlayer(AudioPlayer& p) { std::erase(players_, &p); }

void Audio::endOfFramePhase() {
    if (!latencyReported_ && serverLatency_.answers() >= 4) {
        latencyReported_ = true;
        log().info("audio: the sound server's output latency is " +
                   std::to_string(static_cast<int>(std::lround(serverLatency_.seconds() * 1000))) + " ms");
    }
    // Players may add or remove players while syncing (never in practice): index loop.
    for (size_t i = 0; i < players_.size(); ++i) players_[i]->sync();
    if (!device_ || held_) {
        // Headless, silent and held playback: the mixer runs on this frame's real time. No one
        // hears it, so the voices only move on (nothing is decoded or summed).
        pending_ += world_->clock().unscaledDeltaTime;
        auto frames = static_cast<int64_t>(pending_ * kSampleRate + 1e-6);
        pending_ -= static_cast<double>(frames) / kSampleRate;
        if (pending_ < 0) pending_ = 0;
        while (frames > 0) {
            const int n = static_cast<int>(std::min<int64_t>(frames, kBufferFrames));
            mixer_.advance(n);
            frames -= n;
        }
    }
    std::erase_if(oneShots_, [this](VoiceId v) {
        if (!mixer_.ended(v)) return false;
        mixer_.remove(v);
        return true;
    });
}

}  // namespace tap
