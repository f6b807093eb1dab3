#pragma once
// MeshRenderer: draws its object's mesh with a material. Switching the component
// off (setEnabled(false), "enabled": false in a scene) stops the drawing.
//
// Shared and own materials: `sharedMaterial` is the asset the scene gave it; a
// change to that asset shows on every object drawn with it. material() gives this
// renderer its own copy, made on the first call, so that changes through it show on
// this object only.
//
// While switched on, a renderer is in its scene's RendererSet, which tells drawing
// caches when it joins, leaves or moves.

#include <memory>

#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/scene/Component.h"
#include "engine/reflect/ComponentType.h"

namespace tap {

class RendererSet;

class MeshRenderer : public Component {
    TAP_COMPONENT(MeshRenderer)
public:
    MeshRenderer();
    std::shared_ptr<Mesh> mesh;
    std::shared_ptr<Material> sharedMaterial;
    bool castShadows = true;
    bool receiveShadows = true;

    /// This renderer's own material: the first call replaces sharedMaterial with a
    /// copy of it (of a white material when there is none) and returns the copy.
    Material& material();
    /// Whether sharedMaterial is this renderer's own copy.
    bool hasOwnMaterial() const { return own_ && own_ == sharedMaterial; }

protected:
    void activationChanged(bool now) override;
    void detached() override;
    void transformChanged() override;

private:
    friend class RendererSet;
    std::shared_ptr<Material> own_;
    RendererSet* set_ = nullptr;  // the scene's set while in it
    int32_t slot_ = -1;           // in set_, -1 when not in it
};

}  // namespace tap
