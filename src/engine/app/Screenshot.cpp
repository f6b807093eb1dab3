/*
 * Copies the bound framebuffer into an Image and writes an Image out as a PNG through stb. Both
 * use tightly packed RGBA rows from the top, so the result of readFramebuffer goes to writePng as
 * it is.
 */
#include "engine/app/Screenshot.h"

#include <cstring>

#include <stb/stb_image_write.h>

#include "engine/render/gl/Gl.h"

namespace tap {

Image readFramebuffer(int width, int height) {
    Image img;
    img.width = width;
    img.height = height;
    std::vector<uint8_t> raw(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    // The buffer has exactly width * 4 bytes a row, so OpenGL must add no padding at row ends.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    img.pixels.resize(raw.size());
    size_t row = static_cast<size_t>(width) * 4;
    // OpenGL delivers the bottom row first: with height 3, image row 0 comes from raw row 2.
    for (int y = 0; y < height; ++y)
        std::memcpy(&img.pixels[static_cast<size_t>(y) * row], &raw[static_cast<size_t>(height - 1 - y) * row], row);
    // The window has no use for alpha: a screenshot is opaque.
    for (size_t i = 3; i < img.pixels.size(); i += 4) img.pixels[i] = 255;
    return img;
}

bool writePng(const Image& image, const std::filesystem::path& file, std::string* error) {
    if (image.width <= 0 || image.height <= 0) {
        if (error) *error = "the image is empty";
        return false;
    }
    if (!stbi_write_png(file.string().c_str(), image.width, image.height, 4, image.pixels.data(), image.width * 4)) {
        if (error) *error = "cannot write " + file.string();
        return false;
    }
    return true;
}

}  // namespace tap
