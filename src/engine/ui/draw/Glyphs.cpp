/*
 * Turns characters into coverage bitmaps packed into atlas pages, and keeps each result for later
 * calls. A glyph request resolves the font to an open face, renders on a cache miss, finds room on
 * a page, copies the pixels there and widens that page's dirty rows, which stay set until the
 * caller has uploaded them and marks the page clean. Metrics and kerning use the same faces but
 * leave the atlas alone. Decoding UTF-8 is separate and shares no state with the rest.
 */
#include "engine/ui/draw/Glyphs.h"

#include "engine/base/Files.h"
#include "engine/base/MessageText.h"

#include <algorithm>
#include <cmath>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "engine/log/Log.h"
#include "engine/ui/Font.h"

namespace tap {

struct Glyphs::Face {
    FT_Face face = nullptr;
    int pixels = 0;  // the size last set
    ~Face() {
        if (face) FT_Done_Face(face);
    }
    // A FreeType face has one current size, shared by all its users, so each caller sets it before
    // loading or measuring.
    void size(int px) {
        if (px != pixels) FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(px));
        pixels = px;
    }
};

Glyphs::Glyphs() {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) error_ = "FreeType cannot start";
    library_ = lib;
}

// The faces must close before the library: FT_Done_FreeType releases the faces still open, and
// ~Face would then free them a second time.
Glyphs::~Glyphs() {
    glyphs_.clear();
    faces_.clear();
    if (library_) FT_Done_FreeType(static_cast<FT_Library>(library_));
}

void Glyphs::setDefaultFont(std::filesystem::path file, int face) {
    defaultFile_ = std::move(file);
    defaultFace_ = face;
}

// Failed fonts are cached as null, so a bad file is opened and logged once. The fallback calls
// face(nullptr), which is the default by definition, so the recursion ends after one step; null
// comes back only when the default fails too.
Glyphs::Face* Glyphs::face(const Font* font) {
    std::filesystem::path file = font && !font->file.empty() ? font->file : defaultFile_;
    int index = font && !font->file.empty() ? font->face : defaultFace_;
    auto key = std::make_pair(file.string(), index);
    auto it = faces_.find(key);
    bool isDefault = file == defaultFile_ && index == defaultFace_;
    if (it != faces_.end()) return it->second ? it->second.get() : isDefault ? nullptr : face(nullptr);
    auto f = std::make_unique<Face>();
    // FreeType opens the file itself: a pipe put there since the scene loaded would block it.
    auto readable = checkReadable(file, file_caps::kFont);
    if (!library_ || !readable ||
        FT_New_Face(static_cast<FT_Library>(library_), key.first.c_str(), index, &f->face) != 0) {
        f->face = nullptr;
        error_ = "cannot open the font " + quoteText(key.first, 200) + " (face " + std::to_string(index) + ")" +
                 (readable ? std::string() : ": it " + readable.error());
        log().error(error_);
        // A text with an unreadable font falls back to the default one.
        if (!isDefault) {
            Face* fallback = face(nullptr);
            // The fallback face is not stored here, because its own entry owns it; later lookups
            // resolve the default afresh and so follow setDefaultFont().
            faces_[key] = nullptr;
            return fallback;
        }
        faces_[key] = nullptr;
        return nullptr;
    }
    FT_Select_Charmap(f->face, FT_ENCODING_UNICODE);
    Face* raw = f.get();
    faces_[key] = std::move(f);
    return raw;
}

// Fills the last page in rows, left to right, with a pixel between glyphs so that linear filtering
// does not pick up a neighbour. The second attempt opens a new page, where whatever passed the
// size check fits. The outputs are set only on success.
bool Glyphs::place(int w, int h, int& page, int& x, int& y) {
    if (w + 2 > kPageSize || h + 2 > kPageSize) return false;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (pages_.empty() || attempt == 1) {
            auto p = std::make_unique<Page>();
            p->coverage.assign(static_cast<size_t>(kPageSize) * kPageSize, 0);
            pages_.push_back(std::move(p));
        }
        Page& p = *pages_.back();
        // With x at 1010 a glyph 20 wide would need 1031 of 1024, so a new row starts; after a row
        // at y 1 with height 24 it begins at 26.
        if (p.x + w + 1 > kPageSize) {
            p.x = 1;
            p.y += p.rowHeight + 1;
            p.rowHeight = 0;
        }
        if (p.y + h + 1 <= kPageSize) {
            page = static_cast<int>(pages_.size()) - 1;
            x = p.x;
            y = p.y;
            p.x += w + 1;
            p.rowHeight = std::max(p.rowHeight, h);
            return true;
        }
    }
    return false;
}

// The key holds the resolved face, so fonts that fall back to the default share its glyphs.
// Entries stay until destruction and map nodes do not move, so the pointer remains valid. A failed
// load is cached too, as an empty glyph with no advance.
const Glyph* Glyphs::glyph(const Font* font, int pixels, char32_t c) {
    Face* f = face(font);
    if (!f) return nullptr;
    pixels = std::clamp(pixels, 1, 512);
    auto key = std::make_tuple(f, pixels, c);
    auto it = glyphs_.find(key);
    if (it != glyphs_.end()) return &it->second;
    Glyph g;
    f->size(pixels);
    FT_UInt index = FT_Get_Char_Index(f->face, c);
    g.missing = index == 0;
    if (FT_Load_Glyph(f->face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) == 0) {
        FT_GlyphSlot s = f->face->glyph;
        // FreeType gives the advance in 64ths of a pixel: 832 is 13 pixels.
        g.advance = static_cast<float>(s->advance.x) / 64.f;
        g.width = static_cast<int>(s->bitmap.width);
        g.height = static_cast<int>(s->bitmap.rows);
        g.left = s->bitmap_left;
        g.top = s->bitmap_top;
        int page, x, y;
        if (g.width > 0 && g.height > 0 && place(g.width, g.height, page, x, y)) {
            Page& p = *pages_[static_cast<size_t>(page)];
            // Source rows lie pitch bytes apart, which can be more than the width. The copy is
            // made now because the next load into this face reuses the slot.
            for (int row = 0; row < g.height; ++row)
                std::copy_n(s->bitmap.buffer + row * s->bitmap.pitch, g.width,
                            p.coverage.begin() + static_cast<std::ptrdiff_t>((y + row) * kPageSize + x));
            // The row above and below too: filtering at the glyph's edge reads them.
            if (!p.dirty()) p.dirtyTop = kPageSize, p.dirtyBottom = 0;
            // A glyph 20 high at y 26 marks rows 25 to 46, with 47 as the exclusive bottom.
            // Placement starts at y 1, so y - 1 is never negative.
            p.dirtyTop = std::min(p.dirtyTop, y - 1);
            p.dirtyBottom = std::max(p.dirtyBottom, std::min(kPageSize, y + g.height + 1));
            g.page = page;
            float inv = 1.f / kPageSize;
            g.u0 = static_cast<float>(x) * inv;
            g.v0 = static_cast<float>(y) * inv;
            g.u1 = static_cast<float>(x + g.width) * inv;
            g.v1 = static_cast<float>(y + g.height) * inv;
        }
    }
    return &(glyphs_[key] = g);
}

FontMetrics Glyphs::metrics(const Font* font, int pixels) {
    Face* f = face(font);
    if (!f) return {};
    f->size(std::clamp(pixels, 1, 512));
    const FT_Size_Metrics& m = f->face->size->metrics;
    return {static_cast<float>(m.ascender) / 64.f, static_cast<float>(m.descender) / 64.f,
            static_cast<float>(m.height) / 64.f};
}

// The result is added to the pen position between the two characters; a negative one draws them
// closer, and -64 from FreeType is one pixel.
float Glyphs::kerning(const Font* font, int pixels, char32_t left, char32_t right) {
    Face* f = face(font);
    if (!f || !FT_HAS_KERNING(f->face)) return 0;
    f->size(std::clamp(pixels, 1, 512));
    FT_Vector k;
    if (FT_Get_Kerning(f->face, FT_Get_Char_Index(f->face, left), FT_Get_Char_Index(f->face, right), FT_KERNING_DEFAULT, &k) != 0)
        return 0;
    return static_cast<float>(k.x) / 64.f;
}

void Glyphs::markClean() {
    for (size_t i = 0; i < pages_.size(); ++i) markClean(i);
}

// Top at kPageSize and bottom at 0 is the empty range. An index past the last page is ignored.
void Glyphs::markClean(size_t page) {
    if (page < pages_.size()) pages_[page]->dirtyTop = kPageSize, pages_[page]->dirtyBottom = 0;
}

std::u32string decodeUtf8(std::string_view s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        auto b = static_cast<unsigned char>(s[i]);
        // The lead byte's high bits give the length; 0 marks a stray continuation byte or an
        // invalid lead. For C3 A9 the length is 2, and 3 shifted by six bits plus 0x29 makes
        // U+00E9.
        int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + static_cast<size_t>(len) > s.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
        bool ok = true;
        for (int k = 1; k < len; ++k) {
            auto cb = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
            if ((cb >> 6) != 2) ok = false;
            c = (c << 6) | (cb & 0x3F);
        }
        // Only the lead byte is dropped, so a valid character after it survives: C3 41 reads as
        // U+FFFD and then A.
        if (!ok) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(c);
        i += static_cast<size_t>(len);
    }
    return out;
}

}  // namespace tap
