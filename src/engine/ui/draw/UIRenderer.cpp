#include "engine/ui/draw/UIRenderer.h"

#include "engine/render/Screen.h"
#include "engine/render/gl/GlRenderer.h"
#include "engine/render/gl/GlResources.h"
#include "engine/render/gl/Sprites.h"
#include "engine/world/World.h"

namespace tap {

namespace {
/// A glyph page's texture: coverage drawn as white with that alpha.
GLuint pageTexture(const unsigned char* coverage) {
    GLuint id;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    const GLint white[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, white);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, Glyphs::kPageSize, Glyphs::kPageSize, 0, GL_RED, GL_UNSIGNED_BYTE, coverage);
    return id;
}
}  // namespace

UIRenderer::UIRenderer(GlRenderer& renderer) : renderer_(renderer) {}

void UIRenderer::warm(int width, int height) {
    // A page of the same kind as the glyphs' (its texels unset) and the white texture,
    // each under one pixel of no opacity: blended, the pixel keeps its colour and alpha.
    const GLuint page = pageTexture(nullptr);
    SpriteBatch& sprites = renderer_.sprites();
    const float clear[4] = {1, 1, 1, 0};
    sprites.begin(width, height);
    sprites.quad(page, 0, 0, 1, 1, 0, 0, 1, 1, clear);
    sprites.quad(renderer_.textures().white(), 0, 0, 1, 1, 0, 0, 1, 1, clear);
    sprites.end();
    glDeleteTextures(1, &page);
}

// The GL context that made the page textures has to be current here.
UIRenderer::~UIRenderer() {
    if (!pageTextures_.empty()) glDeleteTextures(static_cast<GLsizei>(pageTextures_.size()), pageTextures_.data());
}

void UIRenderer::draw(World& world, int width, int height) {
    drawCalls_ = 0;
    Screen& screen = world.service<Screen>();
    screen.width = width;
    screen.height = height;
    list_.build(world.scene(), glyphs_, screen.size(), world.input().pointerPosition());
    if (list_.runs().empty()) return;

    // Glyph pages are coverage only, drawn as white with that alpha; the rows that
    // changed go up again before they are drawn (a new page goes up whole).
    const auto& pages = glyphs_.pages();
    while (pageTextures_.size() < pages.size()) {
        pageTextures_.push_back(pageTexture(pages[pageTextures_.size()]->coverage.data()));
        glyphs_.markClean(pageTextures_.size() - 1);
    }
    for (size_t i = 0; i < pages.size(); ++i)
        if (pages[i]->dirty()) {
            const Glyphs::Page& page = *pages[i];
            glBindTexture(GL_TEXTURE_2D, pageTextures_[i]);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, page.dirtyTop, Glyphs::kPageSize, page.dirtyBottom - page.dirtyTop, GL_RED,
                            GL_UNSIGNED_BYTE, page.coverage.data() + static_cast<size_t>(page.dirtyTop) * Glyphs::kPageSize);
        }
    glyphs_.markClean();

    SpriteBatch& sprites = renderer_.sprites();
    TextureCache& textures = renderer_.textures();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    sprites.begin(width, height);
    for (const UIDrawRun& run : list_.runs()) {
        GLuint tex = run.source.glyphPage >= 0 ? pageTextures_[static_cast<size_t>(run.source.glyphPage)]
                     : run.source.texture        ? textures.get(*run.source.texture)
                                                 : textures.white();
        sprites.add(tex, &list_.vertices()[run.first], run.count);
    }
    sprites.end();
    drawCalls_ = sprites.drawCalls();
    renderer_.countDrawCalls(drawCalls_);
}

}  // namespace tap
