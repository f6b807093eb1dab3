#pragma once
// Tap markers: where the taps of a level fall on its track.
//
// TaperMaker drops a marker just under its object (the line) at every tap, lying flat
// on the track; HeadPhoneNote drops one a unit above it. A marker carrying Tapers and
// a box zone is consumed, with its play effect, by a tap while the line is inside it;
// with Taper_Turn beside it the marker turns the line by itself when the line enters.

#include "engine/reflect/ComponentType.h"

namespace tap::game {

class MainLine;

/// A tap that drops a marker: the line's MainLine is enabled, it is not falling, and
/// the pointer or the space key went down this frame (the start tap included).
bool markerDrop(MainLine& line);

class TaperMaker : public Behaviour {
    TAP_COMPONENT(TaperMaker)
public:
    SceneObject Taper;
    void onBegin() override;
    void onFrame() override;

private:
    Ref<MainLine> l;
};

class HeadPhoneNote : public Behaviour {
    TAP_COMPONENT(HeadPhoneNote)
public:
    SceneObject Note;
    void onBegin() override;
    void onFrame() override;

private:
    Ref<MainLine> l;
};

class Tapers : public Behaviour {
    TAP_COMPONENT(Tapers)
public:
    SceneObject PlayEffect;
    /// Shrinks the zone to a thin rod through the marker's middle (for Taper_Turn).
    bool AutoMode = false;
    void onFrame() override;
    void onZoneStay(Collider& other) override;
    void onZoneExit(Collider& other) override;

private:
    void hit();
    // The line was inside at the last physics step: a tap in a frame without a physics
    // step (most frames at high frame rates) still finds it there.
    bool lineInside_ = false;
    bool hit_ = false;
};

class Taper_Turn : public Behaviour {
    TAP_COMPONENT(Taper_Turn)
public:
    Ref<MainLine> Line;
    bool fired() const { return ok; }
    void onBegin() override;
    void onZoneEnter(Collider& other) override;

private:
    bool ok = false;
};

}  // namespace tap::game
