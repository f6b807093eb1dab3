#pragma once
// Scenery that keeps in step with the music. MovingPos, RotateRot and ScaleSiz each
// start one tween of their own object when the music reaches `waittime`, and keep the
// object right when a run starts or is continued at another music time: before the
// window it is put back to where it stood at the start (once per run start), past a
// window it never fired in it is held at the target. Once fired, a member switches
// itself off for good, so a continue at an earlier music time does not replay it.
//
// ScaleSelf scales its object a fixed number of seconds after the level loaded.

#include "engine/reflect/ComponentType.h"
#include "engine/time/Routine.h"

namespace tap::game {

class MainLine;

/// The music-timed family: the window [waittime, waittime + needtime] of music time.
class MusicTimedAnimator : public Behaviour {
    TAP_COMPONENT(MusicTimedAnimator)
public:
    /// The scene's line, found in onBegin; its `start` says whether the run is on.
    Ref<game::MainLine> MainLine;
    float waittime = 0;
    float needtime = 0;

    void onBegin() override;
    void onFrame() override;

protected:
    bool Done = false;

private:
    /// The object's start state, taken in onBegin.
    virtual void takeStart() = 0;
    /// Puts the object back to its start state (always in local terms).
    virtual void putBack() = 0;
    /// Sets the object to the target at once.
    virtual void holdAtTarget() = 0;
    /// Starts the tween to the target over needtime.
    virtual void startTween() = 0;
    /// The "put back since the run last started" flag of the member.
    virtual bool& checked() = 0;
};

class MovingPos : public MusicTimedAnimator {
    TAP_COMPONENT(MovingPos)
public:
    Vec3 NewPos{0, 0, 0};
    /// True: NewPos is a world position; false: a position in the parent's space.
    bool SpaceWorld = true;

    Vec3 startPos() const { return StartPos; }

private:
    void takeStart() override;
    void putBack() override;
    void holdAtTarget() override;
    void startTween() override;
    bool& checked() override { return CheckedPos; }
    Vec3 StartPos{0, 0, 0};
    bool CheckedPos = false;
};

class RotateRot : public MusicTimedAnimator {
    TAP_COMPONENT(RotateRot)
public:
    /// Euler angles in degrees.
    Vec3 NewRot{0, 0, 0};
    /// True: NewRot is a world rotation; false: relative to the parent.
    bool SpaceWorld = true;

private:
    void takeStart() override;
    void putBack() override;
    void holdAtTarget() override;
    void startTween() override;
    bool& checked() override { return CheckedRot; }
    Vec3 StartRot{0, 0, 0};
    bool CheckedRot = false;
};

class ScaleSiz : public MusicTimedAnimator {
    TAP_COMPONENT(ScaleSiz)
public:
    /// The target local scale.
    Vec3 NewSca{0, 0, 0};

private:
    void takeStart() override;
    void putBack() override;
    void holdAtTarget() override;
    void startTween() override;
    bool& checked() override { return CheckedRot; }
    Vec3 StartSca{0, 0, 0};
    bool CheckedRot = false;  // the scale's flag keeps the rotation's name
};

class ScaleSelf : public Behaviour {
    TAP_COMPONENT(ScaleSelf)
public:
    Vec3 scale{0, 0, 0};
    float waittime = 5.0f;
    float scaletime = 2.0f;

    void onBegin() override;

private:
    Routine ScaleLater();
};

}  // namespace tap::game
