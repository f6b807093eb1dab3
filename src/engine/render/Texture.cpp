/*
 * Turns picture files into RGBA pixels and hands them to scenes as assets. A file passes a size
 * cap, a check of the size its header names, a trial unpacking of PNG data and then stb_image, and
 * a refusal at any step carries its reason to the caller. Decoding runs at once or at the first
 * call of pixels(), which swaps the kept file bytes for pixels under the texture's mutex. The
 * asset kind at the end connects this to scene entries and reuses pictures the read context has
 * kept.
 */
#include "engine/render/Texture.h"

#include "engine/base/Files.h"
#include "engine/base/MessageText.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include <stb/stb_image.h>

#include "engine/assets/AssetKinds.h"
#include "engine/base/JsonText.h"
#include "engine/log/Log.h"

namespace tap {

namespace {

// PNG stores its numbers with the most significant byte first; shifting gives the same value on
// every host. Bytes 0, 0, 1, 2 give 258. Four bytes must be readable at p.
uint32_t bigEndian32(const unsigned char* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

/// For a PNG: that its compressed pixel data unpacks to no more than the bytes its
/// header's size needs (with the filter byte of each row, every interlace pass). stb
/// grows its buffer for whatever the data holds; a file of 1 MB can hold a gigabyte.
/// Empty when the data fits (or the file is not a PNG, for stb to judge), else why not.
std::string pngDataProblem(const std::string& file) {
    static const unsigned char kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    const auto* b = reinterpret_cast<const unsigned char*>(file.data());
    if (file.size() < 8 || std::memcmp(b, kSignature, 8) != 0) return {};
    uint64_t width = 0, height = 0;
    int bits = 0;
    bool interlaced = false, rawDeflate = false;
    std::string data;
    // A chunk is a 4-byte length, a 4-byte type, the body and a 4-byte checksum: 12 bytes besides
    // the body. The loop condition guarantees those 12, so the subtraction below cannot wrap.
    for (size_t at = 8; at + 12 <= file.size();) {
        const uint64_t length = bigEndian32(b + at);
        const std::string_view type(file.data() + at + 4, 4);
        if (length > file.size() - at - 12) break;  // stb reports the cut chunk
        const unsigned char* body = b + at + 8;
        if (type == "IHDR" && length >= 13) {
            width = bigEndian32(body);
            height = bigEndian32(body + 4);
            const int depth = body[8], colour = body[9];
            // Colour types 2, 4 and 6 hold 3, 2 and 4 values a pixel; grey and palette pictures
            // hold one. Colour type 6 at depth 8 gives 32 bits a pixel.
            const int channels = colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1;
            bits = depth * channels;
            interlaced = body[12] != 0;
        } else if (type == "CgBI") {
            rawDeflate = true;  // Apple's variant: deflate without the zlib header
        } else if (type == "IDAT") {
            // The IDAT chunks of a file are pieces of one compressed stream, so they are joined
            // before unpacking.
            data.append(reinterpret_cast<const char*>(body), static_cast<size_t>(length));
        } else if (type == "IEND") {
            break;
        }
        at += 12 + static_cast<size_t>(length);
    }
    if (width == 0 || height == 0 || bits == 0 || data.empty()) return {};
    // Rows of a pass of w x h pixels: a filter byte and the packed pixels each.
    auto passBytes = [&](uint64_t w, uint64_t h) { return w == 0 || h == 0 ? 0 : h * (1 + (w * bits + 7) / 8); };
    uint64_t need = 0;
    if (!interlaced) {
        // For example, 100 x 50 pixels of 32 bits need 50 * (1 + 400) = 20050 bytes.
        need = passBytes(width, height);
    } else {
        // First column and row of each Adam7 pass, then its steps. A picture 5 wide has (5 - 4 +
        // 7) / 8 = 1 column in the second pass; one 3 wide has 6 / 8 = 0, and an empty pass adds
        // no filter bytes.
        static const int x0[7] = {0, 4, 0, 2, 0, 1, 0}, y0[7] = {0, 0, 4, 0, 2, 0, 1};
        static const int dx[7] = {8, 8, 4, 4, 2, 2, 1}, dy[7] = {8, 8, 8, 4, 4, 2, 2};
        for (int p = 0; p < 7; ++p)
            need += passBytes((width - x0[p] + dx[p] - 1) / dx[p], (height - y0[p] + dy[p] - 1) / dy[p]);
    }
    // The buffer has exactly the expected size, and these stb calls fail rather than grow it. The
    // unpacked bytes are dropped afterwards; only the verdict counts.
    std::vector<char> out(static_cast<size_t>(need));
    const int n = static_cast<int>(std::min<size_t>(data.size(), INT32_MAX));
    const int got = rawDeflate ? stbi_zlib_decode_noheader_buffer(out.data(), static_cast<int>(need), data.data(), n)
                               : stbi_zlib_decode_buffer(out.data(), static_cast<int>(need), data.data(), n);
    if (got < 0) return "its compressed pixels unpack to more than a " + std::to_string(width) + " x " +
                        std::to_string(height) + " picture holds, or are broken";
    return {};
}

}  // namespace

namespace {

/// The size a picture's header names, checked (the bytes are a whole picture file).
Result<std::pair<int, int>> pictureSize(const std::string& bytes) {
    // stb_image takes the length as an int, so a longer file must be turned away before the cast.
    if (bytes.size() > INT32_MAX) return Refusal{"is too large for a picture"};
    int w = 0, h = 0, channels = 0;
    if (!stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), static_cast<int>(bytes.size()), &w, &h,
                               &channels))
        return Refusal{std::string("not a picture stb_image can read (") + stbi_failure_reason() + ")"};
    if (w < 1 || h < 1 || w > Texture::kMaxSize || h > Texture::kMaxSize)
        return Refusal{"the picture is " + std::to_string(w) + " x " + std::to_string(h) +
                       " pixels; a texture is at most " + std::to_string(Texture::kMaxSize) + " a side"};
    return std::make_pair(w, h);
}

/// The pixels of a picture whose header said it is `width` x `height`.
Result<std::vector<uint8_t>> decodePixels(const std::string& bytes, int width, int height) {
    // This has to come before the stb load, which would already have grown its buffer to whatever
    // the data holds.
    if (std::string bomb = pngDataProblem(bytes); !bomb.empty()) return Refusal{"not a picture to draw: " + bomb};
    int w = 0, h = 0, channels = 0;
    // The final 4 asks for RGBA whatever the file stores, so the copy below can count four bytes a
    // pixel.
    stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), static_cast<int>(bytes.size()),
                                            &w, &h, &channels, 4);
    if (!pixels) return Refusal{std::string("not a picture stb_image can read (") + stbi_failure_reason() + ")"};
    std::vector<uint8_t> out;
    // An empty result stands for a size mismatch: the header's sides are at least 1, so matching
    // pixels are never empty. stb's buffer is freed on both outcomes.
    if (w == width && h == height) out.assign(pixels, pixels + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    stbi_image_free(pixels);
    if (out.empty())
        return Refusal{"its pixels are " + std::to_string(w) + " x " + std::to_string(h) + ", its header said " +
                       std::to_string(width) + " x " + std::to_string(height)};
    return out;
}

}  // namespace

// Locks the source because a first call of pixels() elsewhere may be decoding it. The copy has its
// own mutex but shares the encoded bytes, and so decodes them for itself later.
Texture::Texture(const Texture& other) : Asset(other) {
    std::lock_guard lock(other.mutex_);
    width = other.width;
    height = other.height;
    pixels_ = other.pixels_;
    encoded_ = other.encoded_;
}

// Call with mutex_ held. Does nothing once encoded_ is gone, so the decoding happens once.
void Texture::decodeLocked() const {
    if (!encoded_) return;
    auto decoded = decodePixels(*encoded_, width, height);
    // Dropped before the result is looked at, so a picture that fails is neither tried nor logged
    // again. Its width and height stay, with no pixels behind them.
    encoded_.reset();
    if (decoded) {
        pixels_ = std::move(*decoded);
        return;
    }
    pixels_.clear();
    log().error("picture " + quoteText(path.empty() ? std::string("(unnamed)") : path, 200) +
                " cannot be drawn: " + decoded.error());
}

const std::vector<uint8_t>& Texture::pixels() const {
    std::lock_guard lock(mutex_);
    decodeLocked();
    return pixels_;
}

std::vector<uint8_t>& Texture::pixels() {
    std::lock_guard lock(mutex_);
    decodeLocked();
    return pixels_;
}

bool Texture::decoded() const {
    std::lock_guard lock(mutex_);
    // Also true after a decode that failed, since that drops the encoded bytes too.
    return !encoded_;
}

Result<std::shared_ptr<Texture>> Texture::read(const std::filesystem::path& file, Pixels when) {
    auto read = readFile(file, kMaxFileBytes);
    if (!read) return Refusal{read.error()};
    auto size = pictureSize(*read);
    if (!size) return Refusal{size.error()};
    auto t = std::make_shared<Texture>();
    t->width = size->first;
    t->height = size->second;
    if (when == Pixels::WhenNeeded) {
        // A picture that passes the header check but does not decode is reported by the log later,
        // not by a Refusal here.
        t->encoded_ = std::make_shared<const std::string>(std::move(*read));
        return t;
    }
    auto pixels = decodePixels(*read, t->width, t->height);
    if (!pixels) return Refusal{pixels.error()};
    t->pixels_ = std::move(*pixels);
    return t;
}

std::shared_ptr<Texture> Texture::solid(int width, int height, Rgba c) {
    auto t = std::make_shared<Texture>();
    // Negative sides become 0, which gives a texture without pixels.
    t->width = std::max(0, width);
    t->height = std::max(0, height);
    // Clamps, then rounds to the nearest step: 0.5 becomes 127.5 and so 128.
    auto byte = [](float f) { return static_cast<uint8_t>(std::lround(std::clamp(f, 0.f, 1.f) * 255)); };
    uint8_t px[4] = {byte(c.r), byte(c.g), byte(c.b), byte(c.a)};
    t->pixels_.resize(static_cast<size_t>(t->width) * static_cast<size_t>(t->height) * 4);
    for (size_t i = 0; i < t->pixels_.size(); i += 4) std::memcpy(&t->pixels_[i], px, 4);
    return t;
}

Rgba Texture::pixel(int x, int y) const {
    const std::vector<uint8_t>& all = pixels();
    // The size test covers a picture that failed to decode: it keeps its sides but has no bytes to
    // index.
    if (x < 0 || y < 0 || x >= width || y >= height || all.size() < static_cast<size_t>(width) * static_cast<size_t>(height) * 4)
        return Rgba::clear();
    // In a picture 10 wide, pixel (3, 2) starts at byte (2 * 10 + 3) * 4 = 92.
    const uint8_t* p = &all[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
    return {p[0] / 255.f, p[1] / 255.f, p[2] / 255.f, p[3] / 255.f};
}

}  // namespace tap

TAP_ASSET_KIND(tap::Texture, "a picture from a PNG file (\"file\"), for materials, UI images and raw images") {
    kind.read = [](tap::AssetReadContext& in) -> std::shared_ptr<tap::Asset> {
        auto file = in.file("file");
        if (!file) return nullptr;
        const std::string rel = in.entry()["file"].get<std::string>();
        std::shared_ptr<tap::Texture> t;
        if (auto kept = std::static_pointer_cast<const tap::Texture>(in.kept(*file))) {
            // A copy for each asset, so that its path and any change to its pixels stay apart from
            // the kept picture.
            t = std::make_shared<tap::Texture>(*kept);
        } else {
            // A world that draws nothing keeps the file's bytes and decodes the pixels
            // only if something reads them; validating decodes them now, so that a
            // picture that does not decode is a problem of the scene.
            const bool now = in.seen() || in.checksAll();
            auto read = tap::Texture::read(*file, now ? tap::Texture::Pixels::Now : tap::Texture::Pixels::WhenNeeded);
            if (!read) {
                in.problem("file", tap::quoteText(rel, 200) + ": " + read.error());
                return nullptr;
            }
            t = *read;
            // Stored before the path is set; the line after the branches gives every asset its own
            // path, kept or newly read.
            if (in.keeps()) in.keep(*file, std::make_shared<const tap::Texture>(*t));
        }
        t->path = rel;
        return t;
    };
    // Only the path is written: pixels changed in memory are not saved with the scene.
    kind.write = [](const tap::Asset& a, tap::AssetWriteContext& out) { out.entry()["file"] = a.path; };
}
