#pragma once
// The line and physics triggers: zones that change the line (speed, headings, body
// template, jumps, position, carrier rides), the physics world (gravity, gravity on one
// body) and plain scene objects (active flags, animation players, the line's music)
// when something enters them. Each acts again on every entry; none has a once-only flag.
//
// LineTrigger is the family's base: it makes the "who entered" test and hands a
// qualifying entry to the member. The line is recognised by the tag "line" on the
// entering collider's object, except where a member says otherwise (ChangeSpeed lets
// any collider act, Translations wants a MainLine component on the object, LineJump the
// tag and the one object it found at the start).
//
// LineFieldTrigger adds the reference to the line that the member changes, set in the
// scene (`line`); it need not be the line that entered.

#include "engine/reflect/ComponentType.h"

namespace tap {
class Collider;
}

namespace tap::game {

class MainLine;

class LineTrigger : public Behaviour {
    TAP_COMPONENT(LineTrigger)
public:
    /// The entering collider's object is tagged "line".
    static bool taggedLine(const Collider& other);
    /// The entering collider's object carries a MainLine component.
    static bool carriesMainLine(const Collider& other);

    /// Tests who entered and, when it qualifies, acts.
    void onZoneEnter(Collider& other) final;

protected:
    /// Whether this entry makes the trigger act (the tag "line" unless a member says otherwise).
    virtual bool admits(const Collider& other) const { return taggedLine(other); }
    /// What the trigger does on a qualifying entry.
    virtual void enter(Collider& other) = 0;
};

class LineFieldTrigger : public LineTrigger {
    TAP_COMPONENT(LineFieldTrigger)
public:
    Ref<game::MainLine> line;
};

}  // namespace tap::game
