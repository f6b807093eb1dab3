#pragma once
// Carrier rides: for a time set on the component, a carrier object (a raft, a cart)
// goes with the line; the ride ends through the timer "setok", with a fresh, shown
// segment at the line.
//
// Translations places its carrier under the line every frame (set directly) and turns
// it to the line's heading at each pointer press; the trail goes on growing. Each
// entry calls setok at once and again after TotalTime, and setok flips the ride: a
// second entry during a ride ends it at once, the first entry's timer starts it again
// and the second entry's timer ends it.
//
// TransporterWith tweens its carrier after the line every frame and holds the line's
// trail still: the program-wide flag TransporterWith::OK, which the runner reads every
// frame, keeps the current segment from growing, and the segments that turns make are
// hidden. Every TransporterWith of the level moves its carrier while the flag is set,
// and the first "setok" of any of them ends the ride for all.
//
// Both follow the line in onFrame: a level that places the line before its triggers
// (as one that places its base first does) has them see where the line went in this
// frame and its heading after this frame's tap.

#include "engine/reflect/ComponentType.h"
#include "game/core/ProgramState.h"
#include "game/triggers/LineTrigger.h"

namespace tap::game {

class CarrierRide : public LineTrigger {
    TAP_COMPONENT(CarrierRide)
public:
    SceneObject Transporter;

    /// Takes the scene's line.
    void onBegin() override;

protected:
    /// The ride's timer, by the name "setok" (also called at a Translations entry).
    virtual void setok() = 0;
    Ref<MainLine> line;
};

class Translations : public CarrierRide {
    TAP_COMPONENT(Translations)
public:
    Vec3 Offest{0, -1, 0};
    float Perduration = 0.3f;
    float TotalTime = 5;
    bool Cantail = false;

    /// A ride of this component is in progress.
    bool riding() const { return OK; }
    void onFrame() override;

protected:
    bool admits(const Collider& other) const override { return carriesMainLine(other); }
    void enter(Collider& other) override;

private:
    void setok() override;
    bool OK = false;
};

class TransporterWith : public CarrierRide {
    TAP_COMPONENT(TransporterWith)
public:
    /// A carrier ride is in progress: the runner does not lengthen its current segment.
    static inline thread_local bool& OK = ProgramState::TransporterWithOK;

    Vec3 offset{0, -1, 0};
    float TurnTimes = 0;
    float WithObjectTimes = 0;

    /// A ride's timer still pending on this component goes with it: a level left (or
    /// reloaded after a death) during a ride does not start the next one with the
    /// trail held still.
    ~TransporterWith() override;
    void onFrame() override;

protected:
    void enter(Collider& other) override;

private:
    void setok() override;
    int pending_ = 0;  // entries whose "setok" has not run
};

}  // namespace tap::game
