/*
 * A ride starts in enter, which sets the line's Can_Tail and a timer for setok, and onFrame moves
 * the carrier while OK is true. Both setok versions set Can_Tail before CreateLineBody, so that
 * the new segment is a shown one. OK belongs to one component in Translations but is shared by all
 * TransporterWith components.
 */
#include "game/triggers/CarrierRides.h"

#include "engine/tween/Tween.h"
#include "engine/world/World.h"
#include "game/line/MainLine.h"

namespace tap::game {

void CarrierRide::onBegin() { line = world().findFirst<MainLine>(); }

// --- Translations

void Translations::enter(Collider&) {
    // The segment setok starts here is always shown; turns during the ride follow Cantail.
    setok();
    // Has to follow the direct setok call, which sets Can_Tail to true and would overwrite
    // Cantail.
    line->Can_Tail = Cantail;
    invoke("setok", TotalTime);
}

void Translations::setok() {
    // With TotalTime 5 and entries at 0 s and 2 s, OK turns true at 0, false at 2, true at 5 and
    // false at 7.
    OK = !OK;
    line->Can_Tail = true;
    line->CreateLineBody();
}

void Translations::onFrame() {
    if (!OK) return;
    Transporter.setPosition(line->object().position() + Offest);
    // Pointer presses only: the space key does not turn the carrier.
    if (world().input().pointerDown()) tween::rotateTo(Transporter, line->NowForward, Perduration);
}

// --- TransporterWith

TransporterWith::~TransporterWith() {
    // A component with no entry pending leaves the shared flag alone, so its removal does not end
    // another's ride.
    if (pending_ > 0) OK = false;
}

void TransporterWith::enter(Collider&) {
    OK = true;
    line->Can_Tail = false;
    ++pending_;
    invoke("setok", WithObjectTimes);
}

void TransporterWith::setok() {
    if (pending_ > 0) --pending_;
    // Clears the flag even if entries are still pending: with WithObjectTimes 4 and entries at 0 s
    // and 1 s, the ride ends at 4 s, and the call at 5 s just starts another shown segment.
    OK = false;
    line->Can_Tail = true;
    line->CreateLineBody();
}

void TransporterWith::onFrame() {
    if (!OK) return;
    // New tweens every frame; the earlier ones run on (the last one started wins).
    SceneObject lo = line->object();
    // 0.01 s is shorter than a frame at 60 Hz (about 0.017 s), so the carrier stays close behind
    // the line.
    tween::moveTo(Transporter, lo.position() + offset, 0.01f);
    tween::rotateTo(Transporter, lo.eulerAngles(), TurnTimes);
}

}  // namespace tap::game

using namespace tap::game;

TAP_REGISTER(tap::game::CarrierRide, tap::game::LineTrigger) {
    t.help("A zone that starts a ride on a carrier object that goes with the line; the ride ends "
           "through the timer \"setok\".");
    // The method is virtual, so this one registration reaches each ride's own setok; the name must
    // match the string given to invoke.
    t.method("setok", &CarrierRide::setok);
    TAP_FIELD(Transporter).help("the carrier object that follows the line during the ride");
}

TAP_REGISTER(tap::game::Translations, tap::game::CarrierRide) {
    t.menu("Tapline/Triggers/Translations");
    t.help("A ride on a carrier placed under the line every frame and turned to its heading at each "
           "pointer press; entered by an object with a MainLine. A second entry during a ride ends it.");
    TAP_FIELD(Offest).help("carrier position relative to the line's world position");
    TAP_FIELD(Perduration).help("seconds of the carrier's turn after a tap");
    TAP_FIELD(TotalTime).help("seconds the ride lasts");
    TAP_FIELD(Cantail).help("whether the segments that turns make during the ride are shown");
    t.field(&Translations::line, "line").hidden();
    TAP_FIELD(OK).hidden();
}

TAP_REGISTER(tap::game::TransporterWith, tap::game::CarrierRide) {
    t.menu("Tapline/Triggers/TransporterWith");
    t.help("A ride on a carrier tweened after the line every frame while the trail is held still and "
           "hidden (the program-wide TransporterWith.OK); the first \"setok\" of any of them ends it.");
    TAP_FIELD(offset).help("carrier position relative to the line's world position");
    TAP_FIELD(TurnTimes).help("seconds of the carrier's turn toward the line, started every frame");
    TAP_FIELD(WithObjectTimes).help("seconds the ride lasts");
    t.field(&TransporterWith::line, "line").hidden();
}
