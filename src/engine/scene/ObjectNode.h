#pragma once
// The storage behind a SceneObject handle. Engine code only; the game uses SceneObject.

#include <memory>
#include <string>
#include <vector>

#include "engine/math/Rotation.h"
#include "engine/scene/Component.h"

namespace tap {

class Scene;

struct ObjectNode {
    Handle handle{};
    Scene* scene = nullptr;
    std::string name;
    std::string tag = "Untagged";
    int layer = kDefaultLayer;
    bool activeSelf = true;
    bool activeInScene = true;
    bool isTemplate = false;
    bool destroyPending = false;
    uint64_t order = 0;
    size_t index = 0;  // position in the scene's object list

    Vec3 localPosition{};
    Quat localRotation{};
    Vec3 localScale{1, 1, 1};
    SceneObject parent;
    std::vector<SceneObject> children;
    std::vector<std::unique_ptr<Component>> components;
    int transformWatchers = 0;  // components that want transformChanged()
    // A spin (SceneObject::spin) turns localRotation; placedLocal keeps the rotation it
    // started from, the one that code, files and tweens set last, while spun is true.
    bool spun = false;
    Quat placedLocal{};

    // World placement, computed on demand from the parent chain.
    mutable bool worldDirty = true;
    mutable Vec3 worldPosition{};
    mutable Quat worldRotation{};
    mutable Vec3 worldScale{1, 1, 1};

    void updateWorld() const;
    /// Marks this object and everything under it moved.
    void transformMoved();
    /// The same after a spin of this object: its own components that keep their place
    /// in a spin are not told.
    void spunInPlace();
    /// Recomputes activeInScene here and below and tells components that changed.
    void refreshActive();
};

}  // namespace tap
