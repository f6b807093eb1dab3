#include "engine/render/Texture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <stb/stb_image.h>

#include "engine/assets/AssetKinds.h"

namespace tap {

std::shared_ptr<Texture> Texture::readFile(const std::filesystem::path& file, std::string* error) {
    int w = 0, h = 0, channels = 0;
    stbi_uc* data = stbi_load(file.string().c_str(), &w, &h, &channels, 4);
    if (!data) {
        if (error) *error = std::string("not a picture stb_image can read (") + stbi_failure_reason() + ")";
        return nullptr;
    }
    auto t = std::make_shared<Texture>();
    t->width = w;
    t->height = h;
    t->pixels.assign(data, data + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    stbi_image_free(data);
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
        std::string error;
        auto t = tap::Texture::readFile(*file, &error);
        if (!t) {
            in.problem("file", error);
            return nullptr;
        }
        t->path = in.entry()["file"].get<std::string>();
        return t;
    };
    kind.write = [](const tap::Asset& a, tap::AssetWriteContext& out) { out.entry()["file"] = a.path; };
}
