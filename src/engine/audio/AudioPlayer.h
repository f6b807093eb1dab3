#pragma once
// AudioPlayer: plays one clip from its object. Its play time (seconds, exact to the
// sample) is the level's clock when it carries the music.
//
// - play() plays on from the current play time (0 for a fresh player, the time set
//   by setTime() after a seek); a player that had played to its end starts again at 0.
// - pause() keeps the play time; setTime() seeks, playing or paused.
// - Disabling the component (or deactivating its object) stops the sound, keeping
//   the play time; enabling it again does not play unless play() is called.
//   play() on a disabled player does nothing but log a warning.
// - playOnLoad: the player starts by itself the first time it is enabled on an
//   active object (not again on later enables).
// - clip, volume and loop are properties: a change (from code, a scene file or an
//   editor command) reaches the sound at once; a new clip stops the player at 0.

#include <memory>

#include "engine/audio/AudioClip.h"
#include "engine/audio/Mixer.h"
#include "engine/reflect/ComponentType.h"
#include "engine/scene/Component.h"

namespace tap {

class Audio;

class AudioPlayer : public Component {
    TAP_COMPONENT(AudioPlayer)
public:
    const std::shared_ptr<AudioClip>& clip() const { return clip_; }
    void setClip(std::shared_ptr<AudioClip> clip);
    float volume() const { return volume_; }
    void setVolume(float volume);
    bool loop() const { return loop_; }
    void setLoop(bool loop);
    bool playOnLoad = false;

    void play();
    void pause();
    /// Stops and puts the play time back to 0.
    void stop();
    bool isPlaying() const;
    /// Played to the clip's end (not looping) and not started or set back since.
    bool playedToEnd() const;
    /// Play time in seconds.
    float time() const;
    double preciseTime() const;
    void setTime(float seconds);
    /// The clip's length in seconds (0 without a clip).
    float length() const;

    /// Audio's step at the end of each frame: the first one while enabled gives
    /// playOnLoad its chance (engine side).
    void sync();
    /// The mixer voice (empty until the player first plays or seeks).
    VoiceId voiceId() const { return voice_; }

protected:
    void attached() override;
    void detached() override;
    void activationChanged(bool now) override;

private:
    Audio* audio() const;
    VoiceId voice();
    Audio* audio_ = nullptr;
    VoiceId voice_{};
    std::shared_ptr<AudioClip> clip_;
    float volume_ = 1;
    bool loop_ = false;
    bool loaded_ = false;  // playOnLoad has had its chance
};

}  // namespace tap
