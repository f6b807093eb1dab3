#pragma once
// Mushrooms: scenery that is sunk at the start and rises back to its height while an
// object (the line) is near it on both x and z. The rise is a fixed step per frame,
// not scaled by frame time; it never sinks again, and stops where it is when the
// object moves away before it is up.

#include "engine/reflect/ComponentType.h"

namespace tap::game {

class Mushrooms : public Behaviour {
    TAP_COMPONENT(Mushrooms)
public:
    SceneObject MainObject;
    float DownSOM = 3;
    float distance = 10;
    float upSpeed = 0.03f;

    /// The height it rises back to (its world y at the start).
    float height() const { return yy; }

    void onBegin() override;
    void onFrame() override;

private:
    float yy = 0;
};

}  // namespace tap::game
