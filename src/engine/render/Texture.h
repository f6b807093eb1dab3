#pragma once
// Texture: an RGBA picture read from a PNG file, for materials, UI images (their
// "picture") and raw images. Scene entry: {"id": "logo", "type": "Texture", "file": "ui/logo.png"}.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/reflect/Type.h"

namespace tap {

class Texture : public Asset {
public:
    int width = 0, height = 0;
    /// Rows from the top, four bytes a pixel (r, g, b, a).
    std::vector<uint8_t> pixels;

    /// Reads a PNG (or any picture stb_image knows); null with `error` set on failure.
    static std::shared_ptr<Texture> readFile(const std::filesystem::path& file, std::string* error = nullptr);
    /// A width x height texture of one colour.
    static std::shared_ptr<Texture> solid(int width, int height, Rgba color);
    Rgba pixel(int x, int y) const;
};

}  // namespace tap

TAP_ASSET(tap::Texture, "Texture")
