#pragma once
// Screenshots: the pixels of the window's back buffer, read before the swap.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tap {

struct Image {
    int width = 0, height = 0;
    /// Rows from the top, r g b a.
    std::vector<uint8_t> pixels;
    const uint8_t* at(int x, int y) const { return &pixels[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4]; }
};

/// Reads the bound framebuffer (`width` x `height` from the bottom left), rows
/// turned so that the first row is the top of the screen.
Image readFramebuffer(int width, int height);
/// Writes a PNG; false with `error` set when the file cannot be written.
bool writePng(const Image& image, const std::filesystem::path& file, std::string* error = nullptr);

}  // namespace tap
