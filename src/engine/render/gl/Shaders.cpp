/*
 * GLSL sources for the scene's passes: lit meshes, depth for shadow maps, sky, particles, lines
 * and the two ways of bringing the scene to the window. A vertex source hands its outputs by name
 * to the fragment source with the same prefix. The lit, particle and line fragments paste in
 * TAP_FOG_GLSL after #version, which has to come first, and so need the same fog uniforms and a
 * world-space vWorld. The lit shader's arrays hold 16 lights and 15 shadow layers, enough for
 * level 5 of qualitySettings: 3 flat maps after the first and 2 cubes of 6 faces.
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

// The instance rows fill the columns of mat4(), so the result is transposed into the model matrix.
// Normals take the inverse transpose to stay at right angles to an unevenly scaled surface: under
// a scale of (2, 1, 1) the normal (1, 1, 0) becomes (0.5, 1, 0), still perpendicular to the edge
// (1, -1, 0) stretched to (2, -1, 0). Their length changes, so the fragment shader normalises
// them. v is flipped: upload() puts the picture's first row at 0, so a mesh v of 1 reads that row.
const char* const kLitVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 iRow0;
layout(location = 4) in vec4 iRow1;
layout(location = 5) in vec4 iRow2;
uniform mat4 uViewProj;
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
void main() {
    mat4 model = transpose(mat4(iRow0, iRow1, iRow2, vec4(0.0, 0.0, 0.0, 1.0)));
    vec4 w = model * vec4(aPos, 1.0);
    mat3 m = mat3(model);
    vNormal = transpose(inverse(m)) * aNormal;
    vWorld = w.xyz;
    vUv = vec2(aUv.x, 1.0 - aUv.y);
    gl_Position = uViewProj * w;
}
)";

// Every light of the frame on every fragment: first the lights without shadows, then
// the one with the first shadow map, then those whose maps are layers of the shadow
// array (a point light's six faces are six layers). Hard shadows take one filtered
// comparison, soft ones a grid of them spread over the penumbra. The loops run over
// uniform counts and no texture is read under a branch: a software rasteriser runs
// both sides of a branch, so the work follows the lights there are.
const char* const kLitFragment = "#version 330 core\n" TAP_FOG_GLSL R"(
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
uniform vec4 uColor;
uniform vec3 uEmission;
uniform sampler2D uTexture;
uniform vec3 uAmbient;
uniform int uReceiveShadows;
uniform int uLightCount;
uniform int uPlainCount;       // the lights without shadows, first
uniform int uFirstCount;       // 1: the next light has the first shadow map
uniform vec4 uLightPos[16];    // xyz, range
uniform vec4 uLightDir[16];    // where it shines, kind (0 directional, 1 point, 2 spot)
uniform vec4 uLightColor[16];  // times the intensity, the first layer of its shadow
uniform vec2 uLightCone[16];   // cosines of the outer and inner half cones
uniform vec4 uShadowParams[16]; // taps a side, strength, filter radius, texel in metres
uniform mat4 uFirstMatrix;
uniform mat4 uLayerMatrix[15];
uniform sampler2DShadow uFirstShadow;
uniform sampler2DArrayShadow uShadows;
out vec4 fragColor;

// How much of light i reaches the fragment before shadows; dist: from a local light.
float reach(int i, vec3 n, out float dist) {
    int kind = int(uLightDir[i].w);
    dist = 0.0;
    if (kind == 0) return max(dot(n, -uLightDir[i].xyz), 0.0);
    vec3 to = uLightPos[i].xyz - vWorld;
    dist = length(to);
    vec3 l = to / max(dist, 1e-4);
    float range = uLightPos[i].w;
    float fall = clamp(1.0 - (dist * dist) / (range * range), 0.0, 1.0);
    fall *= fall;
    if (kind == 2) fall *= smoothstep(uLightCone[i].x, uLightCone[i].y, dot(-l, uLightDir[i].xyz));
    return max(dot(n, l), 0.0) * fall;
}

// The tap at offset o of the grid of light i: the receiver's point there, on the
// surface's plane, so that a wide filter does not shadow the surface itself.
vec3 tapPoint(int i, vec3 w, vec3 n, vec3 t1, vec3 t2, vec2 o) {
    vec3 off = t1 * o.x + t2 * o.y;
    vec3 dir = uLightDir[i].xyz;
    if (int(uLightDir[i].w) == 0) {
        // Along the light's rays back onto the plane.
        float along = dot(n, dir);
        return w + off - dir * (abs(along) > 0.05 ? dot(n, off) / along : 0.0);
    }
    // The ray from the light through the offset, to the plane.
    vec3 lp = uLightPos[i].xyz;
    vec3 d = w - lp + off;
    float dn = dot(n, d);
    return abs(dn) > 1e-4 ? lp + d * clamp(dot(n, w - lp) / dn, 0.5, 2.0) : w + off;
}

// 1 where light i reaches the fragment, down to 1 - strength in full shadow; `first`:
// its map is the first one, else layers of the array from uLightColor[i].w on. Where
// the light does not reach (`lit` 0) no tap is taken.
float shadowOf(int i, bool first, vec3 n, float dist, float lit_) {
    vec4 sp = uShadowParams[i];
    int kind = int(uLightDir[i].w);
    int taps = lit_ > 0.0 ? int(sp.x) : 0;
    if (taps == 0) return 1.0;
    // Moved off the surface by about a texel, so that it does not shadow itself.
    vec3 w = vWorld + n * (sp.w * (kind == 0 ? 1.5 : 1.5 * dist));
    vec3 lp = uLightPos[i].xyz;
    vec3 ray = kind == 0 ? uLightDir[i].xyz : normalize(w - lp);
    vec3 t1 = normalize(cross(ray, abs(ray.y) < 0.9 ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0)));
    vec3 t2 = cross(ray, t1);
    float half_ = float(taps - 1) * 0.5;
    float step_ = taps > 1 ? sp.z / half_ * (kind == 0 ? 1.0 : length(w - lp)) : 0.0;
    // The grid turned by a different angle at each pixel: the steps between the taps'
    // edges become a fine grain instead of bands.
    float turn = 6.2831853 * fract(52.9829189 * fract(dot(gl_FragCoord.xy, vec2(0.06711056, 0.00583715))));
    mat2 spin = mat2(cos(turn), sin(turn), -sin(turn), cos(turn));
    float bias = kind == 0 ? 0.0005 : 0.00002;
    int base = int(uLightColor[i].w);
    float lit = 0.0;
    for (int a = 0; a < taps; ++a)
        for (int b = 0; b < taps; ++b) {
            vec3 p = tapPoint(i, w, n, t1, t2, spin * ((vec2(float(a), float(b)) - half_) * step_));
            float tap;
            if (first) {
                vec4 q = uFirstMatrix * vec4(p, 1.0);
                vec3 c = q.xyz / q.w;
                tap = texture(uFirstShadow, vec3(c.xy, c.z - bias));
                tap = (q.w <= 0.0 || c.x <= 0.0 || c.x >= 1.0 || c.y <= 0.0 || c.y >= 1.0 || c.z >= 1.0) ? 1.0 : tap;
            } else {
                int layer = base;
                if (kind == 1) {
                    // The cube face the point lies in: +x, -x, +y, -y, +z, -z.
                    vec3 d = p - lp, m = abs(d);
                    layer += m.x >= m.y && m.x >= m.z ? (d.x > 0.0 ? 0 : 1) : m.y >= m.z ? (d.y > 0.0 ? 2 : 3) : (d.z > 0.0 ? 4 : 5);
                }
                vec4 q = uLayerMatrix[layer] * vec4(p, 1.0);
                vec3 c = q.xyz / q.w;
                tap = texture(uShadows, vec4(c.xy, float(layer), c.z - bias));
                tap = (q.w <= 0.0 || c.z >= 1.0 || (kind != 1 && (c.x <= 0.0 || c.x >= 1.0 || c.y <= 0.0 || c.y >= 1.0))) ? 1.0 : tap;
            }
            lit += tap;
        }
    lit /= float(taps * taps);
    return mix(1.0, lit, sp.y * float(uReceiveShadows));
}

void main() {
    vec4 base = uColor * texture(uTexture, vUv);
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
    vec3 light = uAmbient;
    float dist;
    for (int i = 0; i < uPlainCount; ++i) light += uLightColor[i].rgb * reach(i, n, dist);
    for (int i = uPlainCount; i < uPlainCount + uFirstCount; ++i) {
        float r = reach(i, n, dist);
        light += uLightColor[i].rgb * r * shadowOf(i, true, n, dist, r);
    }
    for (int i = uPlainCount + uFirstCount; i < uLightCount; ++i) {
        float r = reach(i, n, dist);
        light += uLightColor[i].rgb * r * shadowOf(i, false, n, dist, r);
    }
    vec3 color = base.rgb * light + uEmission;
    fragColor = vec4(applyFog(color, vWorld), base.a);
}
)";

// Uses the same locations and model transform as kLitVertex, so one vertex array serves both and
// the shadows line up with the meshes. The output is in clip coordinates, -1 to 1 after the
// divide, while kLitFragment uses the results of uFirstMatrix and uLayerMatrix directly as texture
// coordinates and depth from 0 to 1. Those matrices therefore have to include the step between the
// ranges (0.5 * c + 0.5, so clip 0 becomes 0.5), or the shadows are read from the wrong texels.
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

// Empty because depth is written from gl_Position without it; buildProgram compiles a fragment
// source for every program it links, so there has to be one.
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

// Takes the pixel back to the near and far planes; after the divide by w their difference is the
// view ray, in perspective or orthographic views alike. The ray's height picks the colour: level
// or downward gives uHorizon, straight up uZenith, and the power makes the change quickest near
// the horizon, so dir.y = 0.5 is already 0.66 of the way. kSkyVertex puts the sky at depth 1, so a
// depth test against a buffer cleared to 1 must accept equal values.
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

// Spreads a quad around the particle's centre along uRight and uUp, so it faces the camera when
// these are the camera's axes. They have to be of unit length for the size to be in world units:
// at size 2, the corner (0.5, 0.5) lies 1 to the right and 1 up.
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

// There is no model matrix: aPos is already in world space and serves the fog as it is, so points
// must be transformed before they go into the buffer.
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

// Unlit: the vertex colour goes through the fog alone, and alpha is kept. With linear fog from 10
// to 50, a point at distance 20 gets (50 - 20) / 40 = 0.75 of its own colour and the rest from
// uFogColor; nearer than 10 it is unchanged, beyond 50 all fog.
const char* const kLineFragment = "#version 330 core\n" TAP_FOG_GLSL R"(
in vec4 vColor;
in vec3 vWorld;
out vec4 fragColor;
void main() { fragColor = vec4(applyFog(vColor.rgb, vWorld), vColor.a); }
)";

// The multisampled scene into the window at the same size: the mean of each pixel's
// samples, summed in order.
const char* const kResolveVertex = R"(#version 330 core
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
    gl_Position = vec4(p, 0.0, 1.0);
}
)";

// gl_FragCoord lies at pixel centres, so cutting it to integers gives the texel of the same pixel;
// this is why both sizes must agree. uSamples must be at least 1 and no more than the texture
// holds. With 4 samples, one white and three black average to 0.25.
const char* const kResolveFragment = R"(#version 330 core
uniform sampler2DMS uScene;
uniform int uSamples;
out vec4 fragColor;
void main() {
    ivec2 p = ivec2(gl_FragCoord.xy);
    vec4 sum = vec4(0.0);
    for (int i = 0; i < uSamples; ++i) sum += texelFetch(uScene, p, i);
    fragColor = sum * (1.0 / float(uSamples));
}
)";

// The scene drawn smaller than the window, stretched over it with bilinear filtering.
const char* const kScaleVertex = R"(#version 330 core
out vec2 vUv;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    vUv = p;
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// vUv runs from 0 to 1 over the visible part of the triangle, so a 640 x 360 scene fills a 1280 x
// 720 window without knowing either size. The smoothing comes from the texture's own filter
// setting, which has to be linear; with GL_NEAREST the same shader shows blocks.
const char* const kScaleFragment = R"(#version 330 core
in vec2 vUv;
uniform sampler2D uScene;
out vec4 fragColor;
void main() { fragColor = texture(uScene, vUv); }
)";

}  // namespace tap::shaders
