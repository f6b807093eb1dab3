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

namespace tap {

namespace {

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
    for (size_t at = 8; at + 12 <= file.size();) {
        const uint64_t length = bigEndian32(b + at);
        const std::string_view type(file.data() + at + 4, 4);
        if (length > file.size() - at - 12) break;  // stb reports the cut chunk
        const unsigned char* body = b + at + 8;
        if (type == "IHDR" && length >= 13) {
            width = bigEndian32(body);
            height = bigEndian32(body + 4);
            const int depth = body[8], colour = body[9];
            const int channels = colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1;
            bits = depth * channels;
            interlaced = body[12] != 0;
        } else if (type == "CgBI") {
            rawDeflate = true;  // Apple's variant: deflate without the zlib header
        } else if (type == "IDAT") {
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
        need = passBytes(width, height);
    } else {
        static const int x0[7] = {0, 4, 0, 2, 0, 1, 0}, y0[7] = {0, 0, 4, 0, 2, 0, 1};
        static const int dx[7] = {8, 8, 4, 4, 2, 2, 1}, dy[7] = {8, 8, 8, 4, 4, 2, 2};
        for (int p = 0; p < 7; ++p)
            need += passBytes((width - x0[p] + dx[p] - 1) / dx[p], (height - y0[p] + dy[p] - 1) / dy[p]);
    }
    std::vector<char> out(static_cast<size_t>(need));
    const int n = static_cast<int>(std::min<size_t>(data.size(), INT32_MAX));
    const int got = rawDeflate ? stbi_zlib_decode_noheader_buffer(out.data(), static_cast<int>(need), data.data(), n)
                               : stbi_zlib_decode_buffer(out.data(), static_cast<int>(need), data.data(), n);
    if (got < 0) return "its compressed pixels unpack to more than a " + std::to_string(width) + " x " +
                        std::to_string(height) + " picture holds, or are broken";
    return {};
}

}  // namespace

Result<std::shared_ptr<Texture>> Texture::read(const std::filesystem::path& file) {
    auto fail = [](std::string why) { return Refusal{std::move(why)}; };
    auto read = readFile(file, kMaxFileBytes);
    if (!read) return fail(read.error());
    const std::string& bytes = *read;
    if (bytes.size() > INT32_MAX) return fail("is too large for a picture");
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int size = static_cast<int>(bytes.size());
    int w = 0, h = 0, channels = 0;
    if (!stbi_info_from_memory(data, size, &w, &h, &channels))
        return fail(std::string("not a picture stb_image can read (") + stbi_failure_reason() + ")");
    if (w < 1 || h < 1 || w > kMaxSize || h > kMaxSize)
        return fail("the picture is " + std::to_string(w) + " x " + std::to_string(h) + " pixels; a texture is at most " +
                    std::to_string(kMaxSize) + " a side");
    if (std::string bomb = pngDataProblem(bytes); !bomb.empty()) return fail("not a picture to draw: " + bomb);
    stbi_uc* pixels = stbi_load_from_memory(data, size, &w, &h, &channels, 4);
    if (!pixels) return fail(std::string("not a picture stb_image can read (") + stbi_failure_reason() + ")");
    auto t = std::make_shared<Texture>();
    t->width = w;
    t->height = h;
    t->pixels.assign(pixels, pixels + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    stbi_image_free(pixels);
    return t;
}

std::shared_ptr<Texture> Texture::solid(int width, int height, Rgba c) {
    auto t = std::make_shared<Texture>();
    t->width = std::max(0, width);
    t->height = std::max(0, height);
    auto byte = [](float f) { return static_cast<uint8_t>(std::lround(std::clamp(f, 0.f, 1.f) * 255)); };
    uint8_t px[4] = {byte(c.r), byte(c.g), byte(c.b), byte(c.a)};
    t->pixels.resize(static_cast<size_t>(t->width) * static_cast<size_t>(t->height) * 4);
    for (size_t i = 0; i < t->pixels.size(); i += 4) std::memcpy(&t->pixels[i], px, 4);
    return t;
}

Rgba Texture::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return Rgba::clear();
    const uint8_t* p = &pixels[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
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
            t = std::make_shared<tap::Texture>(*kept);
        } else {
            auto read = tap::Texture::read(*file);
            if (!read) {
                in.problem("file", tap::quoteText(rel, 200) + ": " + read.error());
                return nullptr;
            }
            t = *read;
            if (in.keeps()) in.keep(*file, std::make_shared<const tap::Texture>(*t));
        }
        t->path = rel;
        return t;
    };
    kind.write = [](const tap::Asset& a, tap::AssetWriteContext& out) { out.entry()["file"] = a.path; };
}
