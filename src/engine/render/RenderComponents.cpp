// The render components and their registrations.
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Polyline.h"
#include "engine/render/Quality.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/RendererSet.h"
#include "engine/scene/Scene.h"
#include "engine/world/World.h"

#include <algorithm>

namespace tap {

Material& MeshRenderer::material() {
    if (!hasOwnMaterial()) {
        own_ = sharedMaterial ? sharedMaterial->copy() : std::make_shared<Material>();
        sharedMaterial = own_;
    }
    return *own_;
}

MeshRenderer::MeshRenderer() { watchTransform(); }

namespace {
RendererSet* setOf(const Component& c) {
    ObjectNode* n = c.object().tryNode();
    return n && n->scene ? &RendererSet::of(*n->scene) : nullptr;
}
}  // namespace

void MeshRenderer::activationChanged(bool now) {
    if (!now) {
        if (set_) set_->remove(*this);
    } else if (RendererSet* set = setOf(*this)) {
        set->add(*this);
    }
}

void MeshRenderer::detached() {
    if (set_) set_->remove(*this);
}

void MeshRenderer::transformChanged() {
    if (set_) set_->touch(*this);
}

void Camera::lookAt(Vec3 target, Vec3 up) {
    SceneObject o = object();
    Vec3 dir = target - o.position();
    if (dir.sqrLength() < 1e-12f) return;
    o.setRotation(Quat::lookRotation(dir, up));
}

void Camera::lookAt(SceneObject target, Vec3 up) { lookAt(target.position(), up); }

Ref<Camera> Camera::main(const Scene& scene) {
    auto all = scene.findAll<Camera>();
    for (auto& c : all)
        if (c->enabled() && c.object().compareTag("MainCamera")) return c;
    for (auto& c : all)
        if (c->enabled()) return c;
    return {};
}

RenderSettings& RenderSettings::of(Scene& scene) { return scene.data<RenderSettings>(); }
RenderSettings& RenderSettings::of(World& world) { return world.scene().data<RenderSettings>(); }

void Polyline::setPoint(int index, Vec3 p) {
    if (index < 0) return;
    if (static_cast<size_t>(index) >= points.size()) points.resize(static_cast<size_t>(index) + 1);
    points[static_cast<size_t>(index)] = p;
}

Vec3 Polyline::worldPoint(int index) const {
    if (index < 0 || index >= pointCount()) return {};
    Vec3 p = points[static_cast<size_t>(index)];
    return worldSpace ? p : object().transformPoint(p);
}

float Polyline::widthAt(float t) const { return lerp(startWidth, endWidth, std::clamp(t, 0.f, 1.f)); }

float Polyline::length() const {
    float len = 0;
    for (int i = 1; i < pointCount(); ++i) len += distance(worldPoint(i - 1), worldPoint(i));
    if (loop && pointCount() > 2) len += distance(worldPoint(pointCount() - 1), worldPoint(0));
    return len;
}

Quality::Quality(World&) { names_ = {"Very Low", "Low", "Medium", "High", "Very High", "Ultra"}; }

void Quality::setLevel(int index) { level_ = std::clamp(index, 0, kCount - 1); }

const std::string& Quality::name(int index) const {
    static const std::string none;
    return index < 0 || index >= kCount ? none : names_[static_cast<size_t>(index)];
}

}  // namespace tap

TAP_REGISTER(tap::MeshRenderer, tap::Component) {
    t.menu("Rendering/MeshRenderer");
    t.help("Draws the object's mesh with a material; switched off, it draws nothing.");
    t.field(&MeshRenderer::mesh, "mesh").help("the mesh to draw");
    t.field(&MeshRenderer::sharedMaterial, "sharedMaterial")
        .help("the material asset; a change to it shows on every object drawn with it");
    t.field(&MeshRenderer::castShadows, "castShadows");
    t.field(&MeshRenderer::receiveShadows, "receiveShadows");
}

TAP_REGISTER(tap::Camera, tap::Component) {
    t.menu("Rendering/Camera");
    t.help("What the screen shows; the camera tagged MainCamera is the one drawn.");
    t.field(&Camera::projection, "projection");
    t.field(&Camera::fieldOfView, "fieldOfView").help("vertical, in degrees (perspective)").range(1, 179);
    t.field(&Camera::orthographicSize, "orthographicSize").help("half the view height in metres (orthographic)");
    t.field(&Camera::clearMode, "clearMode").help("what the camera clears to before drawing");
    t.field(&Camera::backgroundColor, "backgroundColor").help("the colour cleared to when clearMode is SolidColor");
    t.field(&Camera::nearClip, "nearClip");
    t.field(&Camera::farClip, "farClip");
    t.field(&Camera::depth, "depth").help("cameras draw in increasing depth");
}

TAP_REGISTER(tap::Light, tap::Component) {
    t.menu("Rendering/Light");
    t.help("A directional, point or spot light.");
    t.field(&Light::kind, "kind");
    t.field(&Light::color, "color");
    t.field(&Light::intensity, "intensity");
    t.field(&Light::range, "range").help("metres, for point and spot lights");
    t.field(&Light::spotAngle, "spotAngle").help("full cone angle in degrees, for spot lights").range(1, 179);
    t.field(&Light::shadows, "shadows");
    t.field(&Light::shadowStrength, "shadowStrength").help("0: no darkening, 1: full shadow").range(0, 1);
}

TAP_REGISTER(tap::LensFlare, tap::Component) {
    t.menu("Rendering/LensFlare");
    t.help("A flare drawn where the object's light source shows on screen.");
    t.field(&LensFlare::brightness, "brightness");
    t.field(&LensFlare::color, "color");
}

TAP_REGISTER(tap::Polyline, tap::Component) {
    t.menu("Rendering/Polyline");
    t.help("A line through points, drawn as a band from startWidth to endWidth.");
    t.field(&Polyline::points, "points");
    t.field(&Polyline::worldSpace, "worldSpace").help("true: points are world positions; false: in the object's axes");
    t.field(&Polyline::startWidth, "startWidth");
    t.field(&Polyline::endWidth, "endWidth");
    t.field(&Polyline::loop, "loop").help("joins the last point to the first");
    t.field(&Polyline::material, "material");
}
