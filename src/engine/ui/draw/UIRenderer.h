#pragma once
// Draws the UI of a world's active scene over what the scene renderer drew.
//
//   UIRenderer ui(renderer);             // shares its textures and sprite batch
//   ui.draw(world, width, height);

#include <filesystem>

#include "engine/ui/draw/Glyphs.h"
#include "engine/ui/draw/UIDrawList.h"

namespace tap {

class GlRenderer;
class World;

class UIRenderer {
public:
    explicit UIRenderer(GlRenderer& renderer);
    ~UIRenderer();

    void setDefaultFont(std::filesystem::path file, int face) { glyphs_.setDefaultFont(std::move(file), face); }
    void draw(World& world, int width, int height);
    /// Draws once, with nothing to see, what the interface draws with (a glyph page and
    /// plain white, blended, into the bound framebuffer of `width` x `height`), so that
    /// a driver that builds its programs for each texture and blend at their first draw
    /// (a software one) has built them before the first frame. The picture stays as it
    /// was. Touches no world: it can run while the scene is read.
    void warm(int width, int height);
    int drawCalls() const { return drawCalls_; }
    Glyphs& glyphs() { return glyphs_; }
    const UIDrawList& list() const { return list_; }

private:
    GlRenderer& renderer_;
    Glyphs glyphs_;
    UIDrawList list_;
    std::vector<unsigned> pageTextures_;
    int drawCalls_ = 0;
};

}  // namespace tap
