#include "engine/audio/MusicClock.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/Audio.h"
#include "engine/world/World.h"

namespace tap {

MusicClock::MusicClock(World& world) : world_(&world), audio_(&world.service<Audio>()) {
    world.timers().setMusicClock([this] { return now(); });
}

MusicClock::~MusicClock() { world_->timers().setMusicClock({}); }

double MusicClock::now() const {
    if (AudioPlayer* p = source_.get()) {
        double t = 0;
        if (runOnTime(t)) return t;
        return p->preciseTime() + lead_;
    }
    return world_->time();
}

bool MusicClock::runOnTime(double& t) const {
    if (!runOn_) return false;
    const Clock& c = world_->clock();
    const double frameStart = c.unscaledTime - c.unscaledDeltaTime;
    t = runOnFrom_ + (c.frame >= runOnFirst_ ? std::max(0.0, frameStart - runOnSince_) : 0.0);
    AudioPlayer* p = source_.get();
    if (p && !p->isPlaying()) return true;
    // The source plays again: from here on the clock is its play time and the lead.
    runOn_ = false;
    if (p) lead_ = t - p->preciseTime();
    return false;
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
    // not the run: the frame then covers its game time, as without a source.
    AudioPlayer* p = source_.get();
    if (!p || !p->activeAndEnabled()) return {c.time - c.deltaTime, c.time};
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
        Span s{t, playing() ? t + c.unscaledDeltaTime : t};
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
