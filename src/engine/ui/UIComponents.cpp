// The UI components and their registrations.
#include <algorithm>

#include "engine/render/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UIGraphics.h"
#include "engine/ui/UIGroup.h"
#include "engine/ui/UIRect.h"
#include "engine/world/World.h"

namespace tap {

namespace {
// An object without a node gets 1280 x 720; the world's Screen service is asked only when there is
// a node.
Vec2 screenSize(const Component& c) {
    ObjectNode* n = c.object().tryNode();
    if (!n) return {1280, 720};
    return c.world().service<Screen>().size();
}
}  // namespace

float Canvas::scaleFactor() const {
    // The reference rectangle always fits the screen: the canvas is as high as the
    // reference on screens wider than it, as wide on screens narrower than it, so
    // nothing laid out inside the reference falls off a narrow window.
    const float refW = referenceResolution.x > 0 ? referenceResolution.x : 1920;
    const float refH = referenceResolution.y > 0 ? referenceResolution.y : 1080;
    const Vec2 s = screenSize(*this);
    // The smaller ratio wins: a 1280 x 1024 screen with a 1920 x 1080 reference gives 0.667 and
    // 0.948, so a canvas unit is two thirds of a pixel.
    return std::min(s.x / refW, s.y / refH);
}

// The tight axis keeps the reference length and the other grows: 1280 x 1024 with a 1920 x 1080
// reference gives 1920 x 1536 units. A screen without area has factor 0 and reports the reference.
Vec2 Canvas::size() const {
    Vec2 s = screenSize(*this);
    float f = scaleFactor();
    return f > 0 ? Vec2{s.x / f, s.y / f} : referenceResolution;
}

// Window y runs down and canvas y up, hence the flip: on a 1280 x 720 screen with a 1920 x 1080
// reference, pixel (640, 180) becomes (960, 810).
Vec2 Canvas::fromScreen(Vec2 px) const {
    Vec2 s = screenSize(*this);
    float f = scaleFactor();
    if (f <= 0) return {};
    return {px.x / f, (s.y - px.y) / f};
}

Vec3 UIRect::scale() const { return object().localScale(); }
void UIRect::setScale(Vec3 s) { object().setLocalScale(s); }

// The walk starts at the element's own object, so a Canvas beside the UIRect counts. The pointer
// is borrowed.
Canvas* UIRect::canvas() const {
    for (SceneObject o = object(); o; o = o.parent())
        if (auto c = o.get<Canvas>()) return c.get();
    return nullptr;
}

UIRectangle UIRect::canvasRect() const {
    // The parent's rectangle: the nearest UIRect above, else the canvas itself.
    UIRectangle parentRect{{0, 0}, {1920, 1080}};
    SceneObject self = object();
    bool found = false;
    for (SceneObject o = self.parent(); o && !found; o = o.parent()) {
        if (auto r = o.get<UIRect>()) {
            parentRect = r->canvasRect();
            found = true;
        } else if (auto c = o.get<Canvas>()) {
            parentRect = {{0, 0}, c->size()};
            found = true;
        }
    }
    // A Canvas on the element's own object is used only when no parent has a UIRect or a Canvas;
    // failing that too, the 1920 x 1080 default stays.
    if (!found)
        if (auto c = self.get<Canvas>()) parentRect = {{0, 0}, c->size()};
    Vec2 ps = parentRect.size();
    Vec2 at{parentRect.min.x + anchor.x * ps.x + anchorPosition.x, parentRect.min.y + anchor.y * ps.y + anchorPosition.y};
    Vec3 sc = self.localScale();
    Vec2 sz{(size.x + stretch.x * ps.x) * sc.x, (size.y + stretch.y * ps.y) * sc.y};
    // The pivot is taken of the scaled size, so scaling leaves that point in place. Default fields
    // in a 1920 x 1080 parent put it at (960, 540), and the width of 100 spans 910 to 1010.
    Vec2 min{at.x - pivot.x * sz.x, at.y - pivot.y * sz.y};
    Vec2 max = min + sz;
    // A negative scale swaps the corners; sorting them keeps min at or below max, which
    // UIRectangle::contains() relies on.
    return {{std::min(min.x, max.x), std::min(min.y, max.y)}, {std::max(min.x, max.x), std::max(min.y, max.y)}};
}

// Only this setter clamps; code that writes fillAmount directly must keep the range itself.
void UIImage::setFillAmount(float f) { fillAmount = std::clamp(f, 0.f, 1.f); }

// Several groups on one object all count, and a disabled one is passed over. With no groups, or a
// null object, the product stays 1.
float UIGroup::opacityAt(SceneObject object) {
    float a = 1;
    for (SceneObject o = object; o; o = o.parent())
        for (auto& g : o.getAll<UIGroup>())
            if (g->enabled()) a *= g->opacity;
    return a;
}

// One blocking group is enough: an interactable group nearer the object cannot lift a block set
// higher up.
bool UIGroup::interactableAt(SceneObject object) {
    for (SceneObject o = object; o; o = o.parent())
        for (auto& g : o.getAll<UIGroup>())
            if (g->enabled() && !g->interactable) return false;
    return true;
}

}  // namespace tap

TAP_REGISTER(tap::Canvas, tap::Component) {
    t.menu("UI/Canvas");
    t.help("The root of a UI, laid out for its reference resolution, which always fits the screen.");
    TAP_FIELD(referenceResolution)
        .help("the screen size the UI is made for; the canvas is this high in canvas units, or this wide on a "
              "screen narrower than it");
    TAP_FIELD(sortingOrder).help("canvases draw in increasing order");
}

TAP_REGISTER(tap::UIRect, tap::Component) {
    t.menu("UI/UIRect");
    t.help("The rectangle of a UI element; the object's local scale scales it about its pivot.");
    TAP_FIELD(anchor).help("the point of the parent's rectangle it hangs from, 0..1 on both axes");
    TAP_FIELD(anchorPosition).help("the pivot's offset from the anchor, in canvas units");
    TAP_FIELD(size).help("width and height in canvas units, before scale");
    // A negative size works as a margin: a stretch of (1, 0) with a size of (-40, 60) under a
    // parent 1920 wide gives 1880 x 60 before scale.
    TAP_FIELD(stretch).help("the part of the parent's width and height (0..1) added to size: (1, 1) with a size of "
                            "(0, 0) fills the parent");
    TAP_FIELD(pivot).help("the point of the element (0..1) that sits at the anchor position");
}

TAP_REGISTER(tap::UIText, tap::Component) {
    t.menu("UI/UIText");
    t.help("A line or block of text.");
    TAP_FIELD(text);
    TAP_FIELD(font).help("empty: the project's default font");
    TAP_FIELD(fontSize).help("in canvas units");
    TAP_FIELD(color);
    TAP_FIELD(align);
}

TAP_REGISTER(tap::UIImage, tap::Component) {
    t.menu("UI/UIImage");
    t.help("A picture tinted by a colour; filled images show a part of it.");
    TAP_FIELD(color);
    TAP_FIELD(picture).help("empty: a plain rectangle of the colour");
    TAP_FIELD(filled).help("whether fillAmount cuts the picture");
    TAP_FIELD(fillMethod);
    TAP_FIELD(fillAmount).help("the part that shows when filled").range(0, 1);
    TAP_FIELD(raycastTarget).help("whether pointer presses stop at it");
}

TAP_REGISTER(tap::UIRawImage, tap::Component) {
    t.menu("UI/UIRawImage");
    t.help("A texture shown as it is.");
    TAP_FIELD(texture);
    TAP_FIELD(color);
}

TAP_REGISTER(tap::UIGroup, tap::Component) {
    t.menu("UI/UIGroup");
    t.help("An opacity over the object and everything under it.");
    // Factors within 0..1 keep the product in opacityAt() from rising on the way down the tree.
    TAP_FIELD(opacity).range(0, 1);
    TAP_FIELD(interactable).help("false switches off the buttons under it");
}
