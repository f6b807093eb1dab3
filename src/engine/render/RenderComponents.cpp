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

// Gives the render components their behaviour and registers their fields for reflection. A
// MeshRenderer joins its scene's RendererSet when it becomes active, and its later hooks reach
// that set through set_, which is null while it is in none. Camera, Polyline and Quality work
// straight from their own fields, and out-of-range indexes are ignored, clamped or answered with
// an empty value.
Material& MeshRenderer::material() {
    // Assigning another sharedMaterial after the first call makes this test fail again, so the
    // next call copies the new asset and lets go of the old copy. Don't keep the returned
    // reference across such a change.
    if (!hasOwnMaterial()) {
        own_ = sharedMaterial ? sharedMaterial->copy() : std::make_shared<Material>();
        sharedMaterial = own_;
    }
    return *own_;
}

MeshRenderer::MeshRenderer() { watchTransform(); }

namespace {
// Null when the object's node is gone or belongs to no scene; the renderer then joins no set.
RendererSet* setOf(const Component& c) {
    ObjectNode* n = c.object().tryNode();
    return n && n->scene ? &RendererSet::of(*n->scene) : nullptr;
}
}  // namespace

void MeshRenderer::activationChanged(bool now) {
    if (!now) {
        // Leaves through the remembered set_, not setOf(), so removal doesn't depend on the object
        // still leading to its scene.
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
    // A target within a millionth of a metre gives no usable direction, so the rotation is left as
    // it was.
    if (dir.sqrLength() < 1e-12f) return;
    o.setRotation(Quat::lookRotation(dir, up));
}

void Camera::lookAt(SceneObject target, Vec3 up) { lookAt(target.position(), up); }

Ref<Camera> Camera::main(const Scene& scene) {
    auto all = scene.findAll<Camera>();
    // Two passes, so a tagged camera late in the list still wins over an untagged one before it.
    // Depth plays no part.
    for (auto& c : all)
        if (c->enabled() && c.object().compareTag("MainCamera")) return c;
    for (auto& c : all)
        if (c->enabled()) return c;
    return {};
}

RenderSettings& RenderSettings::of(Scene& scene) { return scene.data<RenderSettings>(); }
// Looks up the world's scene on each call, so a reference kept from one scene doesn't follow the
// world to another.
RenderSettings& RenderSettings::of(World& world) { return world.scene().data<RenderSettings>(); }

void Polyline::setPoint(int index, Vec3 p) {
    if (index < 0) return;
    // Any gap is filled with default points: with 3 points, setting index 5 makes 6, and 3 and 4
    // are defaults.
    if (static_cast<size_t>(index) >= points.size()) points.resize(static_cast<size_t>(index) + 1);
    points[static_cast<size_t>(index)] = p;
}

Vec3 Polyline::worldPoint(int index) const {
    if (index < 0 || index >= pointCount()) return {};
    Vec3 p = points[static_cast<size_t>(index)];
    return worldSpace ? p : object().transformPoint(p);
}

// From 0.1 to 0.5, t = 0.5 gives 0.3 and t = 2 stays at 0.5.
float Polyline::widthAt(float t) const { return lerp(startWidth, endWidth, std::clamp(t, 0.f, 1.f)); }

float Polyline::length() const {
    float len = 0;
    for (int i = 1; i < pointCount(); ++i) len += distance(worldPoint(i - 1), worldPoint(i));
    // With two points the closing stretch would count the same segment twice. A 3-4-5 triangle
    // measures 7 open and 12 looped.
    if (loop && pointCount() > 2) len += distance(worldPoint(pointCount() - 1), worldPoint(0));
    return len;
}

Quality::Quality(World&) { names_ = {"Very Low", "Low", "Medium", "High", "Very High", "Ultra"}; }

void Quality::setLevel(int index) { level_ = std::clamp(index, 0, kCount - 1); }

const std::string& Quality::name(int index) const {
    // Static because the function returns a reference, which must outlive the call.
    static const std::string none;
    return index < 0 || index >= kCount ? none : names_[static_cast<size_t>(index)];
}

}  // namespace tap

TAP_REGISTER(tap::MeshRenderer, tap::Component) {
    t.menu("Rendering/MeshRenderer");
    t.help("Draws the object's mesh with a material; switched off, it draws nothing.");
    TAP_FIELD(mesh).help("the mesh to draw");
    // Only this pointer is registered; own_, which marks it as a private copy, is not.
    TAP_FIELD(sharedMaterial)
        .help("the material asset; a change to it shows on every object drawn with it");
    TAP_FIELD(castShadows);
    TAP_FIELD(receiveShadows);
}

TAP_REGISTER(tap::Camera, tap::Component) {
    t.menu("Rendering/Camera");
    t.help("What the screen shows; the camera tagged MainCamera is the one drawn.");
    TAP_FIELD(projection);
    // The limit stays below 180 because the tangent of half the angle, which sets the view's
    // height, has no finite value there.
    TAP_FIELD(fieldOfView).help("vertical, in degrees (perspective)").range(1, 179);
    TAP_FIELD(orthographicSize).help("half the view height in metres (orthographic)");
    TAP_FIELD(clearMode).help("what the camera clears to before drawing");
    TAP_FIELD(backgroundColor).help("the colour cleared to when clearMode is SolidColor");
    TAP_FIELD(nearClip);
    TAP_FIELD(farClip);
    TAP_FIELD(depth).help("cameras draw in increasing depth");
}

TAP_REGISTER(tap::Light, tap::Component) {
    t.menu("Rendering/Light");
    t.help("A directional, point or spot light. How many lights count and cast shadows at each quality level: docs/rendering.md.");
    TAP_FIELD(kind);
    TAP_FIELD(color);
    TAP_FIELD(intensity);
    TAP_FIELD(range).help("metres, for point and spot lights");
    TAP_FIELD(spotAngle).help("full cone angle in degrees, for spot lights").range(1, 179);
    TAP_FIELD(shadows);
    TAP_FIELD(shadowStrength).help("0: no darkening, 1: full shadow").range(0, 1);
}

TAP_REGISTER(tap::LensFlare, tap::Component) {
    t.menu("Rendering/LensFlare");
    t.help("A flare drawn where the object's light source shows on screen.");
    TAP_FIELD(brightness);
    TAP_FIELD(color);
}

TAP_REGISTER(tap::Polyline, tap::Component) {
    t.menu("Rendering/Polyline");
    t.help("A line through points, drawn as a band from startWidth to endWidth.");
    TAP_FIELD(points);
    TAP_FIELD(worldSpace).help("true: points are world positions; false: in the object's axes");
    TAP_FIELD(startWidth);
    TAP_FIELD(endWidth);
    TAP_FIELD(loop).help("joins the last point to the first");
    TAP_FIELD(material);
}
