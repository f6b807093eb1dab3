/*
 * Flattens the canvases of a scene into one vertex array and a list of runs, each run sampling a
 * single source. build() sorts the canvases and gives each enabled outermost one a UIBuilder,
 * which walks the object tree depth first and emits images, raw images and text before the
 * children. Everything ends in add(), so the order of calls is the order of painting. The builder
 * works in canvas units and multiplies by its scale when it emits; the squeeze of a pressed button
 * is builder state that walk() sets and restores around a subtree.
 */
#include "engine/ui/draw/UIDrawList.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/scene/Scene.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UIButton.h"
#include "engine/ui/UIGraphics.h"
#include "engine/ui/UIGroup.h"
#include "engine/ui/UIRect.h"
#include "engine/ui/draw/Glyphs.h"
#include "engine/world/World.h"

namespace tap {

namespace {

constexpr float kPi = 3.14159265358979f;

Rgba times(Rgba a, Rgba b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

}  // namespace

// The order of the tests is the priority: a button that cannot be used shows as disabled even
// while held, and a press wins over hovering.
ButtonLook::State ButtonLook::of(const UIButton& b, Vec2 pointer) {
    if (!b.interactable || !b.enabled() || !UIGroup::interactableAt(b.object())) return State::Disabled;
    if (b.pressed()) return State::Pressed;
    if (b.hit(pointer)) return State::Hover;
    return State::Normal;
}

Rgba ButtonLook::apply(State state, Rgba c) {
    auto towardOne = [](float v, float t) { return v + (1 - v) * t; };
    switch (state) {
        case State::Normal: return c;
        case State::Hover: {
            // Light buttons (and translucent white ones) darken a little, others lighten;
            // either way the button comes forward, more opaque.
            const float luminance = 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b;
            // A mid grey of 0.5 lightens to 0.65, while white darkens to 0.85. An alpha of 0.1
            // rises to 0.46, which makes a faint button clearly visible under the pointer.
            Rgba h = c;
            if (luminance > 0.75f) h.r *= 0.85f, h.g *= 0.85f, h.b *= 0.85f;
            else h.r = towardOne(c.r, 0.3f), h.g = towardOne(c.g, 0.3f), h.b = towardOne(c.b, 0.3f);
            h.a = towardOne(c.a, 0.4f);
            return h;
        }
        case State::Pressed: return {c.r * 0.55f, c.g * 0.55f, c.b * 0.55f, towardOne(c.a, 0.55f)};
        case State::Disabled: return {c.r * 0.78f, c.g * 0.78f, c.b * 0.78f, c.a * 0.5f};
    }
    return c;
}

// Extends the last run while the source stays the same, otherwise starts one. Two plain rectangles
// followed by a glyph give a run of 12 vertices at 0 and one of 6 at 12. Runs with equal sources
// are not merged across others, as that would change what covers what.
void UIDrawList::add(UITextureSource source, const SpriteVertex* v, size_t n) {
    if (n == 0) return;
    if (runs_.empty() || !(runs_.back().source == source)) runs_.push_back({source, vertices_.size(), 0});
    vertices_.insert(vertices_.end(), v, v + n);
    runs_.back().count += n;
}

// v0 belongs to the lower edge y0 and v1 to the upper edge y1, so callers pass the larger v first
// to show a picture upright. Transparent or empty rectangles add nothing.
void UIDrawList::rect(UITextureSource source, float x0, float y0, float x1, float y1, float u0, float v0, float u1,
                      float v1, Rgba c) {
    if (c.a <= 0 || x1 <= x0 || y1 <= y0) return;
    SpriteVertex q[6] = {
        {x0, y0, u0, v0, c.r, c.g, c.b, c.a}, {x1, y0, u1, v0, c.r, c.g, c.b, c.a}, {x1, y1, u1, v1, c.r, c.g, c.b, c.a},
        {x0, y0, u0, v0, c.r, c.g, c.b, c.a}, {x1, y1, u1, v1, c.r, c.g, c.b, c.a}, {x0, y1, u0, v1, c.r, c.g, c.b, c.a},
    };
    add(source, q, 6);
}

/// Walks one canvas's tree.
struct UIBuilder {
    UIDrawList& out;
    Glyphs& glyphs;
    float scale;  // pixels per canvas unit
    Vec2 pointer;
    // A pressed button and what it holds draw a little smaller, about its middle.
    Vec2 squeezeAt{};
    // Exactly 1 means that no pressed button encloses the current object; walk() tests for that
    // value.
    float squeeze = 1;

    // Moves both corners toward squeezeAt: at 0.95 a span of 100 to 200 about 150 becomes 102.5 to
    // 197.5.
    UIRectangle squeezed(UIRectangle r) const {
        if (squeeze == 1) return r;
        return {squeezeAt + (r.min - squeezeAt) * squeeze, squeezeAt + (r.max - squeezeAt) * squeeze};
    }

    // Canvas units (y up, origin bottom left) to window pixels (y up) is a plain scale.
    void image(const UIImage& img, const UIRectangle& r, Rgba tint, const ButtonLook::State* look) {
        // The button's look is applied to the image's own colour first, and group opacity
        // multiplies the result, so the hover luminance test does not depend on fading.
        Rgba c = times(look ? ButtonLook::apply(*look, img.color) : img.color, tint);
        UITextureSource src{img.picture ? img.picture.get() : nullptr, -1};
        float x0 = r.min.x * scale, y0 = r.min.y * scale, x1 = r.max.x * scale, y1 = r.max.y * scale;
        // Textures keep their top row first: v = 0 at the top of the rectangle.
        float f = img.filled ? std::clamp(img.fillAmount, 0.f, 1.f) : 1.f;
        if (f <= 0) return;
        if (f >= 1 || img.fillMethod == FillMethod::Horizontal) {
            // The rectangle and its u range are cut by the same fraction, so the picture is
            // uncovered from the left instead of being squashed. A full image of any method also
            // takes this path.
            out.rect(src, x0, y0, x0 + (x1 - x0) * f, y1, 0, 1, f, 0, c);
        } else if (img.fillMethod == FillMethod::Vertical) {
            // Fills from the bottom: at 0.25 the lowest quarter is drawn with v from 1 to 0.75.
            out.rect(src, x0, y0, x1, y0 + (y1 - y0) * f, 0, 1, 1, 1 - f, c);
        } else {
            radial(src, x0, y0, x1, y1, f, c);
        }
    }

    // Clockwise from the top, as a fan from the middle; corners keep the rectangle's shape.
    void radial(UITextureSource src, float x0, float y0, float x1, float y1, float f, Rgba c) {
        float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2, hw = (x1 - x0) / 2, hh = (y1 - y0) / 2;
        float end = 2 * kPi * f;
        std::vector<float> angles{0, end};
        // The angle from straight up to the top right corner, with x before y in atan2 because
        // angles here run clockwise from the top. The other corners follow by symmetry.
        float corner = std::atan2(hw, hh);
        // Each corner inside the sweep becomes a fan point; without it a triangle would cut across
        // the corner.
        for (float a : {corner, kPi - corner, kPi + corner, 2 * kPi - corner})
            if (a < end) angles.push_back(a);
        for (int i = 1; i < 32; ++i)
            if (float a = 2 * kPi * static_cast<float>(i) / 32; a < end) angles.push_back(a);
        std::sort(angles.begin(), angles.end());
        auto edge = [&](float a) {
            float dx = std::sin(a), dy = std::cos(a);
            // The distance to whichever side the ray meets first. Straight up, dx is about 0, so
            // its distance becomes huge and hh wins, which also avoids dividing by zero.
            float t = std::min(std::fabs(dx) > 1e-6f ? hw / std::fabs(dx) : 1e30f, std::fabs(dy) > 1e-6f ? hh / std::fabs(dy) : 1e30f);
            return Vec2{cx + dx * t, cy + dy * t};
        };
        auto vert = [&](Vec2 p) {
            float u = hw > 0 ? (p.x - x0) / (x1 - x0) : 0, v = hh > 0 ? 1 - (p.y - y0) / (y1 - y0) : 0;
            return SpriteVertex{p.x, p.y, u, v, c.r, c.g, c.b, c.a};
        };
        std::vector<SpriteVertex> tris;
        for (size_t i = 0; i + 1 < angles.size(); ++i) {
            // Angles can coincide: a square's corners fall on multiples of the 1/32 step. Such
            // slices have no area.
            if (angles[i + 1] - angles[i] < 1e-6f) continue;
            tris.push_back(vert({cx, cy}));
            tris.push_back(vert(edge(angles[i + 1])));
            tris.push_back(vert(edge(angles[i])));
        }
        out.add(src, tris.data(), tris.size());
    }

    void text(const UIText& t, const UIRectangle& r, float opacity) {
        if (t.text.empty()) return;
        // Glyphs are rasterised at the final size instead of being stretched: 32 units at scale
        // 0.75 give 24 pixels, and 22.8 rounds to 23 inside a pressed button.
        int px = std::max(1, static_cast<int>(std::lround(t.fontSize * scale * squeeze)));
        const Font* font = t.font.get();
        FontMetrics m = glyphs.metrics(font, px);
        // metrics() returns zeros when no font can be opened, so the text is left out.
        if (m.lineHeight <= 0) return;
        float left = r.min.x * scale, right = r.max.x * scale, width = right - left;
        std::u32string chars = decodeUtf8(t.text);

        // Lines: explicit breaks, then wrapped at the rectangle's width (after the last
        // space when the line has one, else before the character that does not fit).
        struct Line { size_t begin, end; float width; };
        std::vector<Line> lines;
        size_t begin = 0;
        float w = 0;
        size_t lastSpace = std::u32string::npos;
        // Runs one past the end so that the end of the text closes the last line just as a break
        // does. Text ending in a break therefore has an empty last line, which counts in the
        // centring.
        for (size_t i = 0; i <= chars.size(); ++i) {
            if (i == chars.size() || chars[i] == U'\n') {
                lines.push_back({begin, i, w});
                begin = i + 1, w = 0, lastSpace = std::u32string::npos;
                continue;
            }
            const Glyph* g = glyphs.glyph(font, px, chars[i]);
            float adv = g ? g->advance : 0;
            // Half a pixel of slack absorbs rounding. i > begin keeps at least one character on a
            // line, so a rectangle narrower than a glyph still makes progress.
            if (w + adv > width + 0.5f && i > begin) {
                size_t cut = lastSpace != std::u32string::npos ? lastSpace : i;
                float cw = 0;
                for (size_t k = begin; k < cut; ++k)
                    if (const Glyph* gk = glyphs.glyph(font, px, chars[k])) cw += gk->advance;
                lines.push_back({begin, cut, cw});
                // The space at the cut belongs to neither line. If "ab cd" overflows at d, the
                // first line is "ab", the next begins at c, and w is measured again over c before
                // d is added.
                begin = lastSpace != std::u32string::npos ? cut + 1 : cut;
                w = 0;
                for (size_t k = begin; k < i; ++k)
                    if (const Glyph* gk = glyphs.glyph(font, px, chars[k])) w += gk->advance;
                lastSpace = std::u32string::npos;
            }
            if (chars[i] == U' ') lastSpace = i;
            w += adv;
        }
        float block = m.lineHeight * static_cast<float>(lines.size());
        float midY = (r.min.y + r.max.y) / 2 * scale;
        // y points up, so the first baseline is the top of the block less the ascender. Two lines
        // of 30 around 100 with an ascender of 24 have baselines at 106 and 76.
        float baseline = midY + block / 2 - m.ascender;
        Rgba c = t.color;
        c.a *= opacity;
        for (const Line& line : lines) {
            float x = t.align == TextAlign::Left ? left : t.align == TextAlign::Right ? right - line.width : (left + right - line.width) / 2;
            // Each line starts on a whole pixel, which keeps filtering from blurring glyphs
            // rendered at exactly this size.
            x = std::round(x);
            float y = std::round(baseline);
            for (size_t i = line.begin; i < line.end; ++i) {
                const Glyph* g = glyphs.glyph(font, px, chars[i]);
                if (!g) continue;
                if (g->page >= 0) {
                    // left and top lead from the pen to the bitmap's top left corner, and the quad
                    // hangs down from there by its height.
                    float gx = x + static_cast<float>(g->left), gy = y + static_cast<float>(g->top);
                    out.rect({nullptr, g->page}, gx, gy - static_cast<float>(g->height), gx + static_cast<float>(g->width), gy,
                             g->u0, g->v1, g->u1, g->v0, c);
                }
                x += g->advance;
                if (i + 1 < line.end) x += glyphs.kerning(font, px, chars[i], chars[i + 1]);
            }
            baseline -= m.lineHeight;
        }
    }

    // An object that is switched off hides its whole subtree; one without a UIRect draws nothing
    // itself, but its children are still visited.
    void walk(SceneObject o) {
        if (!o.activeSelf()) return;
        auto rect = o.get<UIRect>();
        const float outerSqueeze = squeeze;
        const Vec2 outerSqueezeAt = squeezeAt;
        if (rect) {
            UIRectangle r = squeezed(rect->canvasRect());
            float opacity = UIGroup::opacityAt(o);
            std::optional<ButtonLook::State> look;
            if (auto button = o.get<UIButton>()) look = ButtonLook::of(*button, pointer);
            // A pressed button inside a squeezed one is not shrunk again. An object without a
            // button has an empty look, which never equals Pressed.
            if (look == ButtonLook::State::Pressed && squeeze == 1) {
                squeezeAt = (r.min + r.max) * 0.5f;
                squeeze = ButtonLook::kPressedScale;
                r = squeezed(r);
            }
            if (opacity > 0) {
                Rgba tint{1, 1, 1, opacity};
                for (auto& img : o.getAll<UIImage>())
                    if (img->enabled()) image(*img, r, tint, look ? &*look : nullptr);
                for (auto& raw : o.getAll<UIRawImage>())
                    if (raw->enabled())
                        out.rect({raw->texture.get(), -1}, r.min.x * scale, r.min.y * scale, r.max.x * scale, r.max.y * scale, 0,
                                 1, 1, 0, times(raw->color, {1, 1, 1, opacity}));
                for (auto& t : o.getAll<UIText>())
                    if (t->enabled()) text(*t, r, opacity);
            }
        }
        for (SceneObject child : std::vector<SceneObject>(o.children())) walk(child);
        // Restored so that siblings visited after a pressed button draw at their normal size.
        squeeze = outerSqueeze;
        squeezeAt = outerSqueezeAt;
    }
};

void UIDrawList::build(Scene& scene, Glyphs& glyphs, Vec2 screen, Vec2 pointer) {
    vertices_.clear();
    runs_.clear();
    auto canvases = scene.findAll<Canvas>();
    // The stable sort keeps canvases of equal order in the sequence findAll gave, so overlapping
    // ones do not swap through sorting.
    std::stable_sort(canvases.begin(), canvases.end(),
                     [](const Ref<Canvas>& a, const Ref<Canvas>& b) { return a->sortingOrder < b->sortingOrder; });
    (void)screen;
    for (auto& c : canvases) {
        if (!c->enabled()) continue;
        SceneObject root = c.object();
        // A canvas inside another canvas is drawn by the outer one's walk.
        bool nested = false;
        // Any canvas above counts, enabled or not, so a nested canvas's sortingOrder has no effect
        // here.
        for (SceneObject p = root.parent(); p && !nested; p = p.parent()) nested = p.has<Canvas>();
        if (nested) continue;
        UIBuilder b{*this, glyphs, c->scaleFactor(), pointer};
        b.walk(root);
    }
}

}  // namespace tap
