#pragma once
// AnimationPlayer: plays an AnimationClip on its own object's local transform.
// It advances at step 5 of the frame (after the tweens) by the scaled frame time
// times `speed`, only while it is enabled on an active object; disabled, it stands
// still and goes on from there when enabled again. Speed 0 freezes it where it is.

#include <memory>
#include <vector>

#include "engine/anim/AnimationClip.h"
#include "engine/reflect/ComponentType.h"
#include "engine/scene/Component.h"
#include "engine/world/Service.h"

namespace tap {

class AnimationPlayer : public Component {
    TAP_COMPONENT(AnimationPlayer)
public:
    std::shared_ptr<AnimationClip> clip;
    float speed = 1;

    /// Seconds into the clip.
    float time() const { return time_; }
    /// Jumps to `seconds` and poses the object there at once.
    void setTime(float seconds);
    /// Advances by `dt` seconds of clip time and poses the object (engine side).
    void advance(float dt);

protected:
    void attached() override;
    void detached() override;

private:
    void pose();
    float time_ = 0;
};

/// The service that advances every AnimationPlayer of the world at step 5, after
/// the tweens: where a clip and a tween move the same value, the clip's pose is what
/// the frame shows (FRAME.md).
class AnimationPlayers : public WorldService {
public:
    static constexpr PhasePlace kPhases[] = {{Phase::Tweens, 200}};
    explicit AnimationPlayers(World& world) : world_(&world) {}
    void tweenPhase(float dt) override;
    void add(AnimationPlayer& p);
    void remove(AnimationPlayer& p);
    size_t count() const { return players_.size(); }

private:
    World* world_;
    std::vector<AnimationPlayer*> players_;
};

}  // namespace tap
