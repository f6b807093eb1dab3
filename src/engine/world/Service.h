#pragma once
// Engine services (physics, tweens, audio, renderer) plug into a world through this
// interface. A service is made the first time world.service<S>() asks for it and
// takes part in the frame from then on.

namespace tap {

class Scene;
class World;

class WorldService {
public:
    virtual ~WorldService() = default;
    /// Step 1 of a frame: `dt` of scaled time to simulate (physics).
    virtual void physicsPhase(float /*dt*/) {}
    /// Step 5: tweens advance.
    virtual void tweenPhase(float /*dt*/) {}
    /// After step 7, every frame (audio bookkeeping, drawing lists).
    virtual void endOfFramePhase() {}
    /// The active scene is about to go away.
    virtual void sceneUnloading(Scene& /*scene*/) {}
    /// A new scene became active.
    virtual void sceneLoaded(Scene& /*scene*/) {}
};

}  // namespace tap
