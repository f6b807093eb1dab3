#pragma once
// The CPU half of drawing the UI: every active canvas, in sorting order, turned into
// coloured, textured triangles in window pixels (y up from the bottom left), in tree
// order (a child over its parent, a later sibling over an earlier one).
//
// What it draws: images (colour, picture, fill amount, horizontal, vertical or
// radial), raw images, and text (FreeType glyphs, wrapped to the rectangle, aligned
// left, centred or right, centred vertically). Group opacity multiplies into every
// colour under a group. A button tints the image on its own object: a little darker
// while the pointer is over it, darker still while it is pressed, greyed and half
// transparent while it cannot be used.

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

/// The tints a button's look multiplies into its image's colour.
struct ButtonLook {
    Rgba normal{1, 1, 1, 1};
    Rgba hover{0.92f, 0.92f, 0.92f, 1};
    Rgba pressed{0.75f, 0.75f, 0.75f, 1};
    Rgba disabled{0.78f, 0.78f, 0.78f, 0.5f};
    static Rgba of(const UIButton& button, Vec2 pointer);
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
