#pragma once
// Texture: an RGBA picture read from a PNG file, for materials, UI images (their
// "picture") and raw images. Scene entry: {"id": "logo", "type": "Texture", "file": "ui/logo.png"}.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Files.h"
#include "engine/reflect/Type.h"

namespace tap {

class Texture : public Asset {
public:
    /// The largest side a picture may have: what the renderer draws on every GL 3.3
    /// device it runs on, and at most 64 MB of pixels.
    static constexpr int kMaxSize = 4096;
    /// The largest picture file read (a picture of kMaxSize a side, stored raw, is 64 MB).
    static constexpr size_t kMaxFileBytes = file_caps::kPicture;

    int width = 0, height = 0;
    /// Rows from the top, four bytes a pixel (r, g, b, a).
    std::vector<uint8_t> pixels;

    /// Reads a PNG (or any picture stb_image knows); fails with the reason (which does
    /// not name the file: the caller does), as AudioClip::read does.
    /// Its size is read from its header before any pixel: a picture larger than
    /// kMaxSize a side is refused, and so is a PNG whose compressed data would unpack
    /// to more than its size needs (a decompression bomb).
    static Result<std::shared_ptr<Texture>> read(const std::filesystem::path& file);
    /// A width x height texture of one colour.
    static std::shared_ptr<Texture> solid(int width, int height, Rgba color);
    Rgba pixel(int x, int y) const;
};

}  // namespace tap

TAP_ASSET(tap::Texture, "Texture")
