#pragma once
// Keyframe lists: when a collider tagged "line" enters the zone, the animated object
// runs through the list, each keyframe reached by a tween of PosTime seconds and
// followed by a pause of WaitTime seconds. Every entry starts another sequence, which
// runs alongside any earlier one.

#include <vector>

#include "engine/reflect/ComponentType.h"

namespace tap {
class Sequence;
}

namespace tap::game {

/// The keyframe family: the animated object and the zone's test of who entered.
class KeyframeAnimator : public Behaviour {
    TAP_COMPONENT(KeyframeAnimator)
public:
    /// The animated object (the scene calls it 动画物体).
    SceneObject animated;

    void onZoneEnter(Collider& other) override;

private:
    /// Appends a tween and a pause for each keyframe, in playing order.
    virtual void appendKeyframes(Sequence& sequence) = 0;
};

class MovingPosMax : public KeyframeAnimator {
    TAP_COMPONENT(MovingPosMax)
public:
    struct Max {
        Vec3 Pos;        // target world position
        float PosTime = 0;   // seconds of the tween to it
        float WaitTime = 0;  // seconds of the pause after it
    };
    std::vector<Max> Position;

private:
    void appendKeyframes(Sequence& sequence) override;
};

class RatateMax : public KeyframeAnimator {
    TAP_COMPONENT(RatateMax)
public:
    struct Max {
        Vec3 Rot;  // target world Euler angles (degrees)
        float PosTime = 0;
        float WaitTime = 0;
    };
    std::vector<Max> Rotate;

private:
    void appendKeyframes(Sequence& sequence) override;
};

class ScaleMax : public KeyframeAnimator {
    TAP_COMPONENT(ScaleMax)
public:
    struct Max {
        Vec3 Scale;  // target local scale
        float PosTime = 0;
        float WaitTime = 0;
    };
    std::vector<Max> Sca;

private:
    void appendKeyframes(Sequence& sequence) override;
};

}  // namespace tap::game

TAP_RECORD_NAMED(tap::game::MovingPosMax::Max, "MovingPosMax.Max", {
    TAP_FIELD(Pos);
    TAP_FIELD(PosTime);
    TAP_FIELD(WaitTime);
})
TAP_RECORD_NAMED(tap::game::RatateMax::Max, "RatateMax.Max", {
    TAP_FIELD(Rot);
    TAP_FIELD(PosTime);
    TAP_FIELD(WaitTime);
})
TAP_RECORD_NAMED(tap::game::ScaleMax::Max, "ScaleMax.Max", {
    TAP_FIELD(Scale);
    TAP_FIELD(PosTime);
    TAP_FIELD(WaitTime);
})
