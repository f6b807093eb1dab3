#pragma once
// Text shaping for the UI: FreeType renders each glyph once, the first time it is
// drawn at the pixel size it shows at, into atlas pages of coverage (one byte a pixel,
// drawn as white with that alpha). A page is made when the first glyph needs it, and
// only the rows that glyphs were put in since the last upload go up again.
//
//   Glyphs glyphs;                                        // the default font:
//   glyphs.setDefaultFont("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", 0);
//   const Glyph* g = glyphs.glyph(font, 24, U'画');

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>


namespace tap {

class Font;

struct Glyph {
    int page = -1;              // atlas page; -1 for glyphs with no pixels (space)
    float u0, v0, u1, v1;       // in the page, v0 at the glyph's top
    int width = 0, height = 0;  // pixels
    int left = 0, top = 0;      // from the pen position to the top left, y up
    float advance = 0;          // pixels
    bool missing = false;       // the font has no glyph for the character
};

struct FontMetrics {
    float ascender = 0, descender = 0, lineHeight = 0;  // pixels
};

class Glyphs {
public:
    static constexpr int kPageSize = 1024;
    /// The font that ships with the engine's setup (Chinese glyphs included).
    static constexpr const char* kSystemFont = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

    Glyphs();
    ~Glyphs();
    Glyphs(const Glyphs&) = delete;
    Glyphs& operator=(const Glyphs&) = delete;

    /// The font used by texts that name none.
    void setDefaultFont(std::filesystem::path file, int face);
    /// A glyph at `pixels` size; null when no font can be opened.
    const Glyph* glyph(const Font* font, int pixels, char32_t c);
    FontMetrics metrics(const Font* font, int pixels);
    /// Kerning between two characters, pixels.
    float kerning(const Font* font, int pixels, char32_t left, char32_t right);

    /// The atlas pages: kPageSize x kPageSize coverage bytes, and the rows changed
    /// since markClean() (top to bottom - 1; none when top >= bottom).
    struct Page {
        std::vector<uint8_t> coverage;
        int dirtyTop = 0, dirtyBottom = kPageSize;
        int x = 1, y = 1, rowHeight = 0;
        bool dirty() const { return dirtyTop < dirtyBottom; }
    };
    const std::vector<std::unique_ptr<Page>>& pages() const { return pages_; }
    void markClean();
    /// Marks one page clean (it went up whole).
    void markClean(size_t page);
    /// Why the last font could not be opened (empty when all is well).
    const std::string& error() const { return error_; }

private:
    struct Face;
    Face* face(const Font* font);
    bool place(int w, int h, int& page, int& x, int& y);

    void* library_ = nullptr;
    std::filesystem::path defaultFile_ = kSystemFont;
    int defaultFace_ = 0;
    std::map<std::pair<std::string, int>, std::unique_ptr<Face>> faces_;
    std::map<std::tuple<Face*, int, char32_t>, Glyph> glyphs_;
    std::vector<std::unique_ptr<Page>> pages_;
    std::string error_;
};

/// UTF-8 to code points; malformed bytes read as U+FFFD.
std::u32string decodeUtf8(std::string_view text);

}  // namespace tap
