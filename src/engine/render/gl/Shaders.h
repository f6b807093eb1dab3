/*
 * Declares five pairs of vertex and fragment sources as constant pointers to constant text, plus a
 * compile-time light count that can size C++ arrays.
 */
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

inline constexpr int kMaxLights = 8;

}  // namespace tap::shaders
