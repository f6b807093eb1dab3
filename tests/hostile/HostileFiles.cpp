/*
 * Builds sound, picture and plain files whose headers and contents can be made to disagree. The
 * compressed zeros and the PNG and WAV bytes are put together by hand, so no encoder has to agree
 * to them, while the FLAC files come from real writers and one of them is patched afterwards. The
 * results go to the path given or come back as a string, and no state is kept between calls.
 */
#include "hostile/HostileFiles.h"

#include <sndfile.h>

#include <fstream>
#include <stdexcept>
#include <vector>

#include "engine/audio/AudioClip.h"

namespace tap::test {

namespace fs = std::filesystem;

namespace {

/// Bits, least significant first, as deflate packs them.
struct BitWriter {
    std::string out;
    // Holds the n bits not yet written, the first at the bottom. n stays below 8 between calls, as
    // a full byte moves to out at once.
    uint32_t acc = 0;
    int n = 0;
    void bits(uint32_t value, int count) {  // value's low bits, low bit first
        for (int i = 0; i < count; ++i) put((value >> i) & 1);
    }
    void code(uint32_t code, int length) {  // a Huffman code, its high bit first
        for (int i = length - 1; i >= 0; --i) put((code >> i) & 1);
    }
    void put(uint32_t bit) {
        acc |= bit << n;
        if (++n == 8) {
            out += static_cast<char>(acc);
            acc = 0;
            n = 0;
        }
    }
    // Fills the last byte up with zero bits, so what follows the deflate data starts on a whole
    // byte.
    void flush() {
        if (n) out += static_cast<char>(acc);
        acc = 0;
        n = 0;
    }
};

// The CRC that PNG asks for, worked out bit by bit with the reflected polynomial.
uint32_t crc32(const std::string& bytes) {
    uint32_t c = 0xffffffffu;
    for (unsigned char b : bytes) {
        c ^= b;
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xffffffffu;
}

std::string bigEndian(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// The length counts the body alone, while the CRC covers the type as well. An IHDR body is 13
// bytes: 4 + 4 + 1 + 1 + 3.
std::string chunk(const std::string& type, const std::string& body) {
    return bigEndian(static_cast<uint32_t>(body.size())) + type + body + bigEndian(crc32(type + body));
}

}  // namespace

std::string zlibZeros(uint64_t bytes) {
    // One block of fixed Huffman codes: a literal 0, then copies of 258 bytes from one
    // back (length code 285, distance code 0), the rest as literals, the end of block.
    BitWriter w;
    w.out = "\x78\x01";
    w.bits(1, 1);  // the last block
    w.bits(1, 2);  // fixed codes
    // Needs at least 1 byte asked for, as the first literal is written in any case and the
    // subtraction below is unsigned. For 600 bytes: one literal, two copies (517 made), then 83
    // literals. A copy costs 13 bits for 258 bytes, about 159 to 1.
    uint64_t made = 0;
    auto literalZero = [&] {
        w.code(0x30, 8);
        ++made;
    };
    literalZero();
    while (bytes - made >= 258) {
        w.code(0xc5, 8);  // length 258
        w.code(0, 5);     // distance 1
        made += 258;
    }
    while (made < bytes) literalZero();
    w.code(0, 7);  // end of block
    w.flush();
    // Adler-32 of the zeros: A stays 1, B adds it once a byte.
    const uint32_t a = 1, b = static_cast<uint32_t>(bytes % 65521);
    return w.out + bigEndian(b << 16 | a);
}

// Nothing compares the data with the width and height, so a caller can make them disagree.
std::string pngWith(uint32_t width, uint32_t height, int colourType, const std::string& data) {
    std::string ihdr = bigEndian(width) + bigEndian(height);
    ihdr += static_cast<char>(8);
    ihdr += static_cast<char>(colourType);
    ihdr += std::string(3, '\0');  // deflate, adaptive filters, no interlace
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", data) + chunk("IEND", "");
}

void lyingFlac(const fs::path& file, double seconds, uint64_t headerFrames) {
    saveAudioFile(*AudioClip::fromSamples(48000, 2, std::vector<float>(static_cast<size_t>(seconds * 48000) * 2, 0.f)),
                  file);
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    unsigned char b[8];
    // The offset is 4 bytes of file mark, 4 of block header, 4 of block sizes and 6 of frame
    // sizes. The four fields together are exactly 64 bits, stored big-endian, and only the low 36
    // are replaced.
    f.seekg(18);  // STREAMINFO: rate (20 bits), channels (3), bits (5), frames (36)
    f.read(reinterpret_cast<char*>(b), 8);
    uint64_t v = 0;
    for (unsigned char c : b) v = v << 8 | c;
    const uint64_t mask = (uint64_t(1) << 36) - 1;
    v = (v & ~mask) | (headerFrames & mask);
    for (int i = 7; i >= 0; --i, v >>= 8) b[i] = static_cast<unsigned char>(v & 0xff);
    f.seekp(18);
    f.write(reinterpret_cast<const char*>(b), 8);
}

void wavWith(const fs::path& file, uint32_t channels, uint32_t rate, uint32_t dataBytes) {
    auto le32 = [](uint32_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 24)};
    };
    auto le16 = [](uint32_t v) { return std::string{static_cast<char>(v), static_cast<char>(v >> 8)}; };
    // Uncompressed 16-bit samples, so a frame is channels * 2 bytes. With these 16 bytes of format
    // the data size sits at offset 40 and the samples start at 44.
    std::string fmt = le16(1) + le16(channels) + le32(rate) + le32(rate * channels * 2) + le16(channels * 2) + le16(16);
    std::string body = "WAVE" + std::string("fmt ") + le32(static_cast<uint32_t>(fmt.size())) + fmt + "data" +
                       le32(dataBytes) + std::string(dataBytes, '\0');
    writeFile(file, "RIFF" + le32(static_cast<uint32_t>(body.size())) + body);
}

// Levels are multiples of 1/128, from 0 to 63/128, and repeat after 64 steps. Frame 8192 is in
// step 2 and has 2/128.
float levelAt(int64_t frame) { return static_cast<float>((frame / 4096) % 64) / 128.f; }

void steppedFlac(const fs::path& file, double minutes) {
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 2;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(file.string().c_str(), SFM_WRITE, &info);
    if (!f) throw std::runtime_error("cannot write " + file.string());
    double fast = 0;
    sf_command(f, SFC_SET_COMPRESSION_LEVEL, &fast, sizeof fast);
    const auto total = static_cast<int64_t>(minutes * 60 * 48000);
    std::vector<float> block(4096 * 2);
    // Blocks start at multiples of 4096, so one level fills a whole block. The last may be
    // shorter: 53 minutes end with 2560 frames.
    for (int64_t at = 0; at < total; at += 4096) {
        const auto n = static_cast<sf_count_t>(std::min<int64_t>(4096, total - at));
        std::fill(block.begin(), block.end(), levelAt(at));
        sf_writef_float(f, block.data(), n);
    }
    sf_close(f);
}

void sparseFile(const fs::path& file, uint64_t bytes, const std::string& start) {
    writeFile(file, start);
    // Growing the file adds zeros after the start text without writing them. A size below the
    // start text's length would cut it.
    fs::resize_file(file, bytes);
}

void writeFile(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace tap::test
