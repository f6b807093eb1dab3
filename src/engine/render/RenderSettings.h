#pragma once
// Scene-wide render settings: fog, ambient light and sky. One set a scene, written in
// the "settings" of its file ("fog", "ambientColor", "skyColor", "skyHorizonColor").
//
//   RenderSettings::of(world).fog.density = 0.05f;

#include "engine/math/Vec.h"
#include "engine/reflect/Type.h"

namespace tap {

class Scene;
class World;

enum class FogMode { Linear, Exponential, ExponentialSquared };

struct Fog {
    bool enabled = false;
    FogMode mode = FogMode::ExponentialSquared;
    Rgba color{0.5f, 0.5f, 0.5f, 1};
    /// For the two exponential modes.
    float density = 0.01f;
    /// For linear fog: where it starts and where it is full, in metres from the camera.
    float start = 0;
    float end = 300;
};

struct RenderSettings {
    Fog fog;
    Rgba ambientColor{0.21f, 0.23f, 0.26f, 1};
    /// The sky that cameras clearing to the sky show: zenith and horizon colours.
    Rgba skyColor{0.35f, 0.55f, 0.85f, 1};
    Rgba skyHorizonColor{0.75f, 0.82f, 0.9f, 1};

    static RenderSettings& of(Scene& scene);
    static RenderSettings& of(World& world);
};

}  // namespace tap

TAP_ENUM(tap::FogMode, {"Linear", tap::FogMode::Linear}, {"Exponential", tap::FogMode::Exponential},
         {"ExponentialSquared", tap::FogMode::ExponentialSquared})
TAP_RECORD(tap::Fog, {
    TAP_FIELD(enabled);
    TAP_FIELD(mode);
    TAP_FIELD(color);
    TAP_FIELD(density);
    TAP_FIELD(start);
    TAP_FIELD(end);
})
TAP_RECORD(tap::RenderSettings, {
    TAP_FIELD(fog);
    TAP_FIELD(ambientColor);
    TAP_FIELD(skyColor);
    TAP_FIELD(skyHorizonColor);
})
