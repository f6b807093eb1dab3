#pragma once
// UIRect: the rectangle of a UI element. Its `anchor` is a point of the parent's
// rectangle (0..1 on both axes; (0.5, 0.5) is the middle); `anchorPosition` moves
// the pivot away from that point, in canvas units; `size` is the size before scale,
// and `pivot` is the point of the element (0..1) that sits there; `stretch` adds a
// part of the parent's size to `size` (a page that fills the screen has a stretch of
// (1, 1) and no size of its own). The object's local scale (x, y) scales the
// rectangle about its pivot.

#include "engine/math/Vec.h"
#include "engine/reflect/ComponentType.h"
#include "engine/scene/Component.h"

namespace tap {

class Canvas;

struct UIRectangle {
    Vec2 min, max;  // canvas units
    bool contains(Vec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
    Vec2 size() const { return max - min; }
};

class UIRect : public Component {
    TAP_COMPONENT(UIRect)
public:
    Vec2 anchor{0.5f, 0.5f};
    Vec2 anchorPosition{};
    Vec2 size{100, 100};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 stretch{};

    Vec3 scale() const;
    void setScale(Vec3 s);

    /// Where the element lies on its canvas, parents' rectangles included. An element
    /// under no canvas is placed on a 1920 x 1080 rectangle.
    UIRectangle canvasRect() const;
    /// The canvas above this element, or null.
    Canvas* canvas() const;
};

}  // namespace tap
