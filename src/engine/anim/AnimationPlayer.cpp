/*
 * Moves the clip time of active, enabled players forward and writes the sampled pose to their
 * objects' local transforms. Players join the world's AnimationPlayers list in attached and leave
 * it in detached; tweenPhase walks the list and calls advance, which ends in pose. The list holds
 * raw pointers, so a player must leave before it is destroyed.
 */
#include "engine/anim/AnimationPlayer.h"

#include <algorithm>
#include <cmath>

#include "engine/world/World.h"

namespace tap {

void AnimationPlayer::attached() {
    if (!object().isTemplate()) world().service<AnimationPlayers>().add(*this);
}

void AnimationPlayer::detached() {
    if (!object().isTemplate())
        if (AnimationPlayers* a = world().findService<AnimationPlayers>()) a->remove(*this);
}

void AnimationPlayer::setTime(float seconds) {
    // NaN and infinity become 0. A time past the end is kept until the next advance wraps or
    // clamps it.
    time_ = std::isfinite(seconds) ? std::max(0.f, seconds) : 0.f;
    pose();
}

void AnimationPlayer::advance(float dt) {
    if (!clip) return;
    const float step = dt * speed;
    if (!std::isfinite(step) || step == 0) return;  // speed 0 freezes it where it is
    time_ += step;
    const float length = clip->length();
    if (clip->loop && length > 0) {
        // fmod keeps the sign: playing backwards through a clip of length 2, -0.5 stays -0.5 and
        // then becomes 1.5.
        time_ = std::fmod(time_, length);
        if (time_ < 0) time_ += length;
    } else {
        time_ = std::clamp(time_, 0.f, length);
    }
    pose();
}

void AnimationPlayer::pose() {
    if (!clip) return;
    SceneObject o = object();
    Vec3 v;
    if (AnimationClip::sample(clip->position, time_, v)) o.setLocalPosition(v);
    if (AnimationClip::sample(clip->euler, time_, v)) o.setLocalEulerAngles(v);
    if (AnimationClip::sample(clip->scale, time_, v)) o.setLocalScale(v);
}

void AnimationPlayers::add(AnimationPlayer& p) { players_.push_back(&p); }

void AnimationPlayers::remove(AnimationPlayer& p) {
    auto it = std::find(players_.begin(), players_.end(), &p);
    if (it != players_.end()) players_.erase(it);
}

void AnimationPlayers::tweenPhase(float dt) {
    // An index stays valid if the vector grows during the walk.
    for (size_t i = 0; i < players_.size(); ++i) {
        AnimationPlayer* p = players_[i];
        if (p->activeAndEnabled()) world_->guard(p, Hook::Tween, [&] { p->advance(dt); });
    }
}

}  // namespace tap

TAP_REGISTER(tap::AnimationPlayer, tap::Component) {
    t.menu("Animation/AnimationPlayer");
    t.help("Plays a keyframe clip on this object's local transform while enabled.");
    TAP_FIELD(clip);
    TAP_FIELD(speed).help("playback speed; 0 freezes the animation");
}
