/*
 * Sums voices into stereo output by walking a position through each clip. The position is anchor +
 * mixed * step in clip frames: seeks, restarts and loop wraps set the anchor and zero the count,
 * run() raises the count, and play times are derived from it. mix() and advance() share run(), so
 * both move the voices alike. Callers hold a slot index with a generation, which find() checks on
 * each use. The private helpers take no lock: the public methods lock the mutex before calling
 * them, except for streamFor(), which is meant to run before the lock.
 */
#include "engine/audio/Mixer.h"

#include <algorithm>
#include <cmath>

namespace tap {

// A rate of zero or less falls back to 48000, since step and buffer lengths are divided by it.
Mixer::Mixer(int sampleRate) : sampleRate_(sampleRate > 0 ? sampleRate : 48000) {
    voices_.resize(1);  // index 0 is never handed out
    voices_.reserve(64);
}

// The generation tells a reused slot from its earlier owner: once {3, 1} is removed, slot 3 has
// generation 2, so the old id finds nothing while {3, 2} works. The mutex must be held, and the
// pointer must not outlive the lock, because add() can grow the vector and move the voices.
Mixer::Voice* Mixer::find(VoiceId v) {
    if (v.index == 0 || v.index >= voices_.size()) return nullptr;
    Voice& x = voices_[v.index];
    return x.used && x.gen == v.gen ? &x : nullptr;
}
const Mixer::Voice* Mixer::find(VoiceId v) const { return const_cast<Mixer*>(this)->find(v); }

// Needed after each change of clip. A 44100 Hz clip on a 48000 Hz output gets step 0.91875, so
// 48000 output frames cover 44100 clip frames, one second.
void Mixer::retune(Voice& v) const {
    v.step = v.clip ? static_cast<double>(v.clip->sampleRate) / sampleRate_ : 1.0;
}

double Mixer::timeOf(const Voice& v) const {
    if (!v.clip || v.clip->sampleRate <= 0) return 0;
    return positionOf(v) / v.clip->sampleRate;
}

// A null result for a clip in memory is what makes framesOf() read the samples directly.
std::unique_ptr<ClipStream> Mixer::streamFor(const std::shared_ptr<const AudioClip>& clip) const {
    if (!clip || !clip->streamed()) return nullptr;
    auto stream = std::make_unique<ClipStream>(clip);
    if (heard_) stream->open();
    return stream;
}

// The result is interleaved by the clip's own channel count. The voice must have a clip, and for a
// stream the count must fit its window, which run() sees to.
const float* Mixer::framesOf(Voice& v, int64_t first, int count) {
    if (v.stream) return v.stream->frames(first, count);
    return v.clip->samples.data() + first * v.clip->channels;
}

VoiceId Mixer::add(std::shared_ptr<const AudioClip> clip, float volume, bool loop) {
    std::unique_ptr<ClipStream> stream = streamFor(clip);  // opens the file outside the lock
    std::lock_guard lock(mutex_);
    uint32_t i;
    if (!free_.empty()) {
        i = free_.back();
        free_.pop_back();
    } else {
        i = static_cast<uint32_t>(voices_.size());
        voices_.emplace_back();
    }
    Voice& v = voices_[i];
    // The generation outlives the reset of the slot; starting again at 1 would let ids of removed
    // voices match the new one.
    uint32_t gen = v.gen;
    v = Voice{};
    v.gen = gen;
    v.used = true;
    v.clip = std::move(clip);
    v.stream = std::move(stream);
    v.volume = volume;
    v.loop = loop;
    retune(v);
    return {i, gen};
}

void Mixer::remove(VoiceId id) {
    std::shared_ptr<const AudioClip> last;  // released outside the lock
    std::unique_ptr<ClipStream> stream;
    // Locked after the two locals are declared: locals are destroyed in reverse order, so the
    // mutex is released before the clip and the stream go.
    std::lock_guard lock(mutex_);
    Voice* v = find(id);
    if (!v) return;
    last = std::move(v->clip);
    stream = std::move(v->stream);
    v->used = false;
    v->playing = false;
    // Makes every copy of this id stale before the slot goes back on the free list.
    ++v->gen;
    free_.push_back(id.index);
}

bool Mixer::exists(VoiceId v) const {
    std::lock_guard lock(mutex_);
    return find(v) != nullptr;
}

void Mixer::setClip(VoiceId id, std::shared_ptr<const AudioClip> clip) {
    {
        std::lock_guard lock(mutex_);
        Voice* v = find(id);
        // Setting the clip the voice already has leaves its position and playback untouched.
        if (!v || v->clip == clip) return;
    }
    std::unique_ptr<ClipStream> stream = streamFor(clip);  // swapped with the old one, closed outside the lock
    std::shared_ptr<const AudioClip> last;
    std::lock_guard lock(mutex_);
    // Looked up afresh, as the lock was dropped while the stream was made and the earlier pointer
    // can't be relied on.
    Voice* v = find(id);
    if (!v) return;
    last = std::move(v->clip);
    v->clip = std::move(clip);
    std::swap(v->stream, stream);
    v->playing = false;
    v->ended = false;
    v->anchor = 0;
    v->mixed = 0;
    v->floor = 0;
    v->lastHeard = -1;
    retune(*v);
}

void Mixer::setVolume(VoiceId id, float volume) {
    std::lock_guard lock(mutex_);
    // A NaN volume would spread through the sum to the other voices' sound, so non-finite values
    // mute the voice.
    if (Voice* v = find(id)) v->volume = std::isfinite(volume) ? volume : 0.f;
}

void Mixer::setLoop(VoiceId id, bool loop) {
    std::lock_guard lock(mutex_);
    if (Voice* v = find(id)) v->loop = loop;
}

void Mixer::setOneShot(VoiceId id) {
    std::lock_guard lock(mutex_);
    if (Voice* v = find(id)) v->oneShot = true;
}

void Mixer::play(VoiceId id) {
    std::lock_guard lock(mutex_);
    Voice* v = find(id);
    if (!v || !v->clip) return;
    // The position is tested as well as the flag because seek() to the very end clears `ended`;
    // play() then starts from 0 too.
    if (v->ended || positionOf(*v) >= static_cast<double>(v->clip->frames())) {
        v->anchor = 0;
        v->mixed = 0;
        v->ended = false;
    }
    if (!v->playing) {
        v->playing = true;
        // The heard time may not fall below the point where playback starts, even while the buffer
        // and latency taken off would put it earlier. Clearing lastHeard starts the smoothing
        // anew.
        v->floor = timeOf(*v);
        v->lastHeard = -1;
    }
}

void Mixer::pause(VoiceId id) {
    std::lock_guard lock(mutex_);
    if (Voice* v = find(id)) v->playing = false;
}

bool Mixer::playing(VoiceId id) const {
    std::lock_guard lock(mutex_);
    const Voice* v = find(id);
    return v && v->playing;
}

bool Mixer::ended(VoiceId id) const {
    std::lock_guard lock(mutex_);
    const Voice* v = find(id);
    // A removed voice counts as ended, so a caller waiting for the end isn't left waiting.
    return !v || v->ended;
}

double Mixer::time(VoiceId id) const {
    std::lock_guard lock(mutex_);
    const Voice* v = find(id);
    return v ? timeOf(*v) : 0;
}

void Mixer::seek(VoiceId id, double seconds) {
    std::lock_guard lock(mutex_);
    Voice* v = find(id);
    if (!v || !v->clip) return;
    if (!std::isfinite(seconds)) seconds = 0;
    const double frames = static_cast<double>(v->clip->frames());
    // The clip's end itself is allowed: a playing voice then ends or wraps in the next run().
    v->anchor = std::clamp(seconds * v->clip->sampleRate, 0.0, frames);
    v->mixed = 0;
    v->ended = false;
    v->floor = timeOf(*v);
    v->lastHeard = -1;
}

double Mixer::heardTime(VoiceId id, double secondsSinceMix, double now, double latency) {
    std::lock_guard lock(mutex_);
    Voice* v = find(id);
    if (!v) return 0;
    const double exact = timeOf(*v);
    // A stopped voice reports its exact position, with no buffer or latency taken off.
    if (!v->playing) {
        v->lastHeard = exact;
        v->lastNow = now;
        return exact;
    }
    if (v->laps != v->heardLaps) {  // it looped since: start over from the loop point
        v->heardLaps = v->laps;
        v->lastHeard = -1;
        v->floor = 0;
    }
    // Where the device is in the buffer it plays: the start of the last buffer mixed
    // plus the time since that callback.
    const double buffer = static_cast<double>(lastMixFrames_) / sampleRate_;
    // With 1.000 s mixed, a 480-frame buffer at 48000 Hz (0.010), latency 0.020 and 0.004 since
    // the mix, the target is 0.974. The lower bound is min(floor, exact) because std::clamp needs
    // its bounds in order.
    const double target = std::clamp(exact - buffer - std::max(0.0, latency) + std::clamp(secondsSinceMix, 0.0, buffer),
                                     std::min(v->floor, exact), exact);
    double t = target;
    if (v->lastHeard >= 0) {
        // Run on the wall clock and lean toward the target by at most a tenth of the
        // time passed, so late or bunched callbacks never make the clock jump; a big
        // gap (a stall) is taken at once.
        const double passed = std::max(0.0, now - v->lastNow);
        const double predicted = v->lastHeard + passed;
        const double error = target - predicted;
        constexpr double kResync = 0.05;
        // If 0.960 was heard last and 0.016 s passed, 0.976 is predicted; a target of 0.974 is
        // 0.002 behind, but the correction is held to 0.0016, giving 0.9744.
        if (std::abs(error) < kResync) t = predicted + std::clamp(error, -0.1 * passed, 0.1 * passed);
    }
    // A target behind the last answer makes the clock stand still instead of going back. The cap
    // at `exact` comes last, so it wins.
    t = std::min(std::max(t, v->lastHeard), exact);
    v->lastHeard = t;
    v->lastNow = now;
    return t;
}

void Mixer::setMasterVolume(float volume) {
    std::lock_guard lock(mutex_);
    master_ = std::isfinite(volume) ? std::max(0.f, volume) : 0.f;
}

void Mixer::mix(float* out, int frames) {
    std::lock_guard lock(mutex_);
    // Checked before the cast to size_t, which would turn a negative count into a huge one.
    if (frames <= 0) return;
    std::fill(out, out + static_cast<size_t>(frames) * kChannels, 0.f);
    run(out, frames);
}

void Mixer::advance(int frames) {
    std::lock_guard lock(mutex_);
    if (frames <= 0) return;
    run(nullptr, frames);
}

// One pass over the voices; without `out` only their positions move, by the same runs.
void Mixer::run(float* out, int frames) {
    for (Voice& v : voices_) {
        if (!v.used || !v.playing || !v.clip) continue;
        const AudioClip& c = *v.clip;
        const int64_t total = c.frames();
        const int ch = c.channels;
        const float g = v.volume * master_;
        // A stream holds a window of frames at a time: runs stay inside it.
        const int64_t window = v.stream ? ClipStream::kWindow : total + 2;
        // Must come before the loop below, which wraps positions by the clip's length.
        if (total <= 0) {
            v.playing = false;
            v.ended = true;
            continue;
        }
        int done = 0;
        while (done < frames) {
            double pos = positionOf(v);
            if (pos >= static_cast<double>(total)) {
                if (v.loop) {
                    // Keeps the overshoot, so the loop stays in time: position 100.4 in a clip of
                    // 100 frames goes on from 0.4. The lap count lets heardTime() accept the step
                    // back.
                    v.anchor = std::fmod(pos, static_cast<double>(total));
                    v.mixed = 0;
                    ++v.laps;
                    continue;
                }
                v.playing = false;
                v.ended = true;
                break;
            }
            float* o = out ? out + static_cast<size_t>(done) * kChannels : nullptr;
            // With step 1 and a whole anchor each position is a whole frame, so the cast below
            // loses nothing. A seek between two frames takes the interpolating branch even at
            // equal rates.
            if (v.step == 1.0 && v.anchor == std::floor(v.anchor)) {
                // Same rate as the output: a plain copy-add, no interpolation.
                const int64_t at = static_cast<int64_t>(pos);
                // With 480 frames wanted at position 900 of 1000, the run is 100 frames; the next
                // turn of the loop wraps or ends the voice.
                const int n = static_cast<int>(std::min<int64_t>({frames - done, total - at, window}));
                // advance() skips the fetch, so a stream decodes nothing when only time moves.
                if (o) {
                    const float* src = framesOf(v, at, n);
                    if (ch == 1) {
                        for (int i = 0; i < n; ++i) {
                            const float x = src[i] * g;
                            o[2 * i] += x;
                            o[2 * i + 1] += x;
                        }
                    } else {
                        for (int i = 0; i < n; ++i) {
                            // The stride is the clip's channel count, so channels past the second
                            // are left out.
                            o[2 * i] += src[i * ch] * g;
                            o[2 * i + 1] += src[i * ch + 1] * g;
                        }
                    }
                }
                v.mixed += n;
                done += n;
            } else {
                // Another rate: linear interpolation between the clip's frames. The run
                // stops before the last frame, whose neighbour is the loop point or itself.
                // One frame short of the fixed-point rounding, so a + 1 stays inside.
                const double last = static_cast<double>(total - 1) - 1e-3;
                int n = 0;
                if (pos < last) {
                    // For 100 frames, position 97 and step 0.5, `last` is 98.999 and room is 4:
                    // samples at 97, 97.5, 98 and 98.5. The next position, 99, is left to the
                    // last-frame case.
                    const double room = std::ceil((last - pos) / v.step);
                    // The frames a run reads fit in a stream's window.
                    const double fits = v.stream ? std::max(1.0, std::floor(static_cast<double>(window - 3) / v.step))
                                                 : static_cast<double>(frames);
                    n = static_cast<int>(std::min<double>({static_cast<double>(frames - done), std::max(1.0, room), fits}));
                }
                if (o && n > 0) {
                    // 32.32 fixed point inside the run: integer steps, no drift that matters
                    // (the play time itself comes from the sample count, not from this).
                    constexpr double kOne = 4294967296.0;
                    // The upper 32 bits hold the clip frame and the lower 32 the fraction, so
                    // positions must stay below 2^32 frames.
                    uint64_t p = static_cast<uint64_t>(pos * kOne);
                    const auto stepFx = static_cast<uint64_t>(v.step * kOne + 0.5);
                    const auto base = static_cast<int64_t>(p >> 32);
                    // Counts from the first frame read to the right neighbour of the last sample:
                    // from 97 to 98.5 that is 98 + 2 - 97 = 3 frames.
                    const auto span = static_cast<int>(
                        std::min<int64_t>(static_cast<int64_t>((p + stepFx * static_cast<uint64_t>(n - 1)) >> 32) + 2 - base,
                                          total - base));
                    const float* s = framesOf(v, base, span);  // s[0] is frame `base`
                    if (ch == 1) {
                        for (int i = 0; i < n; ++i, p += stepFx) {
                            const auto a = static_cast<int64_t>(p >> 32) - base;
                            const float f = static_cast<float>(p & 0xffffffffu) * (1.f / 4294967296.f);
                            const float x = (s[a] + (s[a + 1] - s[a]) * f) * g;
                            o[2 * i] += x;
                            o[2 * i + 1] += x;
                        }
                    } else {
                        for (int i = 0; i < n; ++i, p += stepFx) {
                            const auto a = static_cast<int64_t>(p >> 32) - base;
                            const float f = static_cast<float>(p & 0xffffffffu) * (1.f / 4294967296.f);
                            const float* x0 = s + a * ch;
                            const float* x1 = x0 + ch;
                            o[2 * i] += (x0[0] + (x1[0] - x0[0]) * f) * g;
                            o[2 * i + 1] += (x0[1] + (x1[1] - x0[1]) * f) * g;
                        }
                    }
                }
                if (n == 0) {
                    // The last frame of the clip, on its own.
                    if (o) {
                        const auto a = static_cast<int64_t>(pos);
                        // Looping at 99.5 of 100 frames blends frames 99 and 0 equally, which
                        // avoids a step at the seam; without looping the last frame is held.
                        const int64_t b = v.loop ? 0 : a;
                        const float frac = static_cast<float>(pos - static_cast<double>(a));
                        const float* x0 = framesOf(v, a, 1);
                        // Copied out before the second framesOf() call, which may move a stream's
                        // window away from x0.
                        const float l0 = x0[0], r0 = ch > 1 ? x0[1] : l0;
                        const float* x1 = b == a ? x0 : framesOf(v, b, 1);
                        const float l1 = x1[0], r1 = ch > 1 ? x1[1] : l1;
                        o[0] += (l0 + (l1 - l0) * frac) * g;
                        o[1] += (r0 + (r1 - r0) * frac) * g;
                    }
                    n = 1;
                }
                v.mixed += n;
                done += n;
            }
        }
    }
    // Counts output time even when no voice plays, and for advance() as well as mix(). heardTime()
    // takes the buffer length from lastMixFrames_.
    framesMixed_ += static_cast<uint64_t>(frames);
    lastMixFrames_ = frames;
}

uint64_t Mixer::framesMixed() const {
    std::lock_guard lock(mutex_);
    return framesMixed_;
}

int Mixer::lastMixFrames() const {
    std::lock_guard lock(mutex_);
    return lastMixFrames_;
}

size_t Mixer::voiceCount() const {
    std::lock_guard lock(mutex_);
    // Slot 0 and freed slots stay in the vector, so its size would count too many.
    return static_cast<size_t>(std::count_if(voices_.begin(), voices_.end(), [](const Voice& v) { return v.used; }));
}

size_t Mixer::playingCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<size_t>(
        std::count_if(voices_.begin(), voices_.end(), [](const Voice& v) { return v.used && v.playing; }));
}

}  // namespace tap
