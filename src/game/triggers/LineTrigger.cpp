/*
 * Routes zone entries for the whole family: onZoneEnter asks the virtual admits and, on true,
 * passes the same collider to enter, so a derived trigger supplies only those steps.
 */
#include "game/triggers/LineTrigger.h"

#include "engine/physics/Collider.h"
#include "engine/scene/Scene.h"
#include "game/line/MainLine.h"

namespace tap::game {

bool LineTrigger::taggedLine(const Collider& other) { return other.object().compareTag("line"); }

bool LineTrigger::carriesMainLine(const Collider& other) { return other.object().has<MainLine>(); }

// Declared final, so a derived trigger changes who qualifies through admits and cannot bypass the
// test here.
void LineTrigger::onZoneEnter(Collider& other) {
    if (admits(other)) enter(other);
}

}  // namespace tap::game

TAP_REGISTER(tap::game::LineTrigger, tap::Behaviour) {
    t.help("A zone that changes the line, the physics or scene objects when the line enters it; "
           "it acts again on every entry.");
}

TAP_REGISTER(tap::game::LineFieldTrigger, tap::game::LineTrigger) {
    t.help("A line trigger that changes the line named in its `line` field.");
    TAP_FIELD(line).help("the line this zone changes (need not be the one that entered)");
}
