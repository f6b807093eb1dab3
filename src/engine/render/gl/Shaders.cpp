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

// Every light of the frame on every fragment. A light's shadow, where it has one, is
// read from one of four 2D maps (directional and spot lights) or two cube maps (point
// lights); hard shadows take one exact comparison, soft ones a grid of the hardware's
// 2 x 2 filtered comparisons spread over the penumbra.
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
uniform vec4 uLightPos[16];    // xyz, range
uniform vec4 uLightDir[16];    // where it shines, kind (0 directional, 1 point, 2 spot)
uniform vec4 uLightColor[16];  // times the intensity, shadow (-1 none, 0..3 a 2D map, 4..5 a cube)
uniform vec2 uLightCone[16];   // cosines of the outer and inner half cones
uniform mat4 uShadowMatrix[4];
uniform vec4 uShadowParams[6]; // taps a side, strength, filter radius, texel in metres
uniform vec2 uCubeClip[2];     // near, far
uniform sampler2DShadow uShadow0;
uniform sampler2DShadow uShadow1;
uniform sampler2DShadow uShadow2;
uniform sampler2DShadow uShadow3;
uniform samplerCubeShadow uCube0;
uniform samplerCubeShadow uCube1;
out vec4 fragColor;

float tap2D(int s, vec3 c) {
    if (s == 0) return texture(uShadow0, c);
    if (s == 1) return texture(uShadow1, c);
    if (s == 2) return texture(uShadow2, c);
    return texture(uShadow3, c);
}

float tapCube(int s, vec3 d, float depth) {
    if (s == 0) return texture(uCube0, vec4(d, depth));
    return texture(uCube1, vec4(d, depth));
}

// One comparison at the point p of the receiver: 1 lit, 0 shadowed.
float shadowTap(int s, int kind, vec3 p, vec3 lightPos) {
    if (s < 4) {
        vec4 q = uShadowMatrix[s] * vec4(p, 1.0);
        vec3 c = q.xyz / q.w;
        if (q.w <= 0.0 || c.x <= 0.0 || c.x >= 1.0 || c.y <= 0.0 || c.y >= 1.0 || c.z >= 1.0) return 1.0;
        return tap2D(s, vec3(c.xy, c.z - (kind == 0 ? 0.0005 : 0.00002)));
    }
    vec3 d = p - lightPos;
    vec3 a = abs(d);
    float z = max(a.x, max(a.y, a.z));
    vec2 clip = uCubeClip[s - 4];
    if (z >= clip.y) return 1.0;
    float depth = ((clip.y + clip.x) / (clip.y - clip.x) - 2.0 * clip.y * clip.x / ((clip.y - clip.x) * z)) * 0.5 + 0.5;
    return tapCube(s - 4, d, depth - 0.00002);
}

// 1 where the light reaches the fragment, down to 1 - strength in full shadow. Soft
// shadows take a grid of taps over the penumbra (metres across the light's rays for
// a directional light, radians of its view for the others), each on the plane of the
// receiver, so that a wide filter does not shadow the surface itself.
float shadowOf(int s, int kind, vec3 lightPos, vec3 lightDir, vec3 n, float dist) {
    vec4 sp = uShadowParams[s];
    int taps = int(sp.x);
    // Moved off the surface by about a texel, so that it does not shadow itself.
    vec3 w = vWorld + n * (sp.w * (kind == 0 ? 1.5 : 1.5 * dist));
    if (taps <= 1) return mix(1.0, shadowTap(s, kind, w, lightPos), sp.y);
    vec3 ray = kind == 0 ? lightDir : normalize(w - lightPos);
    vec3 t1 = normalize(cross(ray, abs(ray.y) < 0.9 ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0)));
    vec3 t2 = cross(ray, t1);
    float half_ = float(taps - 1) * 0.5;
    float step_ = sp.z / half_ * (kind == 0 ? 1.0 : length(w - lightPos));
    // The grid turned by a different angle at each pixel: the steps between the taps'
    // edges become a fine grain instead of bands.
    float turn = 6.2831853 * fract(52.9829189 * fract(dot(gl_FragCoord.xy, vec2(0.06711056, 0.00583715))));
    mat2 spin = mat2(cos(turn), sin(turn), -sin(turn), cos(turn));
    float lit = 0.0;
    for (int i = 0; i < taps; ++i)
        for (int j = 0; j < taps; ++j) {
            vec2 o = spin * ((vec2(float(i), float(j)) - half_) * step_);
            vec3 off = t1 * o.x + t2 * o.y;
            vec3 p;
            if (kind == 0) {
                // Along the light's rays back onto the receiver's plane.
                float along = dot(n, lightDir);
                p = w + off - lightDir * (abs(along) > 0.05 ? dot(n, off) / along : 0.0);
            } else {
                // The ray from the light through the offset, to the receiver's plane.
                vec3 d = w - lightPos + off;
                float dn = dot(n, d);
                p = abs(dn) > 1e-4 ? lightPos + d * clamp(dot(n, w - lightPos) / dn, 0.5, 2.0) : w + off;
            }
            lit += shadowTap(s, kind, p, lightPos);
        }
    lit /= float(taps * taps);
    return mix(1.0, lit, sp.y);
}

void main() {
    vec4 base = uColor * texture(uTexture, vUv);
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
    vec3 light = uAmbient;
    for (int i = 0; i < uLightCount; ++i) {
        int kind = int(uLightDir[i].w);
        vec3 l;
        float fall = 1.0, dist = 0.0;
        if (kind == 0) {
            l = -uLightDir[i].xyz;
        } else {
            vec3 to = uLightPos[i].xyz - vWorld;
            dist = length(to);
            float range = uLightPos[i].w;
            if (dist >= range) continue;
            l = to / max(dist, 1e-4);
            fall = clamp(1.0 - (dist * dist) / (range * range), 0.0, 1.0);
            fall *= fall;
            if (kind == 2) fall *= smoothstep(uLightCone[i].x, uLightCone[i].y, dot(-l, uLightDir[i].xyz));
        }
        float lambert = max(dot(n, l), 0.0) * fall;
        if (lambert <= 0.0) continue;
        int s = int(uLightColor[i].w);
        if (s >= 0 && uReceiveShadows != 0)
            lambert *= shadowOf(s, kind, uLightPos[i].xyz, uLightDir[i].xyz, n, dist);
        light += uLightColor[i].rgb * lambert;
    }
    vec3 color = base.rgb * light + uEmission;
    fragColor = vec4(applyFog(color, vWorld), base.a);
}
)";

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

const char* const kLineFragment = "#version 330 core\n" TAP_FOG_GLSL R"(
in vec4 vColor;
in vec3 vWorld;
out vec4 fragColor;
void main() { fragColor = vec4(applyFog(vColor.rgb, vWorld), vColor.a); }
)";

}  // namespace tap::shaders
