/*
 * Changes fog, light and lens flare settings when the inherited entry test lets a collider through
 * to enter. Switches such as fog on or off, fog mode, shadow type and light kind are assigned
 * directly, while numbers and colours are handed to tweens that go on after enter returns. The fog
 * triggers all write to the one set of render settings of the world, so what one leaves there is
 * what the next starts from; the light and flare triggers act on the object their own field refers
 * to.
 */
#include "game/triggers/FogLightTriggers.h"

#include "engine/render/Light.h"
#include "engine/render/RenderSettings.h"
#include "engine/tween/Tween.h"
#include "engine/world/World.h"

namespace tap::game {

namespace {

/// A tween of one value of the scene's fog; it lives as long as the scene. The fog is
/// looked up each frame, never held: the tween outlives no scene, but the settings may move.
template <class V>
void fogTween(World& w, V Fog::*member, V target, float seconds) {
    // The two lambdas are used after this call has returned, so they capture a pointer by value.
    // Capturing w itself by value would mean copying the World.
    World* world = &w;
    tween::value<V>(
        w, TweenOwner::scene(), [world, member] { return RenderSettings::of(*world).fog.*member; },
        [world, member](V v) { RenderSettings::of(*world).fog.*member = v; }, target, seconds);
}

}  // namespace

void setFogDensity::enter(Collider&) {
    // The switch does not hold back the tweens below: with UseFog false and NewDensity 0.05 the
    // density still moves to 0.05 unseen, ready for a later trigger that turns the fog on.
    RenderSettings::of(world()).fog.enabled = UseFog;
    fogTween(world(), &Fog::density, NewDensity, NeedTime);
    fogTween(world(), &Fog::color, NewColor, NeedTime);
}

void setFogLinear::enter(Collider&) {
    RenderSettings::of(world()).fog.enabled = UseFog;
    // Start, end and colour are separate tweens with the same length, so they finish together;
    // changing the time of one alone would let the near and far limits arrive at different
    // moments.
    fogTween(world(), &Fog::start, FogStart, NeedTime);
    fogTween(world(), &Fog::end, FogEnd, NeedTime);
    fogTween(world(), &Fog::color, Fogcolor, NeedTime);
}

void setFogMode::enter(Collider&) {
    // A reference into the live settings, so the assignments below take effect on the scene.
    // Density, start and end are not touched: after a change from Linear to Exponential the fog
    // uses whatever density was set before.
    FogMode& m = RenderSettings::of(world()).fog.mode;
    switch (NewMode) {
        case mod::Linear: m = FogMode::Linear; break;
        case mod::Exponential: m = FogMode::Exponential; break;
        case mod::ExponentialSquared: m = FogMode::ExponentialSquared; break;
    }
}

void Change_Light_Shadow_Deep::enter(Collider&) {
    tween::field(set, &Light::shadowStrength, new_shadow_deep, times);
}

void Set_Color_Light::enter(Collider&) { tween::field(NeedLight, &Light::color, NewColor, NeedTime); }

void Set_Light_Shadow::enter(Collider&) {
    // Only the shadow type is written. The strength stays as Change_Light_Shadow_Deep or the scene
    // left it, so a light set to No and later to Soft comes back with the same strength.
    switch (types) {
        case shadowtype::Hard: set_light->shadows = Shadows::Hard; break;
        case shadowtype::Soft: set_light->shadows = Shadows::Soft; break;
        case shadowtype::No: set_light->shadows = Shadows::None; break;
    }
}

void Set_Light_Type::enter(Collider&) {
    // This shadowtype is the class's own enumeration, separate from the one in Set_Light_Shadow:
    // the stored number 1 means Point here and Soft there.
    switch (types) {
        case shadowtype::Spot: set_light->kind = LightKind::Spot; break;
        case shadowtype::Point: set_light->kind = LightKind::Point; break;
        case shadowtype::Directional: set_light->kind = LightKind::Directional; break;
    }
}

void Set_Lens_Bright::enter(Collider&) { tween::field(sets, &LensFlare::brightness, newbright, times); }

}  // namespace tap::game

using namespace tap::game;

TAP_REGISTER(tap::game::setFogDensity, tap::game::LineTrigger) {
    t.menu("Tapline/Triggers/Fog/setFogDensity");
    t.help("Switches the scene's fog on or off at once and fades its density and colour when the line enters. "
           "Density shows in the exponential modes only; the mode is setFogMode's.");
    TAP_FIELD(UseFog).help("fog on (true) or off (false), at once");
    // Defaults to opaque black, and the colour fade runs on each entry, so a zone meant to change
    // density alone still needs the present fog colour here.
    TAP_FIELD(NewColor).help("the fog colour to fade to");
    TAP_FIELD(NewDensity).help("the fog density to reach");
    TAP_FIELD(NeedTime).help("seconds of both fades");
}

TAP_REGISTER(tap::game::setFogLinear, tap::game::LineTrigger) {
    t.menu("Tapline/Triggers/Fog/setFogLinear");
    t.help("Switches the scene's fog on or off at once and fades its start, end and colour when the line enters. "
           "Start and end show in linear fog only; the mode is setFogMode's.");
    TAP_FIELD(UseFog).help("fog on (true) or off (false), at once");
    TAP_FIELD(Fogcolor).help("the fog colour to fade to");
    TAP_FIELD(FogStart).help("distance from the camera where linear fog begins");
    TAP_FIELD(FogEnd).help("distance from the camera where linear fog is full");
    TAP_FIELD(NeedTime).help("seconds of the three fades");
}

TAP_REGISTER(tap::game::setFogMode, tap::game::LineTrigger) {
    t.menu("Tapline/Triggers/Fog/setFogMode");
    t.help("Sets the scene's fog mode when the line enters.");
    TAP_FIELD(NewMode).help("Linear, Exponential or ExponentialSquared");
}

TAP_REGISTER(tap::game::Change_Light_Shadow_Deep, tap::game::LineTrigger) {
    t.menu("Tapline/Triggers/Light/Change_Light_Shadow_Deep");
    t.help("Fades a light's shadow strength when the line enters.");
    TAP_FIELD(set).help("the light");
    // The range belongs to this field's registration; enter passes the value on without clamping
    // it.
    TAP_FIELD(new_shadow_deep).help("shadow strength to reach: 0 no darkening, 1 full").range(0, 1);
    TAP_FIELD(times).help("seconds of the fade");
}

TAP_REGISTER(tap::game::Set_Color_Light, tap::game::LineTrigger) {
    t.menu("Tapline/Triggers/Light/Set_Color_Light");
    t.help("Fades a light's colour when the line enters.");
    TAP_FIELD(NeedLight).help("the light");
    TAP_FIELD(NewColor).help("the light colour to fade to");
    TAP_FIELD(NeedTime).help("seconds of the fade");
}

TAP_REGISTER(tap::game::Set_Light_Shadow, tap::game::LineTrigger) {
    t.menu("Tapline/Triggers/Light/Set_Light_Shadow");
    t.help("Sets a light's shadows when the line enters: none, soft or hard.");
    TAP_FIELD(set_light).help("the light");
    // Starts as Hard, so a zone where this is not set gives hard shadows.
    TAP_FIELD(types).help("No, Soft or Hard");
}

TAP_REGISTER(tap::game::Set_Light_Type, tap::game::LineTrigger) {
    t.menu("Tapline/Triggers/Light/Set_Light_Type");
    t.help("Sets a light's kind when the line enters: spot, point or directional.");
    TAP_FIELD(set_light).help("the light");
    TAP_FIELD(types).help("Spot, Point or Directional");
}

TAP_REGISTER(tap::game::Set_Lens_Bright, tap::game::LineTrigger) {
    t.menu("Tapline/Triggers/Light/Set_Lens_Bright");
    t.help("Fades a lens flare's brightness when the line enters.");
    TAP_FIELD(sets).help("the lens flare");
    TAP_FIELD(newbright).help("the brightness to reach");
    TAP_FIELD(times).help("seconds of the fade");
}
