#pragma once
// What a scene needs from the world that runs it. The world implements it; the
// scene layer sees only this, never the world, its timers or its services above it.

#include <string_view>

#include "engine/scene/Handle.h"

namespace tap {

class Component;
class Routine;
class World;

class SceneHost {
public:
    /// The world itself, for components that reach its services, input and prefs.
    virtual World& world() = 0;

    // Timers, timed routines and delayed destruction run on the world's game time.
    /// Calls the registered method `method` of `owner` after `delay` seconds, then
    /// every `period` seconds; a negative period calls it once.
    virtual void invoke(Component& owner, std::string_view method, float delay, float period) = 0;
    /// Calls `method` of `owner` once when the music clock reaches `musicTime`.
    virtual void invokeAtMusic(Component& owner, std::string_view method, double musicTime) = 0;
    /// Stops `owner`'s timers that call `method` (every one of them when empty).
    virtual void cancelInvoke(Component& owner, std::string_view method) = 0;
    virtual bool isInvoking(const Component& owner, std::string_view method) const = 0;
    virtual void startRoutine(Component& owner, Routine routine) = 0;
    /// Destroys the object `object` after `delay` seconds.
    virtual void destroyLater(Handle object, float delay) = 0;

protected:
    ~SceneHost() = default;
};

}  // namespace tap
