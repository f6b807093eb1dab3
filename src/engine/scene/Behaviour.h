#pragma once
// Behaviour: a component whose hooks the engine calls. The order of one frame:
//   physics steps (zone and contact hooks after each step), onBegin, onFrame,
//   timers and routines, tweens, onLateFrame, end-of-frame destruction.
// onFrame and onLateFrame reach enabled behaviours of active objects; zone and
// contact hooks reach every behaviour of an active object, enabled or not.

#include "engine/scene/Component.h"

namespace tap {

class Collider;
struct Contact;

class Behaviour : public Component {
public:
    virtual void onBegin() {}
    virtual void onFrame() {}
    virtual void onLateFrame() {}
    /// Another collider entered this object's zone (or this object entered a zone).
    virtual void onZoneEnter(Collider& /*other*/) {}
    /// Every physics step while the other collider overlaps.
    virtual void onZoneStay(Collider& /*other*/) {}
    virtual void onZoneExit(Collider& /*other*/) {}
    virtual void onContactBegin(const Contact& /*contact*/) {}
    virtual void onContactEnd(const Contact& /*contact*/) {}
    /// The application is quitting.
    virtual void onQuit() {}
};

}  // namespace tap
