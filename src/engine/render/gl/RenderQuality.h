#pragma once
// What each of the six quality levels (Quality.h) changes in the drawing.
//
//   level       render scale  shadow map  shadow filter  multisampling  particles
//   0 lowest        0.5          none          -              off          25 %
//   1               0.75          512     one tap           off          50 %
//   2               1.0          1024     2 x 2             off          75 %
//   3               1.0          2048     3 x 3             2 x         100 %
//   4               1.0          2048     3 x 3             4 x         100 %
//   5 highest       1.0          4096     5 x 5             8 x         100 %
//
// A light's "Hard" shadows always take one tap; "Soft" ones take the level's filter.

namespace tap {

struct QualitySettings {
    /// The 3D scene is drawn at this fraction of the window's size, then scaled up.
    float renderScale = 1;
    /// Texels a side of the directional light's shadow map; 0: no shadows at all.
    int shadowMapSize = 2048;
    /// Taps a side of the percentage-closer filter of soft shadows (1: hard edge).
    int softShadowTaps = 3;
    /// Metres from the camera that shadows reach.
    float shadowDistance = 60;
    /// Samples of the multisampled scene buffer (0: none).
    int msaaSamples = 2;
    /// The share of each effect's particles that are drawn.
    float particleFraction = 1;
    /// Point and spot lights shaded at once (the brightest nearest ones).
    int maxLights = 8;
};

/// The settings of a quality level; indexes outside 0..5 are clamped.
QualitySettings qualitySettings(int level);

}  // namespace tap
