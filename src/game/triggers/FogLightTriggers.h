#pragma once
// The fog and light triggers: zones that change the scene's fog, one light or a lens
// flare when the line enters, to change the mood of a level section by section. Each
// acts again on every entry; tweens started earlier run on.
//
//   setFogDensity             fog on or off at once; density and colour tweened
//   setFogLinear              fog on or off at once; start, end and colour tweened
//   setFogMode                the fog mode, at once
//   Change_Light_Shadow_Deep  a light's shadow strength, tweened
//   Set_Color_Light           a light's colour, tweened
//   Set_Light_Shadow          a light's shadows (none, soft, hard), at once
//   Set_Light_Type            a light's kind (spot, point, directional), at once
//   Set_Lens_Bright           a lens flare's brightness, tweened
//
// The enumerations are the game's own numbering (Set_Light_Shadow lists Soft before
// Hard, Set_Light_Type Point before Directional): they are translated to the
// renderer's settings by name, and a value outside them changes nothing.

#include <cstdint>

#include "game/triggers/LineTrigger.h"

namespace tap {
class Light;
class LensFlare;
}  // namespace tap

namespace tap::game {

/// Density only shows in the two exponential modes; the mode is setFogMode's.
class setFogDensity : public LineTrigger {
    TAP_COMPONENT(setFogDensity)
public:
    bool UseFog = true;
    Rgba NewColor{0, 0, 0, 1};
    float NewDensity = 0;
    float NeedTime = 0;

protected:
    void enter(Collider& other) override;
};

/// Start and end only show in linear fog; the mode is setFogMode's.
class setFogLinear : public LineTrigger {
    TAP_COMPONENT(setFogLinear)
public:
    bool UseFog = true;
    Rgba Fogcolor{0, 0, 0, 1};
    float FogStart = 0;
    float FogEnd = 0;
    float NeedTime = 0;

protected:
    void enter(Collider& other) override;
};

class setFogMode : public LineTrigger {
    TAP_COMPONENT(setFogMode)
public:
    enum class mod : int32_t { Linear = 0, Exponential = 1, ExponentialSquared = 2 };
    mod NewMode = mod::Linear;

protected:
    void enter(Collider& other) override;
};

class Change_Light_Shadow_Deep : public LineTrigger {
    TAP_COMPONENT(Change_Light_Shadow_Deep)
public:
    Ref<Light> set;
    float new_shadow_deep = 0;
    float times = 0;

protected:
    void enter(Collider& other) override;
};

class Set_Color_Light : public LineTrigger {
    TAP_COMPONENT(Set_Color_Light)
public:
    Ref<Light> NeedLight;
    Rgba NewColor{};
    float NeedTime = 0;

protected:
    void enter(Collider& other) override;
};

class Set_Light_Shadow : public LineTrigger {
    TAP_COMPONENT(Set_Light_Shadow)
public:
    enum class shadowtype : int32_t { No = 0, Soft = 1, Hard = 2 };
    Ref<Light> set_light;
    shadowtype types = shadowtype::Hard;

protected:
    void enter(Collider& other) override;
};

class Set_Light_Type : public LineTrigger {
    TAP_COMPONENT(Set_Light_Type)
public:
    /// Kinds of light, whatever the name says.
    enum class shadowtype : int32_t { Spot = 0, Point = 1, Directional = 2 };
    Ref<Light> set_light;
    shadowtype types = shadowtype::Spot;

protected:
    void enter(Collider& other) override;
};

class Set_Lens_Bright : public LineTrigger {
    TAP_COMPONENT(Set_Lens_Bright)
public:
    Ref<LensFlare> sets;
    float newbright = 0;
    float times = 0;

protected:
    void enter(Collider& other) override;
};

}  // namespace tap::game

TAP_ENUM(tap::game::setFogMode::mod, {"Linear", tap::game::setFogMode::mod::Linear},
         {"Exponential", tap::game::setFogMode::mod::Exponential},
         {"ExponentialSquared", tap::game::setFogMode::mod::ExponentialSquared})
TAP_ENUM(tap::game::Set_Light_Shadow::shadowtype, {"No", tap::game::Set_Light_Shadow::shadowtype::No},
         {"Soft", tap::game::Set_Light_Shadow::shadowtype::Soft},
         {"Hard", tap::game::Set_Light_Shadow::shadowtype::Hard})
TAP_ENUM(tap::game::Set_Light_Type::shadowtype, {"Spot", tap::game::Set_Light_Type::shadowtype::Spot},
         {"Point", tap::game::Set_Light_Type::shadowtype::Point},
         {"Directional", tap::game::Set_Light_Type::shadowtype::Directional})
