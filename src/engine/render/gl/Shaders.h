#pragma once
// The GLSL sources of the scene renderer.

namespace tap::shaders {

extern const char* const kLitVertex;
extern const char* const kLitFragment;
extern const char* const kDepthVertex;
extern const char* const kDepthFragment;
extern const char* const kSkyVertex;
extern const char* const kSkyFragment;
extern const char* const kParticleVertex;
extern const char* const kParticleFragment;
extern const char* const kLineVertex;
extern const char* const kLineFragment;
extern const char* const kResolveVertex;
extern const char* const kResolveFragment;
extern const char* const kScaleVertex;
extern const char* const kScaleFragment;

/// The lit program's room: lights a draw, the layers of its shadow array (the maps
/// after the first, six for each point light's cube).
inline constexpr int kMaxLights = 16;
inline constexpr int kMaxShadowLayers = 15;

}  // namespace tap::shaders
