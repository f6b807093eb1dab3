#include "engine/tween/Spins.h"

#include <cmath>

#include "engine/render/Camera.h"
#include "engine/world/World.h"

namespace tap {

Spins::Spins(World& world) : world_(&world) {}

void Spins::add(SceneObject object, const Component& owner, Vec3 degreesPerFrame) {
    if (!object.alive()) return;
    spins_.push_back({object, owner.handle(), degreesPerFrame, Quat::fromEuler(degreesPerFrame), world_->frame() - 1});
    // Those added while the list of near ones stands join it when they are near.
    if (!stale_ && !all_ && nearAny(spins_.back())) near_.push_back(static_cast<uint32_t>(spins_.size() - 1));
}

void Spins::sceneUnloading(Scene&) {
    spins_.clear();
    near_.clear();
    eyes_.clear();
    stale_ = true;
}

// The turn of every frame since the last one it had: one step in a frame seen near a
// camera, many at once for one that comes near after being far.
bool Spins::turn(Spin& s, uint64_t frame) {
    Component* owner = resolveComponent(s.owner);
    if (!owner || !s.object.alive()) return false;
    const uint64_t frames = frame - s.through;
    s.through = frame;
    if (frames == 0) return true;
    if (!owner->activeAndEnabled()) return true;  // this frame's turn is not owed
    if (frames == 1) {
        s.object.spin(s.turn);
    } else {
        const double n = static_cast<double>(frames);
        auto wrap = [n](float d) { return static_cast<float>(std::fmod(static_cast<double>(d) * n, 360.0)); };
        s.object.spin(Quat::fromEuler({wrap(s.step.x), wrap(s.step.y), wrap(s.step.z)}));
    }
    ++turned_;
    return true;
}

bool Spins::nearAny(const Spin& s) const {
    if (!s.object.alive()) return false;
    const Vec3 p = s.object.position();
    for (const Eye& e : eyes_) {
        const float r = e.reach + kSlack + kObjectReach;
        if ((p - e.position).sqrLength() <= r * r) return true;
    }
    return false;
}

bool Spins::eyesMoved(const std::vector<Eye>& eyes) const {
    if (eyes.size() != eyes_.size()) return true;
    for (size_t i = 0; i < eyes.size(); ++i)
        if (eyes[i].reach != eyes_[i].reach || (eyes[i].position - eyes_[i].position).sqrLength() > kSlack * kSlack)
            return true;
    return false;
}

void Spins::gatherNear() {
    // Gone ones leave here; the rest are sorted into near and far.
    std::erase_if(spins_, [](const Spin& s) { return !s.object.alive() || !resolveComponent(s.owner); });
    near_.clear();
    for (uint32_t i = 0; i < spins_.size(); ++i)
        if (nearAny(spins_[i])) near_.push_back(i);
    stale_ = false;
}

void Spins::tweenPhase(float) {
    turned_ = 0;
    if (spins_.empty()) return;
    const uint64_t frame = world_->frame();
    seen_.clear();
    for (const Ref<Camera>& c : world_->findAll<Camera>()) {
        const Camera& cam = *c;
        if (!cam.enabled()) continue;
        float reach = std::fabs(cam.farClip);
        if (cam.orthographic()) reach += std::fabs(cam.orthographicSize) * 4;
        seen_.push_back({cam.object().position(), std::isfinite(reach) ? reach : 1e30f});
    }
    if (seen_.empty()) {
        // Nothing draws: every spin turns, as every onFrame would have.
        all_ = true;
        stale_ = true;
        std::erase_if(spins_, [&](Spin& s) { return !turn(s, frame); });
        return;
    }
    if (all_ || stale_ || eyesMoved(seen_)) {
        all_ = false;
        eyes_ = seen_;
        gatherNear();
    }
    for (uint32_t i : near_)
        if (!turn(spins_[i], frame)) stale_ = true;  // gone: the next frame gathers again
}

}  // namespace tap
