/*
 * Recolours objects, shared materials and a UI image in answer to zone entries, contacts or the
 * start of the run. The zone triggers inherit onZoneEnter from LineTrigger, which calls enter once
 * admits has accepted the collider; CollisionColor and TimeChangeColor derive from Behaviour and
 * do their own tests. Set_Color, Set_Emi_Color and TimeChangeColor write a first colour in
 * onBegin, which replaces whatever the shared material held in that slot.
 */
#include "game/triggers/ColourTriggers.h"

#include "engine/physics/Collider.h"
#include "engine/physics/Contact.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/scene/MissingReference.h"
#include "engine/tween/RenderTweens.h"
#include "engine/tween/Tween.h"
#include "engine/ui/UIGraphics.h"
#include "engine/world/World.h"
#include "game/line/MainLine.h"

namespace tap::game {

// Replaces the base's fixed tag with whatever tag line's object carries at the moment of entry, so
// retagging that object also changes who is let in.
bool ChangeObjMat::admits(const Collider& other) const { return other.object().compareTag(line.object().tag()); }

void ChangeObjMat::enter(Collider&) {
    // Assigning sharedMaterial points these renderers at the one Mat, so a later colour change to
    // Mat shows on each object changed here.
    for (SceneObject o : Gameobjects) o.get<MeshRenderer>()->sharedMaterial = Mat;
}

void CollisionColor::onContactBegin(const Contact& contact) {
    if (contact.otherTag != "line") return;
    tween::materialColor(*object().get<MeshRenderer>(), Change_To_Color, NeedTime);
}

void Set_Color::onBegin() { require(Need_Change_Material, "Need_Change_Material").setColor(Start_Color); }

void Set_Color::enter(Collider&) {
    // Called for its check alone: the result is dropped and the tween below takes the field
    // itself.
    require(Need_Change_Material, "Need_Change_Material");
    tween::sharedMaterialColor(world(), Need_Change_Material, End_Color, Needtime);
}

// Both onBegin and enter come through here, so the emission keyword is switched on whichever
// colour is being set, and the material need not have it enabled beforehand.
void Set_Emi_Color::glow(Rgba c) {
    Material& m = require(need_set_mat, "need_set_mat");
    m.enableKeyword(Material::kEmission);
    m.setColor(Material::kEmissionColor, c);
}

void Set_Emi_Color::onBegin() { glow(start); }

void Set_Emi_Color::enter(Collider&) { glow(newer); }

void Image_Clolor::enter(Collider&) { tween::field(image, &UIImage::color, newcolor, time); }

void TimeChangeColor::onBegin() {
    // The field MainLine hides the class of that name inside this class, hence game::MainLine for
    // the type.
    MainLine = world().findFirst<game::MainLine>();
    require(Material, "Material").setColor(StartColor);
}

void TimeChangeColor::onFrame() {
    if (!MainLine->start) return;
    startRoutine(wait());
    // Without this, each later frame with start still set would launch another wait routine and
    // another fade.
    setEnabled(false);
}

// With WaitTime 2 and ChangeTime 3, the fade begins about 2 seconds after the routine starts and
// lasts 3 more. The check follows the wait, so it tests the field as it stands when the fade
// begins.
Routine TimeChangeColor::wait() {
    co_await seconds(WaitTime);
    require(Material, "Material");
    tween::sharedMaterialColor(world(), Material, EndColor, ChangeTime);
}

}  // namespace tap::game

using namespace tap::game;

TAP_REGISTER(tap::game::ChangeObjMat, tap::game::LineTrigger) {
    t.menu("Tapline/Triggers/Colour/ChangeObjMat");
    t.help("Draws each listed object with the material Mat when a collider carrying the tag of line's object "
           "enters. An object without a MeshRenderer stops it there; the objects before it keep Mat.");
    TAP_FIELD(Mat).help("the material to draw the objects with");
    TAP_FIELD(Gameobjects).help("the objects, in order");
    TAP_FIELD(line).help("only its object's tag is used: colliders with that tag make the change");
}

TAP_REGISTER(tap::game::CollisionColor, tap::Behaviour) {
    t.menu("Tapline/Triggers/Colour/CollisionColor");
    t.help("Fades this object's own copy of its material when the line touches it (a solid contact, not a zone): "
           "other objects drawn with the same material keep their colour.");
    TAP_FIELD(Change_To_Color).help("the colour to fade to");
    TAP_FIELD(NeedTime).help("seconds of the fade");
}

TAP_REGISTER(tap::game::Set_Color, tap::game::LineTrigger) {
    t.menu("Tapline/Triggers/Colour/Set_Color");
    t.help("Gives a shared material its start colour at the start and fades it when the line enters: "
           "every object drawn with that material changes together.");
    TAP_FIELD(Need_Change_Material).help("the shared material");
    TAP_FIELD(Start_Color).help("main colour set at the start");
    TAP_FIELD(End_Color).help("main colour faded to when the line enters");
    TAP_FIELD(Needtime).help("seconds of the fade");
}

TAP_REGISTER(tap::game::Set_Emi_Color, tap::game::LineTrigger) {
    t.menu("Tapline/Triggers/Colour/Set_Emi_Color");
    t.help("Switches a shared material's glow on and sets its glow colour: start at the start, newer when the "
           "line enters, at once.");
    TAP_FIELD(need_set_mat).help("the shared material");
    TAP_FIELD(start).help("glow colour from the start");
    TAP_FIELD(newer).help("glow colour once the line has entered");
}

TAP_REGISTER(tap::game::Image_Clolor, tap::game::LineTrigger) {
    t.menu("Tapline/Triggers/Colour/Image_Clolor");
    t.help("Fades a UI image's colour (alpha included) when the line enters.");
    TAP_FIELD(image).help("the UI image");
    TAP_FIELD(newcolor).help("the colour to fade to");
    TAP_FIELD(time).help("seconds of the fade");
}

// The private MainLine is left out of the fields because onBegin looks it up.
TAP_REGISTER(tap::game::TimeChangeColor, tap::Behaviour) {
    t.menu("Tapline/Triggers/Colour/TimeChangeColor");
    t.help("Gives a shared material its start colour at the start and, WaitTime seconds after the run has begun, "
           "fades it to EndColor; once only.");
    TAP_FIELD(Material).help("the shared material");
    TAP_FIELD(StartColor).help("main colour set at the start");
    TAP_FIELD(EndColor).help("main colour faded to");
    TAP_FIELD(WaitTime).help("seconds between the first tap and the fade");
    TAP_FIELD(ChangeTime).help("seconds of the fade");
}
