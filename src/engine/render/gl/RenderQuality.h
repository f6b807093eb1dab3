#pragma once
// What each of the six quality levels (Quality.h) changes in the drawing.
//
//   level       render  lights  shadow maps:   first   others and   shadow   multi-    particles
//               scale           2D + cube      map     cube faces   filter   sampling
//   0 lowest     0.5       8    none             -         -           -      off         25 %
//   1            0.75      8    1               512        -        one tap   off         50 %
//   2            1.0       8    2              1024       512        2 x 2    off         75 %
//   3            1.0      16    3 + 1          2048      1024        3 x 3    2 x        100 %
//   4            1.0      16    3 + 1          2048      1024        3 x 3    4 x        100 %
//   5 highest    1.0      16    4 + 2          4096      1024        5 x 5    8 x        100 %
//
// "2D" maps serve directional and spot lights, cubes point lights (FrameLights.h says
// which lights get them). A light's "Hard" shadows always take one tap; "Soft" ones
// take the level's filter spread over a penumbra of fixed size.

namespace tap {

struct QualitySettings {
    /// The 3D scene is drawn at this fraction of the window's size, then scaled up.
    float renderScale = 1;
    /// Texels a side of the first shadow map (the brightest shadowed directional
    /// light's as a rule); 0: no shadows at all.
    int shadowMapSize = 2048;
    /// Taps a side of the percentage-closer filter of soft shadows (1: hard edge).
    int softShadowTaps = 3;
    /// Metres from the camera that directional lights' shadows reach.
    float shadowDistance = 60;
    /// Samples of the multisampled scene buffer (0: none).
    int msaaSamples = 2;
    /// The share of each effect's particles that are drawn.
    float particleFraction = 1;
    /// Lights shaded at once, directional, point and spot together.
    int maxLights = 16;
    /// Shadow maps of directional and spot lights a frame, and cube maps of point lights.
    int shadowMaps2D = 3;
    int cubeShadows = 1;
    /// Texels a side of every shadow map but the first, and of each cube face.
    int extraShadowMapSize = 1024;
};

/// The settings of a quality level; indexes outside 0..5 are clamped.
QualitySettings qualitySettings(int level);

}  // namespace tap
