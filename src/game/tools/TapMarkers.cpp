/*
 * Drops marker objects at taps and makes such markers react to the line. The two droppers look the
 * line up once in onBegin, ask the same tap test each frame and clone a template near their own
 * object. On the marker's side, the physics callbacks keep track of whether the line is inside,
 * and both they and the frame update can consume the marker. The self-turning marker borrows its
 * effect from the Tapers beside it, so the two belong on one object.
 */
#include "game/tools/TapMarkers.h"

#include "engine/physics/BoxCollider.h"
#include "engine/world/World.h"
#include "game/line/MainLine.h"

namespace tap::game {

// Pointer and space going down in one frame still give a single true, so one marker is dropped.
bool markerDrop(MainLine& line) {
    Input& in = line.world().input();
    return line.enabled() && !line.isFall && (in.pointerDown() || in.keyDown(Key::Space));
}

namespace {
MainLine& lineOnTaggedObject(World& w) {
    SceneObject o = w.scene().findWithTag("line");
    // The droppers stop here in onBegin when the tag finds nothing. The tagged object itself must
    // carry the MainLine.
    if (!o) throw MissingReference("no active object tagged \"line\"");
    return *o.get<MainLine>();
}
}  // namespace

void TaperMaker::onBegin() { l = lineOnTaggedObject(world()); }

void TaperMaker::onFrame() {
    if (!markerDrop(*l)) return;
    const Vec3 p = object().position();
    // Rotated a quarter turn about x, so that a flat marker lies on the track.
    const Quat flat{.w = 0.7071068f, .x = 0.7071068f, .y = 0, .z = 0};
    // A quarter turn has a half angle of 45 degrees, hence 0.7071068 for both w and x. With the
    // object at y = 0.5 the marker lands at y = 0.05.
    world().clone(Taper, {p.x, p.y - 0.45f, p.z}, flat);
}

void HeadPhoneNote::onBegin() { l = lineOnTaggedObject(world()); }

void HeadPhoneNote::onFrame() {
    if (!markerDrop(*l)) return;
    Note.setEulerAngles({0, 0, 0});
    const Vec3 p = object().position();
    world().clone(Note, {p.x, p.y + 1, p.z}, Quat{});
}

namespace {
bool tapped(World& w) { return w.input().pointerDown() || w.input().keyDown(Key::Space); }
}  // namespace

void Tapers::onFrame() {
    const float s = AutoMode ? 0.005f : 1.f;
    BoxCollider& zone = *object().get<BoxCollider>();
    // Set again whenever it differs, so the zone keeps this size whatever changed it.
    if (!(zone.size() == Vec3{s, s, 1.5f})) zone.setSize({s, s, 1.5f});
    if (lineInside_ && tapped(world())) hit();
}

void Tapers::onZoneStay(Collider& other) {
    if (!other.object().compareTag("line")) return;
    lineInside_ = true;
    if (tapped(world())) hit();
}

void Tapers::onZoneExit(Collider& other) {
    if (other.object().compareTag("line")) lineInside_ = false;
}

// Reached from the frame update and from the physics callback, which can both see the same tap.
// The effect takes the marker's position and rotation before the marker is destroyed.
void Tapers::hit() {
    if (hit_) return;  // a tap consumes the marker once, however many steps see it
    hit_ = true;
    SceneObject o = object();
    world().clone(PlayEffect, o.position(), o.rotation());
    o.destroy();
}

void Taper_Turn::onBegin() { Line = world().findFirst<MainLine>(); }

void Taper_Turn::onZoneEnter(Collider& other) {
    if (!enabled() || ok || !other.object().has<MainLine>()) return;
    // Any entering object with a MainLine sets this off, but the turn goes to the line found in
    // onBegin.
    Line.object().get<MainLine>()->TurnBlock();
    ok = true;
    SceneObject o = object();
    world().clone(o.get<Tapers>()->PlayEffect, o.position(), o.rotation());
    o.destroy();
}

}  // namespace tap::game

using namespace tap::game;

TAP_REGISTER(tap::game::TaperMaker, tap::Behaviour) {
    t.menu("Velmarik/DoreRidoz/TaperMaker");
    t.help("Drops a marker flat on the track just under this object at every tap (not while the line falls).");
    TAP_FIELD(Taper).help("the marker; with Tapers and a box zone it reacts, with Taper_Turn it turns the line");
    TAP_FIELD(l).hidden();
}

TAP_REGISTER(tap::game::HeadPhoneNote, tap::Behaviour) {
    t.menu("Velmarik/DoreRidoz/HeadPhoneNote");
    t.help("Drops a marker one unit above this object at every tap (not while the line falls).");
    TAP_FIELD(Note).help("the marker to drop above the line");
    TAP_FIELD(l).hidden();
}

TAP_REGISTER(tap::game::Tapers, tap::Behaviour) {
    t.menu("Velmarik/DoreRidoz/Tapers");
    t.help("A marker with a box zone: a tap while the line is inside consumes it with its play effect.");
    TAP_FIELD(PlayEffect).help("cloned where the marker is hit");
    TAP_FIELD(AutoMode).help("the zone is a thin rod (0.005 x 0.005 x 1.5) for Taper_Turn; else 1 x 1 x 1.5");
}

TAP_REGISTER(tap::game::Taper_Turn, tap::Behaviour) {
    t.menu("Velmarik/DoreRidoz/Taper_Turn");
    t.help("Beside Tapers: turns the line once when the line enters the marker, then vanishes with the effect.");
    TAP_FIELD(Line).hidden();
    TAP_FIELD(ok).hidden();
}
