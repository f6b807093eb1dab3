#include "engine/audio/AudioPlayer.h"

#include "engine/audio/Audio.h"
#include "engine/log/Log.h"
#include "engine/world/World.h"

namespace tap {

void AudioPlayer::attached() {
    if (object().isTemplate()) return;  // templates make no sound; their clones do
    audio_ = &world().service<Audio>();
    audio_->addPlayer(*this);
}

void AudioPlayer::detached() {
    if (!audio_) return;
    if (voice_) audio_->mixer().remove(voice_);
    audio_->removePlayer(*this);
    audio_ = nullptr;
    voice_ = {};
    voiceClip_.reset();
}

void AudioPlayer::activationChanged(bool now) {
    if (!audio_) return;
    if (!now) {
        if (voice_) audio_->mixer().pause(voice_);  // stops the sound, keeps the play time
        return;
    }
    if (!loaded_ && playOnLoad && clip) {
        loaded_ = true;
        play();
    }
}

VoiceId AudioPlayer::voice() {
    if (!voice_ && audio_) {
        voice_ = audio_->mixer().add(clip, volume, loop);
        voiceClip_ = clip;
    }
    return voice_;
}

void AudioPlayer::sync() {
    if (!audio_) return;
    if (voice_) {
        Mixer& m = audio_->mixer();
        if (clip != voiceClip_) {
            m.setClip(voice_, clip);
            voiceClip_ = clip;
        }
        m.setVolume(voice_, volume);
        m.setLoop(voice_, loop);
    }
    if (!loaded_ && activeAndEnabled()) {
        // The first frame end while enabled: the scene has set the fields by now.
        loaded_ = true;
        if (playOnLoad && clip) play();
    }
}

void AudioPlayer::play() {
    if (!audio_) return;
    if (!activeAndEnabled()) {
        log().warning(describe() + ": play() on a disabled player does nothing");
        return;
    }
    if (!clip) return;
    VoiceId v = voice();
    sync();
    audio_->mixer().play(v);
}

void AudioPlayer::pause() {
    if (audio_ && voice_) audio_->mixer().pause(voice_);
}

void AudioPlayer::stop() {
    if (!audio_ || !voice_) return;
    audio_->mixer().pause(voice_);
    audio_->mixer().seek(voice_, 0);
}

bool AudioPlayer::isPlaying() const { return audio_ && voice_ && audio_->mixer().playing(voice_); }

double AudioPlayer::preciseTime() const { return audio_ && voice_ ? audio_->playTime(voice_) : 0; }

float AudioPlayer::time() const { return static_cast<float>(preciseTime()); }

void AudioPlayer::setTime(float seconds) {
    if (!audio_ || !clip) return;
    VoiceId v = voice();
    sync();
    audio_->mixer().seek(v, seconds);
}

float AudioPlayer::length() const { return clip ? static_cast<float>(clip->length()) : 0.f; }

Audio* AudioPlayer::audio() const { return audio_; }

}  // namespace tap

TAP_REGISTER(tap::AudioPlayer, tap::Component) {
    t.menu("Audio/AudioPlayer");
    t.help("Plays a clip; its play time is exact to the sample (the level's clock when it carries the music).");
    t.field(&AudioPlayer::clip, "clip");
    t.field(&AudioPlayer::volume, "volume").range(0, 1);
    t.field(&AudioPlayer::loop, "loop");
    t.field(&AudioPlayer::playOnLoad, "playOnLoad").help("starts playing when the scene loads");
    t.method("play", &AudioPlayer::play);
    t.method("pause", &AudioPlayer::pause);
    t.method("stop", &AudioPlayer::stop);
}
