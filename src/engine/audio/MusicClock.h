#pragma once
// The music clock of a world (world.service<MusicClock>()): the level's music time,
// for everyone that keeps in step with the music.
//
// The source is the level's music player: its play time is exact to the sample
// headless (the mixer runs on frame time) and interpolated between device callbacks
// live (Audio::playTime). Without a source the clock is the world's game time.
//
// A frame covers a stretch of music time, frame(): headless and in silent playback,
// from the play time at the frame's start to where the mixer stands at its end (one
// frame time later while the music plays); live, from where the last frame's stretch
// ended to the time heard when this frame first asks. Motion that keeps in step with
// the music moves over exactly that stretch, so frames of any length add up to the
// same run.
//
// A source that is switched off (disabled, or its object inactive) keeps its play time
// but covers no music: the clock then runs on from there by the frame time, so a run
// goes on in silence, as past the music's end (below).
//
// Taps carry their own time, stamp(): the music time a tap list gives, or SDL's event
// timestamp placed on the frame's stretch by the wall clock live. A stamp always lies
// inside the frame's stretch; an event with no stamp counts at the stretch's start.
//
// Timers and routines can wait for a music time (Component::invokeAtMusic,
// `co_await untilMusic(t)`); they fire in the timer step of the first frame whose
// music time has reached it.
//
// The clock runs on past the music's end: once the source has played its clip to the
// end, the clock goes on from where the last stretch ended by the (unscaled) frame time,
// so a level longer than its music still ends at its gate or in a death. Live that is
// the wall clock's pace from the device's last sample.
//
// A music delay (the music later than the line) holds the source paused while the
// clock runs on by the frame time, runOnWhilePaused(): once the source plays again,
// the clock leads its play time by the time it ran on (lead()).

#include <cstdint>
#include <functional>

#include "engine/audio/AudioPlayer.h"
#include "engine/input/Input.h"
#include "engine/world/Service.h"

namespace tap {

class Audio;
class World;

class MusicClock : public WorldService {
public:
    struct Span {
        double start = 0;
        double end = 0;
        double length() const { return end - start; }
    };

    // At the end of each frame, after the mixer has run the frame's time: from then on a
    // clock that runs on reads the frame's end, as the mixer's play time does.
    static constexpr PhasePlace kPhases[] = {{Phase::EndOfFrame, 150}};
    void endOfFramePhase() override;

    explicit MusicClock(World& world);
    ~MusicClock() override;

    /// The player whose play time is the clock (empty: the world's game time).
    void setSource(Ref<AudioPlayer> player) {
        source_ = player;
        runOn_ = false;
        holding_ = false;
        lead_ = 0;
    }
    Ref<AudioPlayer> source() const { return source_; }
    bool hasSource() const { return static_cast<bool>(source_); }

    /// The music time now, in seconds.
    double now() const;
    /// The source is playing (false without a source).
    bool playing() const;
    /// The stretch of music time this frame covers.
    Span frame();
    /// When an event of this frame happened, in music time, inside frame().
    double stamp(const InputEvent& e);

    /// Live: the clock SDL's event timestamps are given in (seconds), read when a frame
    /// first asks for its stretch.
    void setWallClock(std::function<double()> now) { wallNow_ = std::move(now); }

    /// From the end of this frame's stretch the clock runs on by the frame time while
    /// the source is paused (true), until the source plays again or this is called with
    /// false; the source's play time then lags the clock by lead().
    void runOnWhilePaused(bool on = true);
    bool runningOn() const { return runOn_; }
    /// Seconds the clock is ahead of its source's play time (negative: behind).
    double lead() const { return lead_; }
    /// The clock stands still while the source plays on for `seconds`, and lags its play
    /// time by them from then on (a music delay that holds the line back).
    void holdWhilePlaying(double seconds);
    /// Standing still while the source plays (holdWhilePlaying).
    bool holding() const {
        if (holding_) (void)now();
        return holding_;
    }

    /// Sets the source back (or on) so that the clock reads `t` from now on: a revival,
    /// a checkpoint. Keeps the lead of a music delay.
    void seek(double t);

    void sceneUnloading(Scene&) override { setSource({}); }

private:
    bool exactPlayback() const;
    /// Running on: the clock at the start of this frame (or where it stopped, in the frame
    /// it began); ends the run-on when the source plays again.
    bool runOnTime(double& t) const;
    /// `t` (the source's time and the lead), or where the clock stands while it holds.
    double held(double t) const;
    /// The source has played to its end: the clock runs on from where it got to.
    void runOnPastEnd() const;

    World* world_;
    Audio* audio_ = nullptr;
    Ref<AudioPlayer> source_;
    std::function<double()> wallNow_;
    // Live: the stretch of the frame that asked last, and the wall time of its end.
    uint64_t spanFrame_ = 0;
    Span span_{};
    double spanWallStart_ = 0, spanWallEnd_ = 0;
    double lastEnd_ = 0, lastWall_ = 0;
    uint64_t lastFrame_ = 0;
    // Headless: the end of the last stretch handed out, and its frame.
    double exactEnd_ = 0;
    uint64_t exactFrame_ = 0;
    // Running on: where the clock stood when it began, the unscaled game time it began
    // at, and the first frame that runs on by its whole frame time.
    uint64_t endedFrame_ = 0;  // the last frame whose end-of-frame phase has run
    mutable bool holding_ = false;
    double holdAt_ = 0;
    mutable bool runOn_ = false;
    mutable double runOnFrom_ = 0, runOnSince_ = 0;
    mutable uint64_t runOnFirst_ = 0;
    mutable double lead_ = 0;
};

}  // namespace tap
