/*
 * Holds the GLSL sources for lit meshes, the depth-only pass, the sky, particles and lines. The
 * lit, particle and line fragment stages share one fog function, pasted in after the #version
 * line, which must come first in a shader. Fog yields the share of the original colour that
 * remains: in linear mode with start 10 and end 50, a point 30 away keeps (50 - 30) / 40 = 0.5.
 * Attribute locations and uniform names here must match what the drawing code binds.
 */
#include "engine/render/gl/Shaders.h"

namespace tap::shaders {

// Fog by distance from the camera: 1 linear, 2 exponential, 3 exponential squared.
#define TAP_FOG_GLSL                                                              \
    "uniform int uFogMode;\n"                                                     \
    "uniform vec3 uFogColor;\n"                                                   \
    "uniform vec3 uFogParams;\n" /* start, end, density */                       \
    "uniform vec3 uCameraPos;\n"                                                  \
    "vec3 applyFog(vec3 color, vec3 world) {\n"                                   \
    "    if (uFogMode == 0) return color;\n"                                      \
    "    float d = length(world - uCameraPos);\n"                                 \
    "    float f;\n"                                                              \
    "    if (uFogMode == 1) f = (uFogParams.y - d) / max(uFogParams.y - uFogParams.x, 1e-4);\n" \
    "    else if (uFogMode == 2) f = exp(-uFogParams.z * d);\n"                   \
    "    else { float e = uFogParams.z * d; f = exp(-e * e); }\n"                 \
    "    return mix(uFogColor, color, clamp(f, 0.0, 1.0));\n"                     \
    "}\n"

// The instance rows arrive as columns of the mat4, so transpose puts them right, with the
// translation in each row's w. Normals use the inverse transpose to stay perpendicular under
// uneven scale: scaling x by 2 turns (1, 1, 0) into (0.5, 1, 0), normalized later in the fragment
// stage. The v coordinate is flipped, 0.25 becoming 0.75.
const char* const kLitVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 iRow0;
layout(location = 4) in vec4 iRow1;
layout(location = 5) in vec4 iRow2;
uniform mat4 uViewProj;
uniform mat4 uShadowMatrix;
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
out vec4 vShadow;
void main() {
    mat4 model = transpose(mat4(iRow0, iRow1, iRow2, vec4(0.0, 0.0, 0.0, 1.0)));
    vec4 w = model * vec4(aPos, 1.0);
    mat3 m = mat3(model);
    vNormal = transpose(inverse(m)) * aNormal;
    vWorld = w.xyz;
    vUv = vec2(aUv.x, 1.0 - aUv.y);
    vShadow = uShadowMatrix * w;
    gl_Position = uViewProj * w;
}
)";

// Points outside the shadow map count as lit. The depth bias grows from one uShadowTexel facing
// the sun to three edge-on. Three taps sample offsets -1, 0 and 1 on each axis and average 9
// results. Light fades as (1 - d²/range²)²: at half the range, 0.75² = 0.5625. A spot with edge
// cosine 0.8 reaches full strength at 0.85; point lights carry -2 and skip the cone. uLightCount
// must not exceed the array size of 8, which the quality table's maxLights also respects. Emission
// is added after lighting, so it shows in darkness, but fog still covers it.
const char* const kLitFragment = "#version 330 core\n" TAP_FOG_GLSL R"(
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
in vec4 vShadow;
uniform vec4 uColor;
uniform vec3 uEmission;
uniform sampler2D uTexture;
uniform vec3 uAmbient;
uniform int uHasSun;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform int uShadowTaps;   // 0: no shadow map
uniform float uShadowStrength;
uniform float uShadowTexel;
uniform int uReceiveShadows;
uniform sampler2DShadow uShadowMap;
uniform int uLightCount;
uniform vec4 uLightPos[8];    // xyz, range
uniform vec3 uLightColor[8];
uniform vec4 uLightSpot[8];   // direction, cosine of the half cone (-2 for point lights)
out vec4 fragColor;

float sunShadow(vec3 n) {
    if (uShadowTaps == 0 || uReceiveShadows == 0) return 1.0;
    vec3 p = vShadow.xyz / vShadow.w;
    if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
    float slope = 1.0 - clamp(dot(n, -uSunDir), 0.0, 1.0);
    float bias = uShadowTexel * (1.0 + 2.0 * slope);
    float lit = 0.0;
    float half_ = float(uShadowTaps - 1) * 0.5;
    for (int i = 0; i < uShadowTaps; ++i)
        for (int j = 0; j < uShadowTaps; ++j) {
            vec2 o = (vec2(float(i), float(j)) - half_) * uShadowTexel;
            lit += texture(uShadowMap, vec3(p.xy + o, p.z - bias));
        }
    lit /= float(uShadowTaps * uShadowTaps);
    return mix(1.0, lit, uShadowStrength);
}

void main() {
    vec4 base = uColor * texture(uTexture, vUv);
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
    vec3 light = uAmbient;
    if (uHasSun != 0) light += uSunColor * max(dot(n, -uSunDir), 0.0) * sunShadow(n);
    for (int i = 0; i < uLightCount; ++i) {
        vec3 to = uLightPos[i].xyz - vWorld;
        float d = length(to);
        vec3 l = to / max(d, 1e-4);
        float fall = clamp(1.0 - (d * d) / (uLightPos[i].w * uLightPos[i].w), 0.0, 1.0);
        fall *= fall;
        if (uLightSpot[i].w > -1.5) {
            float c = dot(-l, uLightSpot[i].xyz);
            fall *= smoothstep(uLightSpot[i].w, mix(uLightSpot[i].w, 1.0, 0.25), c);
        }
        light += uLightColor[i] * max(dot(n, l), 0.0) * fall;
    }
    vec3 color = base.rgb * light + uEmission;
    fragColor = vec4(applyFog(color, vWorld), base.a);
}
)";

// Reads the same position and instance row locations as the lit shader, so the same vertex arrays
// serve both.
const char* const kDepthVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 3) in vec4 iRow0;
layout(location = 4) in vec4 iRow1;
layout(location = 5) in vec4 iRow2;
uniform mat4 uViewProj;
void main() {
    mat4 model = transpose(mat4(iRow0, iRow1, iRow2, vec4(0.0, 0.0, 0.0, 1.0)));
    gl_Position = uViewProj * (model * vec4(aPos, 1.0));
}
)";

// Depth is written without any fragment output, so the body can be empty.
const char* const kDepthFragment = R"(#version 330 core
void main() {}
)";

// One triangle over the whole screen; the colour comes from the view direction.
const char* const kSkyVertex = R"(#version 330 core
out vec2 vNdc;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
    vNdc = p;
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

// Subtracting the unprojected near point from the far one gives the view ray. At or below the
// horizon t is 0 and the colour is plain uHorizon; dir.y of 0.5 gives about 0.66, and straight up
// gives 1.
const char* const kSkyFragment = R"(#version 330 core
in vec2 vNdc;
uniform mat4 uInvViewProj;
uniform vec3 uEye;
uniform vec3 uZenith;
uniform vec3 uHorizon;
out vec4 fragColor;
void main() {
    vec4 far = uInvViewProj * vec4(vNdc, 1.0, 1.0);
    vec4 near = uInvViewProj * vec4(vNdc, -1.0, 1.0);
    vec3 dir = normalize(far.xyz / far.w - near.xyz / near.w);
    float t = pow(clamp(dir.y, 0.0, 1.0), 0.6);
    fragColor = vec4(mix(uHorizon, uZenith, t), 1.0);
}
)";

// Spreads each corner along uRight and uUp, so the quad faces whichever way those axes span.
// iPosSize.w scales the corner: 0.5 at size 2 moves it 1 unit from the centre.
const char* const kParticleVertex = R"(#version 330 core
layout(location = 0) in vec2 aCorner;
layout(location = 1) in vec4 iPosSize;
layout(location = 2) in vec4 iColor;
uniform mat4 uViewProj;
uniform vec3 uRight;
uniform vec3 uUp;
out vec2 vCorner;
out vec4 vColor;
out vec3 vWorld;
void main() {
    vec3 w = iPosSize.xyz + (uRight * aCorner.x + uUp * aCorner.y) * iPosSize.w;
    vCorner = aCorner;
    vColor = iColor;
    vWorld = w;
    gl_Position = uViewProj * vec4(w, 1.0);
}
)";

// Rounds the quad into a soft disc: full alpha up to 0.35 from the centre, half at 0.425 and none
// from 0.5 on. Discarding the near-invisible rest keeps it from being blended or written to depth.
const char* const kParticleFragment = "#version 330 core\n" TAP_FOG_GLSL R"(
in vec2 vCorner;
in vec4 vColor;
in vec3 vWorld;
out vec4 fragColor;
void main() {
    float r = length(vCorner) * 2.0;
    float a = vColor.a * (1.0 - smoothstep(0.7, 1.0, r));
    if (a <= 0.002) discard;
    fragColor = vec4(applyFog(vColor.rgb, vWorld), a);
}
)";

// Positions are already in world space, so there is no model matrix, and aPos serves directly as
// the point for fog.
const char* const kLineVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec4 aColor;
uniform mat4 uViewProj;
out vec4 vColor;
out vec3 vWorld;
void main() {
    vColor = aColor;
    vWorld = aPos;
    gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

// Fog changes only the colour; the line's alpha passes through.
const char* const kLineFragment = "#version 330 core\n" TAP_FOG_GLSL R"(
in vec4 vColor;
in vec3 vWorld;
out vec4 fragColor;
void main() { fragColor = vec4(applyFog(vColor.rgb, vWorld), vColor.a); }
)";

}  // namespace tap::shaders
