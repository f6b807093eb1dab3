#pragma once
// Files made to take all the memory or all the time of a reader that trusts them.

#include <cstdint>
#include <filesystem>
#include <string>

namespace tap::test {

/// A zlib stream that unpacks to `bytes` zero bytes (at about 1000 to 1), made
/// directly rather than by compressing them.
std::string zlibZeros(uint64_t bytes);

/// A PNG of width x height pixels (8-bit, colour type: 0 grey, 6 RGBA) whose pixel data
/// is `data` (a zlib stream).
std::string pngWith(uint32_t width, uint32_t height, int colourType, const std::string& data);

/// A FLAC file of `seconds` of quiet made with the engine's writer, its header then
/// made to name `headerFrames` frames.
void lyingFlac(const std::filesystem::path& file, double seconds, uint64_t headerFrames);

/// A WAV header naming `channels` at `rate` Hz over `dataBytes` of zeros.
void wavWith(const std::filesystem::path& file, uint32_t channels, uint32_t rate, uint32_t dataBytes);

/// `minutes` of 48 kHz stereo FLAC whose level steps every 4096 frames: frame f has
/// levelAt(f) in both channels (exact in 16 bits), so where a stream reads can be checked.
void steppedFlac(const std::filesystem::path& file, double minutes);
float levelAt(int64_t frame);

/// A file of `bytes` that takes no room on disk (a hole), for size limits.
void sparseFile(const std::filesystem::path& file, uint64_t bytes, const std::string& start = "");

void writeFile(const std::filesystem::path& file, const std::string& bytes);

}  // namespace tap::test
