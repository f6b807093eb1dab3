/*
 * Runs the tweens and sequences of a world. start() takes a pooled slot, reads the value it begins
 * from and puts an entry at the end of order_; tweenPhase() walks that list and lets advance() or
 * advanceSequence() write the new values. Handles name a slot and a generation, and releasing a
 * slot raises its generation, so old handles and old entries read as done. Setters and step
 * factories may call back into the service during the walk, so slots are looked up again after
 * such calls, and the freeing of functions and steps waits until the walk is over.
 */
#include "engine/tween/Tweens.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>

#include "engine/scene/ObjectNode.h"
#include "engine/world/World.h"

namespace tap {

// ---------------------------------------------------------------- storage

struct Tweens::Slot {
    // Starts at 1 so that 0 can mean "no tween" in SequenceSlot::tweenGen.
    uint32_t gen = 1;
    bool used = false;
    bool adopted = false;  // driven by a sequence, not by the frame loop
    Ease ease = Ease::OutQuad;
    TweenOwner owner = TweenOwner::scene();
    const TweenAccess* access = nullptr;
    // Raw copy of the accessor struct, which read and write cast back to its own type; hence the
    // strict alignment.
    alignas(std::max_align_t) unsigned char data[kTweenDataSize];
    float from[4] = {}, to[4] = {};
    double duration = 0, elapsed = 0;
};

struct Tweens::SequenceSlot {
    struct Step {
        std::function<Tween()> make;  // empty: a pause
        float interval = 0;
    };
    uint32_t gen = 1;
    bool used = false;
    TweenOwner owner = TweenOwner::scene();
    std::vector<Step> steps;
    // The step that is running or, when inStep is false, the next to begin. Finished steps stay in
    // the list.
    size_t next = 0;
    bool inStep = false;
    uint32_t tweenSlot = 0, tweenGen = 0;  // the running step's tween
    double pauseLeft = 0;
};

namespace {
template <class V>
struct FunctionPool {
    // Deques: a setter that starts another tween must not move the one running.
    std::deque<std::function<V()>> get;
    std::deque<std::function<void(V)>> set;
    std::vector<uint32_t> free;

    // Both deques grow and are refilled together, so one index names the pair until drop().
    uint32_t keep(std::function<V()> g, std::function<void(V)> s) {
        uint32_t i;
        if (!free.empty()) {
            i = free.back();
            free.pop_back();
            get[i] = std::move(g);
            set[i] = std::move(s);
        } else {
            i = static_cast<uint32_t>(get.size());
            get.push_back(std::move(g));
            set.push_back(std::move(s));
        }
        return i;
    }
    void drop(uint32_t i) {
        // Clearing the functions frees their captures now, not when the index is next used.
        get[i] = nullptr;
        set[i] = nullptr;
        free.push_back(i);
    }
};
}  // namespace

// Keeps getters and setters outside the slots, since slot data is copied byte by byte and a
// std::function must not be.
struct Tweens::Functions {
    FunctionPool<float> floats;
    FunctionPool<Vec2> vec2s;
    FunctionPool<Vec3> vec3s;
    FunctionPool<Rgba> rgbas;
    template <class V>
    FunctionPool<V>& pool() {
        if constexpr (std::is_same_v<V, float>) return floats;
        else if constexpr (std::is_same_v<V, Vec2>) return vec2s;
        else if constexpr (std::is_same_v<V, Vec3>) return vec3s;
        else return rgbas;
    }
    // Releases that wait for the end of the tween step (a setter may be running).
    struct Deferred {
        const TweenAccess* access;
        // A copy, because the slot it came from may be taken by a new tween before the release
        // runs.
        alignas(std::max_align_t) unsigned char data[kTweenDataSize];
    };
    std::vector<Deferred> deferred;
};

// ---------------------------------------------------------------- easing, owners, handles

float applyEase(Ease ease, float t) {
    t = std::clamp(t, 0.f, 1.f);
    // OutQuad is fast at first: t = 0.5 gives 0.75. InOutQuad joins two parabolas in the middle:
    // 0.25 gives 0.125 and 0.75 gives 0.875.
    switch (ease) {
        case Ease::Linear: return t;
        case Ease::InQuad: return t * t;
        case Ease::InOutQuad: return t < 0.5f ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
        case Ease::OutQuad: break;
    }
    return t * (2 - t);
}

bool TweenOwner::alive() const {
    switch (kind_) {
        // A scene owner has nothing to look up; its tweens are ended by sceneUnloading() instead.
        case Kind::Scene: return true;
        case Kind::Object: return HandleTable<ObjectNode>::instance().get(handle_) != nullptr;
        case Kind::Component: return resolveComponent(handle_) != nullptr;
    }
    return false;
}

// Null for scene and object owners, so World::guard gets no component for their setters.
const Component* TweenOwner::component() const {
    return kind_ == Kind::Component ? resolveComponent(handle_) : nullptr;
}

void Tween::kill() {
    if (tweens_) tweens_->kill(slot_, gen_);
}
// The handle does not own the service and must not be used after the service is destroyed.
bool Tween::done() const { return !tweens_ || tweens_->done(slot_, gen_); }
Tween& Tween::ease(Ease e) {
    if (tweens_) tweens_->setEase(slot_, gen_, e);
    return *this;
}

Sequence& Sequence::append(std::function<Tween()> make) {
    // An empty function is ignored here because a step without one counts as a pause.
    if (tweens_ && make) tweens_->appendStep(slot_, gen_, std::move(make), 0);
    return *this;
}
Sequence& Sequence::appendInterval(float seconds) {
    // Negative, infinite and NaN pauses all become 0.
    if (tweens_) tweens_->appendStep(slot_, gen_, nullptr, std::isfinite(seconds) ? std::max(0.f, seconds) : 0.f);
    return *this;
}
void Sequence::kill() {
    if (tweens_) tweens_->killSequence(slot_, gen_);
}
bool Sequence::done() const { return !tweens_ || tweens_->sequenceDone(slot_, gen_); }

// ---------------------------------------------------------------- the service

Tweens::Tweens(World& world) : world_(&world), functions_(std::make_unique<Functions>()) {
    slots_.reserve(256);
    order_.reserve(256);
    freeSlots_.reserve(256);
    functions_->deferred.reserve(64);
}

Tweens::~Tweens() {
    killAll();
    for (auto& d : functions_->deferred) d.access->release(d.data);
}

// The check behind the handle calls: null for an index out of range, a free slot, or a slot since
// given to another tween.
Tweens::Slot* Tweens::live(uint32_t slot, uint32_t gen) {
    if (slot >= slots_.size()) return nullptr;
    Slot& s = slots_[slot];
    return s.used && s.gen == gen ? &s : nullptr;
}
const Tweens::Slot* Tweens::live(uint32_t slot, uint32_t gen) const {
    return const_cast<Tweens*>(this)->live(slot, gen);
}
Tweens::SequenceSlot* Tweens::liveSequence(uint32_t slot, uint32_t gen) {
    if (slot >= sequences_.size()) return nullptr;
    SequenceSlot& s = *sequences_[slot];
    return s.used && s.gen == gen ? &s : nullptr;
}
const Tweens::SequenceSlot* Tweens::liveSequence(uint32_t slot, uint32_t gen) const {
    return const_cast<Tweens*>(this)->liveSequence(slot, gen);
}

bool Tweens::done(uint32_t slot, uint32_t gen) const { return live(slot, gen) == nullptr; }
void Tweens::kill(uint32_t slot, uint32_t gen) {
    if (live(slot, gen)) release(slot);
}
void Tweens::setEase(uint32_t slot, uint32_t gen, Ease e) {
    if (Slot* s = live(slot, gen)) s->ease = e;
}
bool Tweens::sequenceDone(uint32_t slot, uint32_t gen) const { return liveSequence(slot, gen) == nullptr; }
void Tweens::killSequence(uint32_t slot, uint32_t gen) {
    if (liveSequence(slot, gen)) releaseSequence(slot);
}

// A throw from the two checks comes before a slot is taken, so there is nothing to give back.
// After them the slot counts as live, and a getter or setter that throws has it released, with the
// access's release hook, before the exception goes on to the caller.
Tween Tweens::start(TweenOwner owner, const TweenAccess& access, const void* data, size_t dataSize,
                    const float* target, float seconds) {
    if (dataSize > kTweenDataSize) throw std::invalid_argument("tween accessor data too large");
    if (!owner.alive()) throw MissingReference("tween owner (destroyed)");
    uint32_t i;
    if (!freeSlots_.empty()) {
        i = freeSlots_.back();
        freeSlots_.pop_back();
    } else {
        i = static_cast<uint32_t>(slots_.size());
        slots_.emplace_back();
    }
    {
        Slot& s = slots_[i];
        s.used = true;
        s.adopted = false;
        s.ease = Ease::OutQuad;
        s.owner = owner;
        s.access = &access;
        if (dataSize) std::memcpy(s.data, data, dataSize);
        s.elapsed = 0;
        // A zero, negative, infinite or NaN duration means the target is written at once, below.
        s.duration = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
    }
    ++liveTweens_;
    const uint32_t gen = slots_[i].gen;
    float from[4] = {};
    try {
        access.read(owner, slots_[i].data, from);
    } catch (...) {
        release(i);
        throw;
    }
    // The getter may have started tweens and moved slots_, so the reference is taken only now.
    Slot& s = slots_[i];
    std::copy(from, from + 4, s.from);
    // Reads access.count floats and no more, which is why a one-value tween can pass the address
    // of a single float.
    std::copy(target, target + access.count, s.to);
    // Needs both ends. A rotation about one axis from 10 to 350 degrees, for example, becomes 10
    // to -10.
    if (access.prepare) access.prepare(s.from, s.to);
    if (s.duration == 0) {
        // Reached at once, in the caller's hook: a failure there is the caller's.
        float to[4];
        std::copy(s.to, s.to + 4, to);
        try {
            access.write(owner, s.data, to);
        } catch (...) {
            release(i);
            throw;
        }
        // The setter may have ended this tween already, and the slot may have a new user; the
        // generation tells them apart.
        if (live(i, gen)) release(i);
        return Tween(this, i, gen);
    }
    // Appending keeps the order of starting, so of several tweens on one value the last started
    // writes last.
    order_.push_back({i, gen, false});
    return Tween(this, i, gen);
}

// The sequence takes its place in order_ now but plays nothing until the tween step reaches it. If
// it has no steps by then it ends, and steps appended later are ignored.
Sequence Tweens::sequence(TweenOwner owner) {
    if (!owner.alive()) throw MissingReference("sequence owner (destroyed)");
    uint32_t i;
    if (!freeSequences_.empty()) {
        i = freeSequences_.back();
        freeSequences_.pop_back();
    } else {
        i = static_cast<uint32_t>(sequences_.size());
        // Held by pointer, so the slots stay where they are when the list grows.
        sequences_.push_back(std::make_unique<SequenceSlot>());
    }
    SequenceSlot& q = *sequences_[i];
    q.used = true;
    q.owner = owner;
    q.steps.clear();
    q.next = 0;
    q.inStep = false;
    q.pauseLeft = 0;
    ++liveSequences_;
    order_.push_back({i, q.gen, true});
    return Sequence(this, i, q.gen);
}

void Tweens::appendStep(uint32_t slot, uint32_t gen, std::function<Tween()> make, float interval) {
    if (SequenceSlot* q = liveSequence(slot, gen)) q->steps.push_back({std::move(make), interval});
}

// Ends a tween, whether it finished, failed, was killed or lost its owner. The new generation
// makes its handles read as done at once; its entry in order_ stays until tweenPhase() sweeps the
// list or killAll() clears it.
void Tweens::release(uint32_t index) {
    Slot& s = slots_[index];
    if (!s.used) return;
    s.used = false;
    ++s.gen;
    --liveTweens_;
    if (s.access && s.access->release) {
        if (inPhase_) {
            Functions::Deferred d{s.access, {}};
            std::memcpy(d.data, s.data, kTweenDataSize);
            functions_->deferred.push_back(d);
        } else {
            s.access->release(s.data);
        }
    }
    s.access = nullptr;
    freeSlots_.push_back(index);
}

void Tweens::releaseSequence(uint32_t index) {
    SequenceSlot& q = *sequences_[index];
    if (!q.used) return;
    // The tween of the running step stops with its sequence. A tweenGen of 0 is a pause, with
    // nothing to kill.
    if (q.inStep && q.tweenGen) kill(q.tweenSlot, q.tweenGen);
    q.used = false;
    ++q.gen;
    --liveSequences_;
    q.tweenGen = 0;
    if (inPhase_) {
        // A step's factory may be the caller: its steps go when the tween step ends.
        deferredSequences_.push_back(index);
    } else {
        q.steps.clear();
        freeSequences_.push_back(index);
    }
}

// Tweens go first; a sequence released afterwards finds its step's tween already gone, and kill()
// then does nothing.
void Tweens::killAll() {
    for (uint32_t i = 0; i < slots_.size(); ++i)
        if (slots_[i].used) release(i);
    for (uint32_t i = 0; i < sequences_.size(); ++i)
        if (sequences_[i]->used) releaseSequence(i);
    order_.clear();
}

// Moves one tween on by dt. Returns -1 while it goes on, otherwise the time it did not use, which
// advanceSequence() gives to the next step: with 0.48 of 0.5 seconds done, a dt of 0.05 leaves
// 0.03.
double Tweens::advance(uint32_t index, double dt) {
    Slot& s = slots_[index];
    if (!s.owner.alive()) {
        // The object or component it drove is gone: it stops, silently.
        release(index);
        return dt;
    }
    s.elapsed += dt;
    // The margin of a microsecond ends a tween whose summed frame times fall just short of the
    // duration through rounding.
    const bool end = s.elapsed + 1e-6 >= s.duration;
    const float e = end ? 1.f : applyEase(s.ease, static_cast<float>(s.elapsed / s.duration));
    float v[4];
    const int n = s.access->count;
    // The last write is the target itself, free of rounding. Before that, a tween from 0 to 10
    // over 0.5 seconds with OutQuad has, after 0.1 seconds, t = 0.2 and e = 0.36, so it writes
    // 3.6.
    for (int k = 0; k < n; ++k) v[k] = end ? s.to[k] : s.from[k] + (s.to[k] - s.from[k]) * e;
    // The setter may start or kill tweens (slots_ may grow): work on copies.
    const uint32_t gen = s.gen;
    const TweenOwner owner = s.owner;
    const TweenAccess* access = s.access;
    alignas(std::max_align_t) unsigned char data[kTweenDataSize];
    std::memcpy(data, s.data, kTweenDataSize);
    const double leftover = std::max(0.0, s.elapsed - s.duration);
    bool ok = world_->guard(owner.component(), Hook::Tween, [&] { access->write(owner, data, v); });
    if (!live(index, gen)) return end ? leftover : dt;  // killed by its own setter
    // A setter that failed ends its tween, so it is not called again in the next frame.
    if (!ok || end) {
        release(index);
        return end ? leftover : dt;
    }
    return -1;
}

// Plays steps until the budget is used up or the sequence ends, and returns true while it goes on.
// With a budget of 0.05, a pause that has 0.02 left passes 0.03 to the step after it.
bool Tweens::advanceSequence(uint32_t index, double budget) {
    // The limit ends a sequence whose factories keep appending steps of no duration; without it
    // this loop would not return.
    for (int guardSteps = 0; guardSteps < 100000; ++guardSteps) {
        SequenceSlot& q = *sequences_[index];
        if (!q.used) return false;
        if (!q.owner.alive()) {
            releaseSequence(index);
            return false;
        }
        if (!q.inStep) {
            if (q.next >= q.steps.size()) {
                releaseSequence(index);
                return false;
            }
            // Moved out before the call because the factory may append to this sequence, and steps
            // may then reallocate while it runs.
            auto make = std::move(q.steps[q.next].make);
            float interval = q.steps[q.next].interval;
            if (!make) {
                q.pauseLeft = interval;
                q.inStep = true;
                q.tweenGen = 0;
            } else {
                const uint32_t gen = q.gen;
                const TweenOwner owner = q.owner;
                Tween t;
                world_->guard(owner.component(), Hook::Tween, [&] {
                    try {
                        t = make();
                    } catch (const MissingReference&) {
                        // The step's target is gone: the step is skipped, silently.
                    }
                });
                SequenceSlot& again = *sequences_[index];
                if (!again.used || again.gen != gen) return false;  // killed by its own step
                if (t.tweens_ == this && live(t.slot_, t.gen_)) {
                    // Makes the frame loop leave this tween alone; otherwise it could be advanced
                    // twice in one frame. It takes its first step just below, with the budget that
                    // is left.
                    slots_[t.slot_].adopted = true;
                    again.tweenSlot = t.slot_;
                    again.tweenGen = t.gen_;
                    again.inStep = true;
                } else {
                    ++again.next;  // a step of no duration (or one that failed) ends at once
                    continue;
                }
            }
        }
        SequenceSlot& q2 = *sequences_[index];
        if (q2.tweenGen) {
            // A tween killed since its last step has used no time, so the next step gets the whole
            // budget.
            double left = live(q2.tweenSlot, q2.tweenGen) ? advance(q2.tweenSlot, budget) : budget;
            SequenceSlot& q3 = *sequences_[index];
            // The setter that just ran may have killed the sequence.
            if (!q3.used) return false;
            if (left < 0) return true;
            budget = left;
            q3.tweenGen = 0;
            q3.inStep = false;
            ++q3.next;
        } else {
            // Uses the same margin as advance(), so a pause does not last an extra frame through
            // rounding.
            if (q2.pauseLeft > budget + 1e-6) {
                q2.pauseLeft -= budget;
                return true;
            }
            budget = std::max(0.0, budget - q2.pauseLeft);
            q2.inStep = false;
            ++q2.next;
        }
    }
    releaseSequence(index);
    return false;
}

void Tweens::tweenPhase(float dt) {
    inPhase_ = true;
    // Entries added during the walk lie past this count and wait for the next frame, unless a
    // sequence adopts the new tween and steps it itself.
    const size_t n = order_.size();
    for (size_t k = 0; k < n; ++k) {
        // A copy, since a setter that starts a tween may make order_ reallocate.
        const Entry e = order_[k];
        if (e.sequence) {
            if (liveSequence(e.index, e.gen)) advanceSequence(e.index, dt);
        } else {
            const Slot* s = live(e.index, e.gen);
            if (s && !s->adopted) advance(e.index, dt);
        }
    }
    // Removes ended entries in one pass after the walk, without changing the order of the rest.
    // Adopted tweens leave too, as their sequence steps them from now on.
    std::erase_if(order_, [this](const Entry& e) {
        if (e.sequence) return liveSequence(e.index, e.gen) == nullptr;
        const Slot* s = live(e.index, e.gen);
        return !s || s->adopted;
    });
    inPhase_ = false;
    for (auto& d : functions_->deferred) d.access->release(d.data);
    functions_->deferred.clear();
    // These indexes become free only now, so no new sequence could take a slot whose old steps
    // were still in place.
    for (uint32_t i : deferredSequences_) {
        sequences_[i]->steps.clear();
        freeSequences_.push_back(i);
    }
    deferredSequences_.clear();
}

void Tweens::sceneUnloading(Scene&) { killAll(); }

// ---------------------------------------------------------------- tween::value

namespace {
// Accessor for tween::value. It ignores the owner and calls the pooled functions by index; the
// release hook gives the pair back when the tween is discarded.
template <class V>
struct ValueAccess {
    Tweens* tweens;
    uint32_t index;
    static void read(const TweenOwner&, const void* d, float* out) {
        auto* a = static_cast<const ValueAccess*>(d);
        detail::toFloats<V>(a->tweens->functions().template pool<V>().get[a->index](), out);
    }
    static void write(const TweenOwner&, const void* d, const float* in) {
        auto* a = static_cast<const ValueAccess*>(d);
        a->tweens->functions().template pool<V>().set[a->index](detail::fromFloats<V>(in));
    }
    static void release(const void* d) {
        auto* a = static_cast<const ValueAccess*>(d);
        a->tweens->functions().template pool<V>().drop(a->index);
    }
    static constexpr TweenAccess access{&read, &write, nullptr, &release, detail::tweenCount<V>()};
};

template <class V>
Tween startValueT(World& world, TweenOwner owner, std::function<V()> get, std::function<void(V)> set, V target,
                  float seconds) {
    // Checked before keep(), so there is no pair to drop on this throw.
    if (!get || !set) throw std::invalid_argument("tween::value needs a getter and a setter");
    Tweens& tw = world.service<Tweens>();
    // The pair must be in the pool before start(), which calls the getter through this index.
    ValueAccess<V> a{&tw, tw.functions().pool<V>().keep(std::move(get), std::move(set))};
    float t[4];
    detail::toFloats<V>(target, t);
    try {
        return tw.start(owner, ValueAccess<V>::access, &a, sizeof a, t, seconds);
    } catch (...) {
        if (!owner.alive()) tw.functions().pool<V>().drop(a.index);  // start() never took it
        throw;
    }
}
}  // namespace

namespace detail {
Tween startValue(World& w, TweenOwner o, std::function<float()> g, std::function<void(float)> s, float t, float sec) {
    return startValueT<float>(w, o, std::move(g), std::move(s), t, sec);
}
Tween startValue(World& w, TweenOwner o, std::function<Vec2()> g, std::function<void(Vec2)> s, Vec2 t, float sec) {
    return startValueT<Vec2>(w, o, std::move(g), std::move(s), t, sec);
}
Tween startValue(World& w, TweenOwner o, std::function<Vec3()> g, std::function<void(Vec3)> s, Vec3 t, float sec) {
    return startValueT<Vec3>(w, o, std::move(g), std::move(s), t, sec);
}
Tween startValue(World& w, TweenOwner o, std::function<Rgba()> g, std::function<void(Rgba)> s, Rgba t, float sec) {
    return startValueT<Rgba>(w, o, std::move(g), std::move(s), t, sec);
}
World& worldOf(const Component& c) { return c.world(); }
}  // namespace detail

namespace tween {
// Exceptions of Tweens::start(), such as MissingReference for a dead owner, pass through to the
// caller.
Tween start(World& world, TweenOwner owner, const TweenAccess& access, const void* data, size_t dataSize,
            const float* target, float seconds) {
    return world.service<Tweens>().start(owner, access, data, dataSize, target, seconds);
}
Sequence sequence(World& world, TweenOwner owner) { return world.service<Tweens>().sequence(owner); }
}  // namespace tween

}  // namespace tap
