#pragma once
// Canvas: the root of a UI. Everything under it is laid out in canvas units, in a
// rectangle that holds the reference resolution's and has the screen's aspect: as high
// as the reference on a screen wider than it, as wide on a narrower one. Canvas units have x to the right and y up, (0, 0) at the bottom left.

#include "engine/math/Vec.h"
#include "engine/reflect/ComponentType.h"
#include "engine/scene/Component.h"

namespace tap {

class Canvas : public Component {
    TAP_COMPONENT(Canvas)
public:
    Vec2 referenceResolution{1920, 1080};
    /// Canvases draw in increasing order.
    int32_t sortingOrder = 0;

    /// Screen pixels per canvas unit.
    float scaleFactor() const;
    /// The canvas rectangle's size in canvas units.
    Vec2 size() const;
    /// A pointer position in window pixels (y down) to canvas units (y up).
    Vec2 fromScreen(Vec2 pixels) const;
};

}  // namespace tap
