// Drawing the UI: Chinese glyphs, group opacity, fills and button looks.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/ui/Canvas.h"
#include "engine/ui/UIButton.h"
#include "engine/ui/UIGraphics.h"
#include "engine/ui/UIGroup.h"
#include "engine/ui/UIRect.h"
#include "engine/ui/draw/Glyphs.h"
#include "engine/ui/draw/UIDrawList.h"
#include "support/TestWorld.h"

namespace tap {
namespace {

TEST(Glyphs, ChineseSettingsTextHasRealGlyphs) {
    Glyphs glyphs;
    for (char32_t c : decodeUtf8("画质：极低极致")) {
        const Glyph* g = glyphs.glyph(nullptr, 24, c);
        ASSERT_NE(g, nullptr) << glyphs.error();
        EXPECT_FALSE(g->missing) << static_cast<uint32_t>(c);
        EXPECT_GE(g->page, 0);
        EXPECT_GT(g->width * g->height, 40) << static_cast<uint32_t>(c);
        EXPECT_GT(g->advance, 15);
    }
    // Only the rows a new glyph went into are to go up again, not the whole page.
    glyphs.markClean();
    const Glyph* g = glyphs.glyph(nullptr, 24, U'致' + 1);
    ASSERT_GE(g->page, 0);
    const Glyphs::Page& page = *glyphs.pages()[static_cast<size_t>(g->page)];
    EXPECT_TRUE(page.dirty());
    EXPECT_LE(page.dirtyBottom - page.dirtyTop, 40);
    // A character the font lacks is reported, not drawn as if it were there.
    EXPECT_TRUE(glyphs.glyph(nullptr, 24, 0x10FFFD)->missing);
    EXPECT_EQ(decodeUtf8("a\xff" "b"), std::u32string(U"a\uFFFDb"));
}

struct UIScene {
    std::unique_ptr<World> world = test::makeWorld();  // a 1280 x 720 screen
    Glyphs glyphs;
    SceneObject canvas = world->create("Canvas");
    UIScene() { canvas.add<Canvas>().referenceResolution = {1280, 720}; }

    SceneObject element(const char* name, SceneObject parent, Vec2 at, Vec2 size) {
        SceneObject o = world->create(name, parent);
        auto& r = o.add<UIRect>();
        r.anchor = {0, 0};
        r.pivot = {0, 0};
        r.anchorPosition = at;
        r.size = size;
        return o;
    }
    UIDrawList draw(Vec2 pointer = {-1, -1}) {
        UIDrawList list;
        list.build(world->scene(), glyphs, {1280, 720}, pointer);
        return list;
    }
};

TEST(UIDraw, GroupsMultiplyOpacityAndFillsCutTheImage) {
    UIScene s;
    SceneObject outer = s.element("Outer", s.canvas, {0, 0}, {1280, 720});
    outer.add<UIGroup>().opacity = 0.5f;
    SceneObject inner = s.element("Inner", outer, {0, 0}, {1280, 720});
    inner.add<UIGroup>().opacity = 0.5f;
    SceneObject bar = s.element("Bar", inner, {100, 100}, {400, 50});
    auto& img = bar.add<UIImage>();
    img.color = {1, 0, 0, 0.8f};
    img.filled = true;
    img.setFillAmount(0.25f);

    UIDrawList list = s.draw();
    ASSERT_EQ(list.vertices().size(), 6u);
    float minX = 1e9f, maxX = -1e9f;
    for (const SpriteVertex& v : list.vertices()) {
        EXPECT_FLOAT_EQ(v.a, 0.8f * 0.25f);
        minX = std::min(minX, v.x), maxX = std::max(maxX, v.x);
    }
    EXPECT_FLOAT_EQ(minX, 100);
    EXPECT_FLOAT_EQ(maxX, 200);

    // A radial fill of one half covers the right half, clockwise from the top.
    img.fillMethod = FillMethod::Radial;
    img.setFillAmount(0.5f);
    list = s.draw();
    ASSERT_FALSE(list.vertices().empty());
    for (const SpriteVertex& v : list.vertices()) EXPECT_GE(v.x, 300 - 1e-3f);
    // An inactive object and everything under it draws nothing.
    outer.setActive(false);
    EXPECT_TRUE(s.draw().vertices().empty());
}

TEST(UIDraw, ButtonFiresOnReleaseOverItAndShowsItsState) {
    UIScene s;
    SceneObject b = s.element("Play", s.canvas, {100, 100}, {200, 80});  // y up: 100..180 from the bottom
    auto& img = b.add<UIImage>();
    img.color = {1, 1, 1, 0.22f};  // the translucent white of the result screen's button
    auto& button = b.add<UIButton>();
    int clicks = 0;
    button.addListener([&] { ++clicks; });
    Vec2 on{200, 720 - 140}, off{800, 300};  // window pixels, y down
    auto vertex = [&](Vec2 pointer) { return s.draw(pointer).vertices().at(0); };
    // What the image adds over a dark panel: how far the button stands out.
    auto shows = [](const SpriteVertex& v) { return v.r * v.a; };

    const SpriteVertex normal = vertex(off);
    EXPECT_FLOAT_EQ(normal.a, 0.22f);
    const SpriteVertex hover = vertex(on);
    EXPECT_GT(shows(hover), shows(normal) * 1.5f) << "the pointer over it brings it forward";

    s.world->input().pointerPress(on);
    test::stepFrames(*s.world, 1);
    EXPECT_TRUE(button.pressed());
    const SpriteVertex pressed = vertex(on);
    EXPECT_LT(pressed.r, hover.r - 0.2f) << "pressed is darker than hovered";
    EXPECT_GT(shows(pressed), shows(normal));
    // ... and a little smaller about its middle, with what it holds.
    float minX = 1e9f, maxX = -1e9f;
    UIDrawList squeezed = s.draw(on);
    for (const SpriteVertex& v : squeezed.vertices()) minX = std::min(minX, v.x), maxX = std::max(maxX, v.x);
    EXPECT_NEAR(maxX - minX, 200 * ButtonLook::kPressedScale, 1e-3);
    EXPECT_NEAR((minX + maxX) / 2, 200, 1e-3);
    EXPECT_EQ(clicks, 0);  // not on the press
    s.world->input().pointerRelease(on);
    test::stepFrames(*s.world, 1);
    EXPECT_EQ(clicks, 1);

    // A solid light button darkens under the pointer, a dark one lightens.
    EXPECT_LT(ButtonLook::apply(ButtonLook::State::Hover, {1, 0.8f, 0.4f, 1}).g, 0.8f);
    EXPECT_GT(ButtonLook::apply(ButtonLook::State::Hover, {0.2f, 0.1f, 0.4f, 1}).g, 0.1f);

    // Pressed on it, released elsewhere: nothing.
    s.world->input().pointerPress(on);
    test::stepFrames(*s.world, 1);
    s.world->input().pointerRelease(off);
    test::stepFrames(*s.world, 1);
    EXPECT_EQ(clicks, 1);

    // Switched off: greyed and half transparent, and deaf to presses.
    button.interactable = false;
    UIDrawList list = s.draw(on);
    EXPECT_FLOAT_EQ(list.vertices().at(0).a, 0.11f);
    EXPECT_LT(list.vertices().at(0).r, 1);
    s.world->input().tapPointer(on);
    test::stepFrames(*s.world, 2);
    EXPECT_EQ(clicks, 1);
}

TEST(UIDraw, TextIsLaidOutInItsRectangleByAlignment) {
    UIScene s;
    SceneObject label = s.element("Label", s.canvas, {100, 300}, {600, 100});
    auto& text = label.add<UIText>();
    text.text = "画质：极低";
    text.fontSize = 40;
    auto bounds = [&](TextAlign a) {
        text.align = a;
        UIDrawList list = s.draw();
        float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
        for (const SpriteVertex& v : list.vertices())
            minX = std::min(minX, v.x), maxX = std::max(maxX, v.x), minY = std::min(minY, v.y), maxY = std::max(maxY, v.y);
        EXPECT_EQ(list.vertices().size(), 5u * 6);  // five glyphs, one quad each
        return std::array<float, 4>{minX, maxX, minY, maxY};
    };
    auto left = bounds(TextAlign::Left), centre = bounds(TextAlign::Center), right = bounds(TextAlign::Right);
    EXPECT_NEAR(left[0], 100, 6);
    EXPECT_NEAR(right[1], 700, 6);
    EXPECT_NEAR((centre[0] + centre[1]) / 2, 400, 6);
    // Centred vertically in 300..400.
    EXPECT_GT(left[2], 300);
    EXPECT_LT(left[3], 400);
    EXPECT_NEAR((left[2] + left[3]) / 2, 350, 8);

    // Too long for one line: it wraps inside the width.
    text.text = "画质：极低 画质：极低 画质：极低 画质：极低";
    text.align = TextAlign::Left;
    float maxX = 0;
    UIDrawList wrapped = s.draw();
    for (const SpriteVertex& v : wrapped.vertices()) maxX = std::max(maxX, v.x);
    EXPECT_LE(maxX, 701);
}

}  // namespace
}  // namespace tap
