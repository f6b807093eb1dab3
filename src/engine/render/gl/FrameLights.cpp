/*
 * Chooses a frame's lights and works out the views and matrices of their shadow maps, without a GL
 * call. Usable lights are split into directional and local ones, scored, sorted and copied to the
 * output up to the limit. A second pass walks that list in order and hands out map slots from the
 * counters maps2D, cubes and layers, so earlier lights take the budget first. A light that gets no
 * map keeps shadow at -1. Each light's source pointer leads back to the scene's Light, which must
 * outlive the result.
 */
#include "engine/render/gl/FrameLights.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/scene/Scene.h"

namespace tap {

namespace {

// Takes clip space -1..1 to 0..1 on each axis: -1 becomes 0 and 1 becomes 1. The offset is
// multiplied by w, so it also holds for perspective maps after the divide.
const glm::mat4 kToMap = glm::translate(glm::mat4(1), glm::vec3(0.5f)) * glm::scale(glm::mat4(1), glm::vec3(0.5f));

/// An orthographic box along the light, around the part of the camera's view nearest
/// to it, moved in whole texels so that edges do not crawl.
View directionalView(const View& camera, Quat lightRotation, float distance, int size) {
    // With distance 50 the box is 50 wide, its middle 20 ahead of the camera, and 100 deep with
    // the eye 50 before the middle, so casters between the light and the view are caught too.
    float radius = distance * 0.5f;
    glm::vec3 center = camera.position + camera.forward * (radius * 0.8f);
    glm::mat3 r = rotationMatrix(lightRotation);
    float texel = 2 * radius / static_cast<float>(size);
    float x = std::floor(glm::dot(center, r[0]) / texel) * texel;
    float y = std::floor(glm::dot(center, r[1]) / texel) * texel;
    // Not snapped: a shift along the light's own direction does not change the texel a point falls
    // in.
    float z = glm::dot(center, r[2]);
    glm::vec3 snapped = r[0] * x + r[1] * y + r[2] * z;
    float depth = radius * 4;
    glm::vec3 eye = snapped - r[2] * (depth * 0.5f);
    return View::make({eye.x, eye.y, eye.z}, lightRotation, glm::ortho(-radius, radius, -radius, radius, 0.f, depth));
}

// The up vector must not be parallel to dir, or lookAt has no sideways axis; hence the z ups for
// the two y faces below.
View faceView(glm::vec3 eye, glm::vec3 dir, glm::vec3 up, const glm::mat4& projection) {
    View v;
    v.view = glm::lookAt(eye, eye + dir, up);
    v.projection = projection;
    v.viewProjection = projection * v.view;
    v.position = eye;
    v.forward = dir;
    v.frustum = Frustum::fromMatrix(v.viewProjection);
    return v;
}

float brightness(const Light& l) { return std::max(0.f, l.intensity) * std::max({l.color.r, l.color.g, l.color.b, 0.f}); }

}  // namespace

FrameLights chooseLights(Scene& scene, const View& camera, const QualitySettings& settings) {
    struct Candidate {
        Light* light;
        float score;
    };
    std::vector<Candidate> directional, local;
    for (auto& ref : scene.findAll<Light>()) {
        Light* l = ref.get();
        if (!l->enabled()) continue;
        float b = brightness(*l);
        // Written as a negation so that a NaN brightness is dropped as well.
        if (!(b > 0)) continue;
        if (l->kind == LightKind::Directional) {
            directional.push_back({l, b});
            continue;
        }
        float range = std::max(l->range, 1e-3f);
        glm::vec3 p = toGlm(l->object().position());
        if (!camera.frustum.intersectsSphere(p, range)) continue;  // lights nothing in view
        float d = glm::length(p - camera.position);
        // At the light itself the score is b, at one range away half of it: b 2, range 10 and d 30
        // give 2 * 100 / 1000 = 0.2.
        local.push_back({l, b * range * range / (range * range + d * d)});
    }
    auto byScore = [](const Candidate& a, const Candidate& b) { return a.score > b.score; };
    std::stable_sort(directional.begin(), directional.end(), byScore);
    std::stable_sort(local.begin(), local.end(), byScore);

    FrameLights out;
    const size_t most = static_cast<size_t>(std::max(0, settings.maxLights));
    for (auto* list : {&directional, &local})
        for (const Candidate& c : *list) {
            if (out.lights.size() >= most) break;
            const Light& l = *c.light;
            SceneObject o = l.object();
            FrameLight f;
            f.kind = l.kind;
            f.position = toGlm(o.position());
            f.direction = toGlm(o.forward());
            f.color = glm::vec3(l.color.r, l.color.g, l.color.b) * std::max(0.f, l.intensity);
            f.range = std::max(l.range, 1e-3f);
            if (l.kind == LightKind::Spot) {
                f.cosOuter = std::cos(glm::radians(std::clamp(l.spotAngle, 1.f, 179.f) * 0.5f));
                // The inner edge lies a quarter of the way from the outer cosine to 1: a 60 degree
                // spot has 0.866 outside and about 0.9 inside.
                f.cosInner = f.cosOuter + (1 - f.cosOuter) * 0.25f;
            }
            f.source = c.light;
            out.lights.push_back(f);
        }

    if (settings.shadowMapSize <= 0) return out;
    for (size_t i = 0; i < out.lights.size(); ++i) {
        FrameLight& f = out.lights[i];
        const Light& l = *f.source;
        if (l.shadows == Shadows::None || !(l.shadowStrength > 0)) continue;
        ShadowMap m;
        m.kind = l.kind;
        m.soft = l.shadows == Shadows::Soft;
        m.strength = std::clamp(l.shadowStrength, 0.f, 1.f);
        if (l.kind == LightKind::Point) {
            if (out.cubes >= settings.cubeShadows || settings.extraShadowMapSize <= 0) continue;
            ++out.cubes;
            m.size = settings.extraShadowMapSize;
            // A cube takes six layers in a row, one for each face. A spot, a point light and
            // another spot past the first map get layers 0, 1 to 6 and 7.
            m.layer = out.layers;
            out.layers += 6;
            float nearClip = std::clamp(f.range * 0.005f, 0.02f, 0.5f);
            glm::mat4 proj = glm::perspective(glm::radians(90.f), 1.f, nearClip, std::max(f.range, nearClip * 2));
            const glm::vec3 dirs[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
            const glm::vec3 ups[6] = {{0, 1, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 1}, {0, 1, 0}, {0, 1, 0}};
            for (int k = 0; k < 6; ++k) m.views.push_back(faceView(f.position, dirs[k], ups[k], proj));
            m.texelWorld = 2.f / static_cast<float>(m.size);
            m.softRadius = std::max(kSoftAngle, 1.5f * m.texelWorld);
        } else {
            if (out.maps2D >= settings.shadowMaps2D) continue;
            m.first = out.maps2D == 0;
            m.size = m.first ? settings.shadowMapSize : settings.extraShadowMapSize;
            if (m.size <= 0) continue;
            ++out.maps2D;
            if (!m.first) m.layer = out.layers++;
            Quat rotation = l.object().rotation();
            if (l.kind == LightKind::Directional) {
                float side = settings.shadowDistance;
                m.views.push_back(directionalView(camera, rotation, side, m.size));
                m.texelWorld = side / static_cast<float>(m.size);
                m.softRadius = std::max(kSoftSunRadius, 1.5f * m.texelWorld);
            } else {
                // Wider than the cone, 73 degrees for a 60 degree spot, so that filter taps near
                // the cone's edge still land in the map.
                float fov = std::clamp(l.spotAngle * 1.15f + 4.f, 2.f, 170.f);
                float nearClip = std::clamp(f.range * 0.005f, 0.02f, 0.5f);
                glm::mat4 proj = glm::perspective(glm::radians(fov), 1.f, nearClip, std::max(f.range, nearClip * 2));
                m.views.push_back(View::make(l.object().position(), rotation, proj));
                float spread = 2 * std::tan(glm::radians(fov) * 0.5f);
                m.texelWorld = spread / static_cast<float>(m.size);
                m.softRadius = std::max(kSoftAngle, 1.5f * m.texelWorld);
            }
        }
        for (const View& v : m.views) m.matrices.push_back(kToMap * v.viewProjection);
        // The index is taken before the push, while the size still equals the place the map will
        // get.
        f.shadow = static_cast<int>(out.shadows.size());
        out.shadows.push_back(std::move(m));
    }
    return out;
}

}  // namespace tap
