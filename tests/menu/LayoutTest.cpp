// The bundled interface in windows from 320 x 240 to 3840 x 2160, the tall and the wide
// extremes included: every button and text of what is on show lies inside the window,
// no text lies over a button it is not part of, and the menu's texts are big enough
// to read.
#include <gtest/gtest.h>

#include <sstream>

#include "engine/io/SceneFile.h"
#include "engine/render/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UIButton.h"
#include "engine/ui/UIGraphics.h"
#include "engine/ui/UIRect.h"
#include "level/LevelFiles.h"
#include "menu/MenuWorld.h"
#include "support/TestWorld.h"

namespace tap::test {
namespace {

struct Size {
    int w, h;
};
constexpr Size kSizes[] = {{320, 240}, {480, 270}, {1280, 720}, {3840, 2160}, {320, 2160}, {3840, 240}};

/// A UI element's rectangle in window pixels (y up).
UIRectangle pixelRect(const UIRect& r) {
    UIRectangle c = r.canvasRect();
    Canvas* canvas = r.canvas();
    const float s = canvas ? canvas->scaleFactor() : 1;
    return {c.min * s, c.max * s};
}

bool inside(const UIRectangle& r, Size size) {
    constexpr float kSlack = 0.5f;
    return r.min.x >= -kSlack && r.min.y >= -kSlack && r.max.x <= size.w + kSlack && r.max.y <= size.h + kSlack;
}

bool outside(const UIRectangle& r, Size size) {
    return r.max.x <= 0 || r.max.y <= 0 || r.min.x >= size.w || r.min.y >= size.h;
}

bool overlap(const UIRectangle& a, const UIRectangle& b) {
    return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}

bool under(SceneObject o, SceneObject ancestor) {
    for (SceneObject p = o; p; p = p.parent())
        if (p == ancestor) return true;
    return false;
}

std::string text(const UIRectangle& r) {
    std::ostringstream s;
    s << "(" << r.min.x << ", " << r.min.y << ") to (" << r.max.x << ", " << r.max.y << ")";
    return s.str();
}

/// Checks what the scene shows in a window of `size`. A page slid out of the window
/// (a rectangle wholly outside it) hides what lies on it; everything else that is
/// active is on show. Texts must be at least `minTextPixels` high. With a `root`, only
/// what lies under it is looked at.
void checkOnShow(World& world, Size size, float minTextPixels, SceneObject root = {}) {
    struct Shown {
        SceneObject object;
        UIRectangle rect;
    };
    std::vector<Shown> buttons, texts;
    for (SceneObject o : world.scene().objects()) {
        if (!o.activeInScene() || (root && !under(o, root))) continue;
        auto rect = o.get<UIRect>();
        if (!rect) continue;
        bool hidden = false;
        for (SceneObject p = o.parent(); p && !hidden; p = p.parent())
            if (auto pr = p.get<UIRect>()) hidden = outside(pixelRect(*pr), size);
        if (hidden) continue;
        const UIRectangle r = pixelRect(*rect);
        auto t = o.get<UIText>();
        const bool isButton = static_cast<bool>(o.get<UIButton>());
        const bool isText = t && !t->text.empty();
        if (!isButton && !isText) continue;
        EXPECT_TRUE(inside(r, size)) << o.path() << " lies at " << text(r) << ", not all inside the window";
        if (isButton) buttons.push_back({o, r});
        if (isText) {
            texts.push_back({o, r});
            const float px = t->fontSize * rect->canvas()->scaleFactor() * o.localScale().y;
            EXPECT_GE(px, minTextPixels) << o.path() << " (\"" << t->text << "\") is drawn " << px << " px high";
        }
    }
    for (const Shown& t : texts)
        for (const Shown& b : buttons) {
            if (under(t.object, b.object)) continue;
            EXPECT_FALSE(overlap(t.rect, b.rect)) << t.object.path() << " lies over the button " << b.object.path();
        }
}

std::unique_ptr<World> openScene(const std::filesystem::path& file, Size size) {
    auto world = makeWorld();
    world->service<Screen>().width = size.w;
    world->service<Screen>().height = size.h;
    SceneReadOptions o;
    o.projectFolder = kContent;
    auto loaded = loadSceneFile(*world, file, o);
    if (!loaded.ok()) {
        ADD_FAILURE() << problemsText(loaded.problems);
        return nullptr;
    }
    world->setScene(std::move(loaded.scene));
    stepFrames(*world, 3);
    return world;
}

// The texts of the menu, the first thing a player reads, are at least this high in the
// smallest window.
constexpr float kMenuTextPixels = 7;

TEST(Layout, TheMenusPagesFitEveryWindow) {
    for (Size size : kSizes) {
        SCOPED_TRACE(std::to_string(size.w) + " x " + std::to_string(size.h));
        auto world = openScene(kContent / "menu/menu.json", size);
        ASSERT_TRUE(world);
        {
            SCOPED_TRACE("the levels page");
            checkOnShow(*world, size, kMenuTextPixels);
        }
        press(*world, "Canvas/Settings Tab");
        stepFrames(*world, 60);
        {
            SCOPED_TRACE("the settings page");
            checkOnShow(*world, size, kMenuTextPixels);
        }
        press(*world, "Canvas/Pages/Settings Page/Reset/Erase Results");
        stepFrames(*world, 30);
        {
            SCOPED_TRACE("the question before erasing");
            checkOnShow(*world, size, kMenuTextPixels);
        }
    }
}

TEST(Layout, ALevelsScreensFitEveryWindow) {
    // The first level's screens, and the timing demo's with its timing panel.
    for (const char* level : {"levels/first/level.json", "demos/timing/level.json"}) {
        for (Size size : kSizes) {
            SCOPED_TRACE(std::string(level) + " at " + std::to_string(size.w) + " x " + std::to_string(size.h));
            auto world = openScene(kContent / level, size);
            ASSERT_TRUE(world);
            // What is on show while the line runs, then each screen of the run's end.
            for (const char* screen : {"Canvas", "Canvas/Result Screen", "Canvas/Continue Panel"}) {
                SceneObject s = world->scene().find(screen);
                if (!s) continue;
                SCOPED_TRACE(screen);
                const bool was = s.activeSelf();
                s.setActive(true);
                checkOnShow(*world, size, 0, s);
                s.setActive(was);
            }
        }
    }
}

}  // namespace
}  // namespace tap::test
