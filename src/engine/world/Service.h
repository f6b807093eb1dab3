#pragma once
// Engine services (physics, tweens, animation players, audio, the scene loader, ...)
// plug into a world through this interface. A service is made the first time
// world.service<S>() asks for it and takes part in the frame from then on, at the
// places it declares: each service names the phases it runs in and its order in
// each, so a frame never depends on which service was asked for first.
// FRAME.md beside this file is the list of every phase and every service's place.
//
//   class Tweens : public WorldService {
//   public:
//       static constexpr PhasePlace kPhases[] = {{Phase::Tweens, 100}};
//       void tweenPhase(float dt) override;
//   };
//
// A service in no phase says `static constexpr auto kPhases = kNoPhases;`. The world
// refuses to build a service that overrides a phase's hook without a place in that
// phase (or the other way round), and two services at one place.

#include <span>
#include <string_view>
#include <type_traits>

namespace tap {

class Scene;
class World;

/// The frame steps that services run in (World.h lists the whole frame).
enum class Phase {
    Physics,     // step 1: once for each fixed physics step
    Tweens,      // step 5: by the scaled frame time
    EndOfFrame,  // after step 7, every frame
};
inline constexpr int kPhaseCount = 3;
std::string_view phaseName(Phase p);

/// A service's place in a phase: the services of a phase run by ascending order.
struct PhasePlace {
    Phase phase;
    int order;
};
inline constexpr std::span<const PhasePlace> kNoPhases{};

class WorldService {
public:
    virtual ~WorldService() = default;
    /// Phase::Physics: `dt` of scaled time to simulate.
    virtual void physicsPhase(float /*dt*/) {}
    /// Phase::Tweens: tweens and animation players advance by the scaled frame time.
    virtual void tweenPhase(float /*dt*/) {}
    /// Phase::EndOfFrame: audio bookkeeping, background loads.
    virtual void endOfFramePhase() {}
    /// The active scene is about to go away.
    virtual void sceneUnloading(Scene& /*scene*/) {}
    /// A new scene became active.
    virtual void sceneLoaded(Scene& /*scene*/) {}
};

namespace detail {
template <class S>
constexpr int placesIn(Phase p) {
    int n = 0;
    for (const PhasePlace& place : std::span<const PhasePlace>(S::kPhases))
        if (place.phase == p) ++n;
    return n;
}
template <class S>
constexpr bool overridesPhase(Phase p) {
    switch (p) {
        case Phase::Physics: return !std::is_same_v<decltype(&S::physicsPhase), void (WorldService::*)(float)>;
        case Phase::Tweens: return !std::is_same_v<decltype(&S::tweenPhase), void (WorldService::*)(float)>;
        case Phase::EndOfFrame: return !std::is_same_v<decltype(&S::endOfFramePhase), void (WorldService::*)()>;
    }
    return false;
}
/// Each phase's hook is overridden exactly where the service has one place in it.
template <class S>
constexpr bool placesMatchHooks() {
    for (int i = 0; i < kPhaseCount; ++i) {
        const auto p = static_cast<Phase>(i);
        if (placesIn<S>(p) != (overridesPhase<S>(p) ? 1 : 0)) return false;
    }
    return true;
}
}  // namespace detail

}  // namespace tap
