#include "engine/audio/MusicClock.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/Audio.h"
#include "engine/world/World.h"

namespace tap {

namespace {
// A source that covers no more music: played to its end, or switched off (a level's
// "stop the music" zone). The clock then runs on by the frame time.
bool silent(const AudioPlayer& p) { return !p.activeAndEnabled() || p.playedToEnd(); }
}  // namespace

MusicClock::MusicClock(World& world) : world_(&world), audio_(&world.service<Audio>()) {
    world.timers().setMusicClock([this] { return now(); });
}

MusicClock::~MusicClock() { world_->timers().setMusicClock({}); }

double MusicClock::now() const {
    if (AudioPlayer* p = source_.get()) {
        if (!runOn_ && silent(*p)) runOnPastEnd();
        double t = 0;
        if (runOnTime(t)) return t;
        return held(p->preciseTime() + lead_);
    }
    return world_->time();
}

bool MusicClock::runOnTime(double& t) const {
    if (!runOn_) return false;
    const Clock& c = world_->clock();
    // Inside a frame the clock stands at the frame's start; once the frame is over, at its end.
    const double frameStart = endedFrame_ == c.frame ? c.unscaledTime : c.unscaledTime - c.unscaledDeltaTime;
    t = runOnFrom_ + (c.frame >= runOnFirst_ ? std::max(0.0, frameStart - runOnSince_) : 0.0);
    AudioPlayer* p = source_.get();
    if (p && !p->isPlaying()) return true;
    // The source plays again: from here on the clock is its play time and the lead.
    runOn_ = false;
    if (p) lead_ = t - p->preciseTime();
    return false;
}

void MusicClock::runOnPastEnd() const {
    const Clock& c = world_->clock();
    AudioPlayer* p = source_.get();
    // From the end of the last stretch handed out: the frame that saw the end covered
    // its whole time, past the clip's last sample.
    const bool exact = exactPlayback();
    const uint64_t asked = exact ? exactFrame_ : spanFrame_;
    const double end = exact ? exactEnd_ : span_.end;
    const double heard = p ? p->preciseTime() + lead_ : 0;
    if (asked == c.frame || endedFrame_ == c.frame) {
        // This frame's stretch was handed out, or the frame is over: on from the next frame.
        runOnFrom_ = asked == c.frame ? end : heard;
        runOnSince_ = c.unscaledTime;
        runOnFirst_ = c.frame + 1;
    } else {
        runOnFrom_ = asked + 1 == c.frame ? std::max(end, heard) : heard;
        runOnSince_ = c.unscaledTime - c.unscaledDeltaTime;
        runOnFirst_ = c.frame;
    }
    runOn_ = true;
}

double MusicClock::held(double t) const {
    if (!holding_) return t;
    if (t < holdAt_) return holdAt_;
    holding_ = false;  // the music has caught up: the clock goes on from where it stood
    return t;
}

void MusicClock::holdWhilePlaying(double seconds) {
    if (!source_ || !(seconds > 0)) return;
    // From the end of this frame's stretch when it was handed out already.
    const uint64_t frame = world_->frame();
    if (exactPlayback() ? exactFrame_ == frame : spanFrame_ == frame) holdAt_ = exactPlayback() ? exactEnd_ : span_.end;
    else holdAt_ = now();
    lead_ -= seconds;
    holding_ = true;
}

void MusicClock::endOfFramePhase() { endedFrame_ = world_->frame(); }

void MusicClock::seek(double t) {
    AudioPlayer* p = source_.get();
    if (!p) return;
    runOn_ = false;
    p->setTime(static_cast<float>(std::max(0.0, t - lead_)));
    // A live stretch goes on from the new time, not from where the last one ended.
    lastFrame_ = 0;
}

void MusicClock::runOnWhilePaused(bool on) {
    if (!on) {
        double t = 0;
        if (runOnTime(t)) {
            runOn_ = false;
            if (AudioPlayer* p = source_.get()) lead_ = t - p->preciseTime();
        }
        return;
    }
    if (runOn_ || !source_) return;
    const Clock& c = world_->clock();
    // When this frame's stretch was handed out already, the line has got to its end:
    // the clock runs on from there with the next frame. Otherwise this frame runs on.
    const bool asked = exactPlayback() ? exactFrame_ == c.frame : spanFrame_ == c.frame;
    if (asked) {
        runOnFrom_ = exactPlayback() ? exactEnd_ : span_.end;
        runOnSince_ = c.unscaledTime;
        runOnFirst_ = c.frame + 1;
    } else {
        runOnFrom_ = now();
        runOnSince_ = c.unscaledTime - c.unscaledDeltaTime;
        runOnFirst_ = c.frame;
    }
    runOn_ = true;
}

bool MusicClock::playing() const {
    AudioPlayer* p = source_.get();
    return p && p->isPlaying();
}

bool MusicClock::exactPlayback() const { return !audio_->deviceOpen(); }

MusicClock::Span MusicClock::frame() {
    const Clock& c = world_->clock();
    // A music player switched off (a level's "stop the music" zone) stops its sound but
    // not the run, nor does the music's end: the clock runs on by the frame time.
    AudioPlayer* p = source_.get();
    if (!p) return {c.time - c.deltaTime, c.time};
    if (!runOn_ && silent(*p)) runOnPastEnd();
    if (double t = 0; runOnTime(t)) {
        // Running on while the source waits: the frame covers its own time (none in the
        // frame the run-on began: that frame's stretch was handed out already).
        const Span s{t, c.frame >= runOnFirst_ ? t + c.unscaledDeltaTime : t};
        if (!exactPlayback() && spanFrame_ != c.frame) {
            // Live: the next stretch goes on from here once the source plays again.
            const double wall = wallNow_ ? wallNow_() : 0;
            span_ = s;
            spanWallStart_ = lastFrame_ + 1 == c.frame ? lastWall_ : wall;
            spanWallEnd_ = wall;
            spanFrame_ = c.frame;
            lastEnd_ = s.end;
            lastWall_ = wall;
            lastFrame_ = c.frame;
        }
        return s;
    }
    if (exactPlayback()) {
        // The mixer runs at the end of the frame by its real frame time: the frame
        // covers the music from here to there.
        double t = now();
        Span s{t, playing() ? held(p->preciseTime() + lead_ + c.unscaledDeltaTime) : t};
        exactEnd_ = s.end;
        exactFrame_ = c.frame;
        return s;
    }
    if (spanFrame_ == c.frame) {
        // The music may have started since the frame first asked: it has not played yet.
        return span_;
    }
    double end = now();
    double wall = wallNow_ ? wallNow_() : 0;
    double start = end;
    double wallStart = wall;
    // Go on from where the last frame left off when that was the frame before and the
    // music has not been set back; otherwise the stretch starts now.
    if (lastFrame_ + 1 == c.frame && lastEnd_ <= end && end - lastEnd_ < 0.5) {
        start = lastEnd_;
        wallStart = lastWall_;
    }
    span_ = {start, end};
    spanWallStart_ = wallStart;
    spanWallEnd_ = wall;
    spanFrame_ = c.frame;
    lastEnd_ = end;
    lastWall_ = wall;
    lastFrame_ = c.frame;
    return span_;
}

double MusicClock::stamp(const InputEvent& e) {
    Span s = frame();
    double t = s.start;
    if (!std::isnan(e.musicTime)) {
        t = e.musicTime;
    } else if (!std::isnan(e.wallTime) && wallNow_ && !exactPlayback() && spanFrame_ == world_->frame()) {
        // The event's wall time, placed on the frame's stretch of music.
        double wall = spanWallEnd_ - spanWallStart_;
        t = wall > 1e-6 ? s.start + (e.wallTime - spanWallStart_) / wall * s.length() : s.end;
    }
    return std::clamp(t, s.start, s.end);
}

}  // namespace tap
