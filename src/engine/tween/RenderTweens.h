#pragma once
// Tweens of drawing values that are not plain fields: the colour and alpha of a
// renderer's own material (made on first use, so each object fades on its own) and
// the colour of a shared material asset (every object drawn with it changes).
// Plain fields (camera field of view, UI colours, group opacity, fill amount, anchor
// positions, light values) go through tween::field.

#include <memory>

#include "engine/tween/Tween.h"

namespace tap {
class Material;
class MeshRenderer;
}  // namespace tap

namespace tap::tween {

Tween materialColor(MeshRenderer& renderer, Rgba target, float seconds);
Tween materialAlpha(MeshRenderer& renderer, float target, float seconds);
/// A shared material asset; the tween lives as long as the scene.
Tween sharedMaterialColor(World& world, std::shared_ptr<Material> material, Rgba target, float seconds);

}  // namespace tap::tween
