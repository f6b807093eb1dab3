#pragma once
// The CPU half of drawing the UI: every active canvas, in sorting order, turned into
// coloured, textured triangles in window pixels (y up from the bottom left), in tree
// order (a child over its parent, a later sibling over an earlier one).
//
// What it draws: images (colour, picture, fill amount, horizontal, vertical or
// radial), raw images, and text (FreeType glyphs, wrapped to the rectangle, aligned
// left, centred or right, centred vertically). Group opacity multiplies into every
// colour under a group. A button changes the look of the image on its own object: it
// comes forward (more opaque; lighter, or a little darker when it is light already)
// while the pointer is over it, goes darker and draws a little smaller with all it
// holds while it is pressed, and is greyed and half transparent while it cannot be used.

#include <vector>

#include "engine/math/Vec.h"
#include "engine/render/gl/Sprites.h"

namespace tap {

class Glyphs;
class Scene;
class Texture;
class UIButton;

/// What a run of triangles samples: plain white, a texture, or a glyph page.
struct UITextureSource {
    const Texture* texture = nullptr;
    int glyphPage = -1;
    bool operator==(const UITextureSource&) const = default;
};

struct UIDrawRun {
    UITextureSource source;
    size_t first = 0, count = 0;  // vertices
};

/// How a button's state changes the image on its object.
struct ButtonLook {
    enum class State { Normal, Hover, Pressed, Disabled };
    static State of(const UIButton& button, Vec2 pointer);
    /// The colour an image of colour `c` shows in `state`.
    static Rgba apply(State state, Rgba c);
    /// A pressed button's rectangle and everything under it, about its middle.
    static constexpr float kPressedScale = 0.95f;
};

class UIDrawList {
public:
    /// Lays out and tessellates the scene's canvases for a window of `screen` pixels.
    /// `pointer` is the pointer's position in window pixels (y down), for hover looks.
    void build(Scene& scene, Glyphs& glyphs, Vec2 screen, Vec2 pointer);

    const std::vector<SpriteVertex>& vertices() const { return vertices_; }
    const std::vector<UIDrawRun>& runs() const { return runs_; }

private:
    void add(UITextureSource source, const SpriteVertex* v, size_t n);
    void rect(UITextureSource source, float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
              Rgba c);
    std::vector<SpriteVertex> vertices_;
    std::vector<UIDrawRun> runs_;
    friend struct UIBuilder;
};

}  // namespace tap
