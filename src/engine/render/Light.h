#pragma once
// Light and LensFlare.

#include "engine/math/Vec.h"
#include "engine/reflect/ComponentType.h"
#include "engine/scene/Component.h"

namespace tap {

enum class LightKind { Directional, Point, Spot };
enum class Shadows { None, Hard, Soft };

class Light : public Component {
    TAP_COMPONENT(Light)
public:
    LightKind kind = LightKind::Directional;
    Rgba color = Rgba::white();
    float intensity = 1;
    /// Metres, for point and spot lights.
    float range = 10;
    /// Full cone angle in degrees, for spot lights.
    float spotAngle = 30;
    Shadows shadows = Shadows::None;
    /// 0 (no darkening) to 1 (full shadow).
    float shadowStrength = 1;
};

class LensFlare : public Component {
    TAP_COMPONENT(LensFlare)
public:
    float brightness = 1;
    Rgba color = Rgba::white();
};

}  // namespace tap

TAP_ENUM(tap::LightKind, {"Directional", tap::LightKind::Directional}, {"Point", tap::LightKind::Point},
         {"Spot", tap::LightKind::Spot})
TAP_ENUM(tap::Shadows, {"None", tap::Shadows::None}, {"Hard", tap::Shadows::Hard}, {"Soft", tap::Shadows::Soft})
