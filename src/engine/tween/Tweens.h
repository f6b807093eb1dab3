#pragma once
// The tween service of a world: a pool of running tweens and sequences, advanced
// at step 5 of every frame by the scaled frame time (world.service<Tweens>()).
// The game starts tweens through the tween:: functions of Tween.h.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/tween/Tween.h"
#include "engine/world/Service.h"

namespace tap {

class Tweens : public WorldService {
public:
    /// Before the animation players (FRAME.md): a clip's pose wins over a tween.
    static constexpr PhasePlace kPhases[] = {{Phase::Tweens, 100}};
    explicit Tweens(World& world);
    ~Tweens() override;

    World& world() const { return *world_; }

    /// Starts a tween (see tween::start).
    Tween start(TweenOwner owner, const TweenAccess& access, const void* data, size_t dataSize,
                const float* target, float seconds);
    Sequence sequence(TweenOwner owner);

    /// Tweens and sequences running now.
    size_t running() const { return liveTweens_ + liveSequences_; }
    size_t runningTweens() const { return liveTweens_; }
    /// Kills everything (a scene unload does this).
    void killAll();

    void tweenPhase(float dt) override;
    void sceneUnloading(Scene& scene) override;

    // --- used by the handles
    bool done(uint32_t slot, uint32_t gen) const;
    void kill(uint32_t slot, uint32_t gen);
    void setEase(uint32_t slot, uint32_t gen, Ease e);
    bool sequenceDone(uint32_t slot, uint32_t gen) const;
    void killSequence(uint32_t slot, uint32_t gen);
    void appendStep(uint32_t slot, uint32_t gen, std::function<Tween()> make, float interval);

    /// Getter and setter storage for tween::value, pooled per value type.
    struct Functions;
    Functions& functions() { return *functions_; }

private:
    struct Slot;
    struct SequenceSlot;
    struct Entry {
        uint32_t index;
        uint32_t gen;
        bool sequence;
    };
    Slot* live(uint32_t slot, uint32_t gen);
    const Slot* live(uint32_t slot, uint32_t gen) const;
    SequenceSlot* liveSequence(uint32_t slot, uint32_t gen);
    const SequenceSlot* liveSequence(uint32_t slot, uint32_t gen) const;
    /// Advances one tween by dt; returns the time left over once it reached its end,
    /// or a negative number while it runs on. Frees the slot when it ends.
    double advance(uint32_t index, double dt);
    /// Advances one sequence; false once it is over (the slot is then freed).
    bool advanceSequence(uint32_t index, double dt);
    void release(uint32_t index);
    void releaseSequence(uint32_t index);

    World* world_;
    std::vector<Slot> slots_;
    std::vector<uint32_t> freeSlots_;
    std::vector<std::unique_ptr<SequenceSlot>> sequences_;
    std::vector<uint32_t> freeSequences_;
    // Running tweens and sequences in the order they started: later ones write last.
    std::vector<Entry> order_;
    size_t liveTweens_ = 0, liveSequences_ = 0;
    std::unique_ptr<Functions> functions_;
    std::vector<uint32_t> deferredSequences_;
    bool inPhase_ = false;
};

}  // namespace tap
