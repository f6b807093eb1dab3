/*
 * Drives one mixer voice for a scene component: the settings are held here and passed on while a
 * voice exists, and playing, pausing and seeking go to the mixer. The link to Audio is made on
 * attaching and dropped on detaching; without it playback calls return early and playback queries
 * give false or 0. The activation hook, the frame-end step and play() share one flag, which keeps
 * the automatic start from happening twice.
 */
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
    // The voice goes while the mixer can still be reached through audio_; clearing voice_ below
    // lets a later attach get a new one.
    if (voice_) audio_->mixer().remove(voice_);
    audio_->removePlayer(*this);
    audio_ = nullptr;
    voice_ = {};
}

void AudioPlayer::activationChanged(bool now) {
    if (!audio_) return;
    if (!now) {
        if (voice_) audio_->mixer().pause(voice_);  // stops the sound, keeps the play time
        return;
    }
    // With playOnLoad or the clip not set yet, loaded_ stays false, so sync() can still start the
    // sound at the frame end.
    if (!loaded_ && playOnLoad && clip_) {
        loaded_ = true;
        play();
    }
}

VoiceId AudioPlayer::voice() {
    if (!voice_ && audio_) voice_ = audio_->mixer().add(clip_, volume_, loop_);
    return voice_;
}

// Before the first play or seek there is no voice: it takes the values when it is made.
void AudioPlayer::setClip(std::shared_ptr<AudioClip> clip) {
    clip_ = std::move(clip);
    if (audio_ && voice_) audio_->mixer().setClip(voice_, clip_);
}

void AudioPlayer::setVolume(float volume) {
    volume_ = volume;
    if (audio_ && voice_) audio_->mixer().setVolume(voice_, volume_);
}

void AudioPlayer::setLoop(bool loop) {
    loop_ = loop;
    if (audio_ && voice_) audio_->mixer().setLoop(voice_, loop_);
}

void AudioPlayer::sync() {
    if (!audio_) return;
    if (!loaded_ && activeAndEnabled()) {
        // The first frame end while enabled: the scene has set the fields by now.
        loaded_ = true;
        // The chance is spent even when nothing starts here: a clip set in a later frame waits for
        // play().
        if (playOnLoad && clip_) play();
    }
}

void AudioPlayer::play() {
    if (!audio_) return;
    if (!activeAndEnabled()) {
        log().warning(describe() + ": play() on a disabled player does nothing");
        return;
    }
    if (!clip_) return;
    loaded_ = true;  // played by code: playOnLoad has nothing left to do
    audio_->mixer().play(voice());
}

void AudioPlayer::pause() {
    if (audio_ && voice_) audio_->mixer().pause(voice_);
}

void AudioPlayer::stop() {
    // Without a voice the play time already reads 0, so there is nothing to set back.
    if (!audio_ || !voice_) return;
    audio_->mixer().pause(voice_);
    audio_->mixer().seek(voice_, 0);
}

bool AudioPlayer::isPlaying() const { return audio_ && voice_ && audio_->mixer().playing(voice_); }

bool AudioPlayer::playedToEnd() const { return audio_ && voice_ && audio_->mixer().ended(voice_); }

double AudioPlayer::preciseTime() const { return audio_ && voice_ ? audio_->playTime(voice_) : 0; }

float AudioPlayer::time() const { return static_cast<float>(preciseTime()); }

void AudioPlayer::setTime(float seconds) {
    if (!audio_ || !clip_) return;
    // voice() makes the voice when there is none yet, so a seek before the first play() has
    // something to act on, and play() then uses the same voice.
    audio_->mixer().seek(voice(), seconds);
}

float AudioPlayer::length() const { return clip_ ? static_cast<float>(clip_->length()) : 0.f; }

Audio* AudioPlayer::audio() const { return audio_; }

}  // namespace tap

TAP_REGISTER(tap::AudioPlayer, tap::Component) {
    t.menu("Audio/AudioPlayer");
    t.help("Plays a clip; its play time is exact to the sample (the level's clock when it carries the music).");
    t.property("clip", &AudioPlayer::clip, &AudioPlayer::setClip);
    t.property("volume", &AudioPlayer::volume, &AudioPlayer::setVolume).range(0, 1);
    t.property("loop", &AudioPlayer::loop, &AudioPlayer::setLoop);
    // A plain field, unlike the three above: it is read only when the automatic start is decided,
    // so no voice has to be told of a change.
    TAP_FIELD(playOnLoad).help("starts playing when the scene loads");
    t.method("play", &AudioPlayer::play);
    t.method("pause", &AudioPlayer::pause);
    t.method("stop", &AudioPlayer::stop);
}
