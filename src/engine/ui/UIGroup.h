#pragma once
// UIGroup: an opacity over its object and everything under it. Groups multiply down
// the tree: a group at 0.5 under a group at 0.5 shows at 0.25. A group that is not
// interactable switches off the buttons under it.

#include "engine/reflect/ComponentType.h"
#include "engine/scene/Component.h"

namespace tap {

class UIGroup : public Component {
    TAP_COMPONENT(UIGroup)
public:
    float opacity = 1;
    bool interactable = true;

    /// The product of the opacities of every enabled group on `object` and above it.
    static float opacityAt(SceneObject object);
    /// false when an enabled group on `object` or above it is not interactable.
    static bool interactableAt(SceneObject object);
};

}  // namespace tap
