/*
 * Builds a tween sequence on the animated object each time a collider tagged "line" enters the
 * zone. onZoneEnter makes the sequence and hands it to the subclass's appendKeyframes, which
 * queues a tween step and a pause for each list entry. The three subclasses differ in the list
 * they read and in the tween they ask for: position, rotation or scale.
 */
#include "game/animation/KeyframeAnimators.h"

#include "engine/physics/Collider.h"
#include "engine/tween/Tween.h"
#include "engine/world/World.h"

namespace tap::game {

void KeyframeAnimator::onZoneEnter(Collider& other) {
    if (!other.object().compareTag("line")) return;
    // The sequence belongs to the animated object: it ends when the object goes.
    Sequence s = tween::sequence(world(), TweenOwner(animated));
    // The list is read here, at entry, so a later edit to it does not reach a sequence already
    // built.
    appendKeyframes(s);
}

void MovingPosMax::appendKeyframes(Sequence& s) {
    SceneObject o = animated;
    for (const Max& k : Position) {
        // The step captures copies of the object handle and the keyframe instead of this, so it
        // needs neither the component nor the vector when it is called.
        s.append([o, k] { return tween::moveTo(o, k.Pos, k.PosTime); });
        // The pause delays the next keyframe: PosTime 2 and WaitTime 1 let the second tween start
        // 3 s into the sequence.
        s.appendInterval(k.WaitTime);
    }
}

void RatateMax::appendKeyframes(Sequence& s) {
    SceneObject o = animated;
    for (const Max& k : Rotate) {
        s.append([o, k] { return tween::rotateTo(o, k.Rot, k.PosTime); });
        s.appendInterval(k.WaitTime);
    }
}

void ScaleMax::appendKeyframes(Sequence& s) {
    SceneObject o = animated;
    for (const Max& k : Sca) {
        s.append([o, k] { return tween::scaleTo(o, k.Scale, k.PosTime); });
        s.appendInterval(k.WaitTime);
    }
}

}  // namespace tap::game

using namespace tap::game;

TAP_REGISTER(tap::game::KeyframeAnimator, tap::Behaviour) {
    t.help("A zone that runs its object through a list of keyframes when the line enters.");
    t.field(&KeyframeAnimator::animated, "动画物体").help("the animated object");
}

TAP_REGISTER(tap::game::MovingPosMax, tap::game::KeyframeAnimator) {
    t.menu("Tapline/Animation/MovingPosMax");
    t.help("When the line enters the zone, 动画物体 moves through the world positions of Position in order.");
    TAP_FIELD(Position).help("keyframes in playing order: Pos (world position), PosTime (s), WaitTime (s)");
}

TAP_REGISTER(tap::game::RatateMax, tap::game::KeyframeAnimator) {
    t.menu("Tapline/Animation/RatateMax");
    t.help("When the line enters the zone, 动画物体 turns through the world rotations of Rotate in order, each the "
           "shortest way.");
    TAP_FIELD(Rotate).help("keyframes in playing order: Rot (world Euler angles), PosTime (s), WaitTime (s)");
}

TAP_REGISTER(tap::game::ScaleMax, tap::game::KeyframeAnimator) {
    t.menu("Tapline/Animation/ScaleMax");
    t.help("When the line enters the zone, 动画物体 scales through the local scales of Sca in order.");
    TAP_FIELD(Sca).help("keyframes in playing order: Scale (local scale), PosTime (s), WaitTime (s)");
}
