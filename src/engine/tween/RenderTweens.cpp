/*
 * Starts tweens that fade the colour or alpha of a renderer's material, or the colour of a shared
 * one. The renderer tweens use static accessors that find the renderer again through the owner at
 * each read and write. The shared one has no component to own it, so it works through a getter and
 * a setter and belongs to the scene.
 */
#include "engine/tween/RenderTweens.h"

#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/world/World.h"

namespace tap::tween {

namespace {
// The cast holds because the tweens using it are owned by a MeshRenderer; for an object or scene
// owner component() is null.
MeshRenderer& rendererOf(const TweenOwner& o) { return static_cast<MeshRenderer&>(*const_cast<Component*>(o.component())); }

void readColor(const TweenOwner& o, const void*, float* out) { detail::toFloats(rendererOf(o).material().color(), out); }
void writeColor(const TweenOwner& o, const void*, const float* in) {
    rendererOf(o).material().setColor(detail::fromFloats<Rgba>(in));
}
void readAlpha(const TweenOwner& o, const void*, float* out) { out[0] = rendererOf(o).material().alpha(); }
void writeAlpha(const TweenOwner& o, const void*, const float* in) { rendererOf(o).material().setAlpha(in[0]); }

constexpr TweenAccess kColor{&readColor, &writeColor, nullptr, nullptr, 4};
constexpr TweenAccess kAlpha{&readAlpha, &writeAlpha, nullptr, nullptr, 1};
}  // namespace

Tween materialColor(MeshRenderer& renderer, Rgba target, float seconds) {
    float t[4];
    detail::toFloats(target, t);
    return start(renderer.world(), TweenOwner(renderer), kColor, nullptr, 0, t, seconds);
}

Tween materialAlpha(MeshRenderer& renderer, float target, float seconds) {
    return start(renderer.world(), TweenOwner(renderer), kAlpha, nullptr, 0, &target, seconds);
}

Tween sharedMaterialColor(World& world, std::shared_ptr<Material> material, Rgba target, float seconds) {
    Material* m = material.get();
    // The getter's shared_ptr keeps the material alive for the setter too, which has only a raw
    // pointer.
    return value<Rgba>(world, TweenOwner::scene(), [material] { return material->color(); },
                       [m](Rgba c) { m->setColor(c); }, target, seconds);
}

}  // namespace tap::tween
