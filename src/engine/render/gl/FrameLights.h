#pragma once
// The lights a frame draws and the shadow maps it renders for them, chosen on the CPU
// before any GL call.
//
// Lights: every enabled Light whose reach meets the camera's view (directional lights
// always), at most QualitySettings::maxLights of them: the directional ones first,
// brightest first, then point and spot lights by brightness over distance from the
// camera. Every drawn object is lit by all the chosen lights.
//
// Shadows: in that order, each chosen light whose shadows are Hard or Soft (and whose
// strength is above 0) takes a map while the level's budget lasts:
//   - a directional light: an orthographic map fitted around the part of the camera's
//     view nearest to it, shadowDistance metres deep;
//   - a spot light: a perspective map over its cone, as far as its range;
//   - a point light: a cube map of six faces, as far as its range.
// Directional and spot lights share shadowMaps2D maps, point lights cubeShadows cubes.
// The first 2D map is a texture of its own, shadowMapSize texels a side; the others
// and the cubes' faces are layers of one array, extraShadowMapSize a side. A light
// past the budget lights without shadows.
//
//   FrameLights f = chooseLights(scene, cameraView, settings);
//   for (const ShadowMap& m : f.shadows) ... m.views ...

#include <vector>

#include "engine/render/Light.h"
#include "engine/render/gl/RenderQuality.h"
#include "engine/render/gl/View.h"

namespace tap {

class Scene;

struct FrameLight {
    LightKind kind = LightKind::Directional;
    glm::vec3 position{0};
    glm::vec3 direction{0, 0, 1};  // where the light shines (directional and spot)
    glm::vec3 color{1};            // times the intensity
    float range = 10;
    float cosOuter = -2, cosInner = -2;  // spot cone: no light outside, full inside
    int shadow = -1;                     // index into FrameLights::shadows
    const Light* source = nullptr;
};

struct ShadowMap {
    LightKind kind = LightKind::Directional;
    bool soft = false;
    float strength = 1;
    int size = 0;  // texels a side (of each face for a cube)
    /// The views drawn into it: one, or six for a cube (+x, -x, +y, -y, +z, -z).
    std::vector<View> views;
    /// World to map coordinates (0..1 on all three axes), for each view.
    std::vector<glm::mat4> matrices;
    /// The soft filter's radius: in metres across a directional light's rays, in
    /// radians of the light's view for spot and point lights.
    float softRadius = 0;
    /// A texel's width in metres: at the map for a directional light, per metre of
    /// distance from the light for spot and point lights.
    float texelWorld = 0;
    /// The first map (a texture of its own), or the first of its layers in the array.
    bool first = false;
    int layer = 0;
};

struct FrameLights {
    std::vector<FrameLight> lights;
    std::vector<ShadowMap> shadows;
    int maps2D = 0, cubes = 0, layers = 0;
};

/// A soft shadow's penumbra: metres of the directional light's map, radians of a spot
/// or point light's view.
inline constexpr float kSoftSunRadius = 0.1f;
inline constexpr float kSoftAngle = 0.02f;

FrameLights chooseLights(Scene& scene, const View& camera, const QualitySettings& settings);

}  // namespace tap
