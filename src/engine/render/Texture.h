#pragma once
// Texture: an RGBA picture read from a PNG file, for materials, UI images (their
// "picture") and raw images. Scene entry: {"id": "logo", "type": "Texture", "file": "ui/logo.png"}.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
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

    Texture() = default;
    Texture(const Texture& other);
    Texture& operator=(const Texture&) = delete;

    int width = 0, height = 0;

    /// Rows from the top, four bytes a pixel (r, g, b, a). A picture read with
    /// Pixels::WhenNeeded is decoded here, at the first call; one that turns out not to
    /// decode then is logged, once, and has no pixels (the renderer draws it white).
    const std::vector<uint8_t>& pixels() const;
    /// The pixels to fill or change (decoded first, as above).
    std::vector<uint8_t>& pixels();
    /// Whether the pixels are in memory (not waiting in the file's bytes to be decoded).
    bool decoded() const;

    /// When read() decodes the pixels.
    enum class Pixels {
        Now,
        /// When something first reads them: read() checks the header only (the size),
        /// and keeps the file's bytes. For a world that draws nothing.
        WhenNeeded,
    };
    /// Reads a PNG (or any picture stb_image knows); fails with the reason (which does
    /// not name the file: the caller does), as AudioClip::read does.
    /// Its size is read from its header before any pixel: a picture larger than
    /// kMaxSize a side is refused, and so is a PNG whose compressed data would unpack
    /// to more than its size needs (a decompression bomb).
    static Result<std::shared_ptr<Texture>> read(const std::filesystem::path& file, Pixels when = Pixels::Now);
    /// A width x height texture of one colour.
    static std::shared_ptr<Texture> solid(int width, int height, Rgba color);
    Rgba pixel(int x, int y) const;

private:
    void decodeLocked() const;
    mutable std::mutex mutex_;
    mutable std::vector<uint8_t> pixels_;
    /// The file's bytes while the pixels are not decoded yet (shared by copies).
    mutable std::shared_ptr<const std::string> encoded_;
};

}  // namespace tap

TAP_ASSET(tap::Texture, "Texture")
