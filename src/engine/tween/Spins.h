#pragma once
// Spins (world.service<Spins>()): objects that turn by a fixed step about one of their
// own axes in every frame, as pickups spin in place. The step has no duration: it is
// the same at any frame rate.
//
// A long level has hundreds of them, and turning each one every frame costs its
// drawing an update wherever it is. So only those that a camera may
// show are turned: within its far clip plane (plus a margin) of an enabled camera on
// an active object. One that comes that near takes at once the turn of every frame
// it missed, so what is drawn, and what the line meets near the camera, is as if every
// object had turned in every frame. Without an enabled camera every one turns every
// frame.
//
// A spin goes on while its owner is enabled on an active object (the frames it is
// off, seen near a camera, do not count); it ends when the owner or the object goes.
// What turns is what is drawn and what hangs under the object: its own colliders
// keep the rotation it was placed with (SceneObject::spin), so the line meets a
// pickup's zone at the same music time at any frame rate, and a turn costs no
// physics update.
//
// Spins turn at step 5, before the tweens and the animation players, so that a clip
// posing the same object has the last word, as it did over an onFrame turn.

#include <cstdint>
#include <vector>

#include "engine/math/Rotation.h"
#include "engine/math/Vec.h"
#include "engine/scene/Component.h"
#include "engine/world/Service.h"

namespace tap {

class Spins : public WorldService {
public:
    static constexpr PhasePlace kPhases[] = {{Phase::Tweens, 50}};
    /// How far a camera may move before the list of what it may show is made again,
    /// and how far past the far clip plane an object's own size may reach.
    static constexpr float kSlack = 32, kObjectReach = 16;

    explicit Spins(World& world);

    /// Turns `object` by `degreesPerFrame` (Euler angles about one of its own axes,
    /// as SceneObject::rotate in its own space, through SceneObject::spin) in every
    /// frame from this one on, while
    /// `owner` is enabled on an active object.
    void add(SceneObject object, const Component& owner, Vec3 degreesPerFrame);
    size_t count() const { return spins_.size(); }
    /// Objects turned in the last frame (those near a camera).
    size_t turnedLastFrame() const { return turned_; }

    void tweenPhase(float dt) override;
    void sceneUnloading(Scene&) override;

private:
    struct Spin {
        SceneObject object;
        Handle owner;
        Vec3 step;
        Quat turn;         // the step's rotation, made once
        uint64_t through;  // the last frame whose turn it has
    };
    struct Eye {
        Vec3 position;
        float reach;
    };
    bool turn(Spin& s, uint64_t frame);
    bool eyesMoved(const std::vector<Eye>& eyes) const;
    bool nearAny(const Spin& s) const;
    void gatherNear();

    World* world_;
    std::vector<Spin> spins_;
    std::vector<uint32_t> near_;  // indexes into spins_ of those a camera may show
    std::vector<Eye> eyes_;       // the cameras when near_ was made
    std::vector<Eye> seen_;       // scratch: the cameras this frame
    bool all_ = true;             // no camera: every spin is near
    bool stale_ = true;
    size_t turned_ = 0;
};

}  // namespace tap
