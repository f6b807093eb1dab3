#include "engine/audio/OggVorbisPages.h"

#include <ogg/ogg.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace tap {

namespace {

struct FileCloser {
    std::FILE* f;
    ~FileCloser() {
        if (f) std::fclose(f);
    }
};

uint32_t little32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

/// Bit `i` of a packet in the order Vorbis writes them (each byte from its low bit).
int bitAt(const unsigned char* p, size_t i) { return (p[i / 8] >> (i % 8)) & 1; }
uint32_t bitsAt(const unsigned char* p, size_t from, int width) {
    uint32_t v = 0;
    for (int k = 0; k < width; ++k) v |= uint32_t(bitAt(p, from + static_cast<size_t>(k))) << k;
    return v;
}

/// The block flag of each mode, read from the end of the setup header: the modes are
/// its last fields (41 bits each: the flag, a window and a transform type that are
/// always 0, a mapping below 64) before the framing bit, and their count minus one
/// stands in the 6 bits before them. Empty when they cannot be found.
std::vector<bool> modeBlockFlags(const unsigned char* p, size_t bytes) {
    size_t bits = bytes * 8;
    while (bits > 0 && !bitAt(p, bits - 1)) --bits;  // the padding after the framing bit
    if (bits == 0) return {};
    size_t at = bits - 1;  // the framing bit
    std::vector<bool> flags;  // last mode first
    size_t count = 0;
    for (size_t n = 1; n <= 64 && at >= 41 + 6; ++n) {
        const size_t mode = at - 41;
        if (bitsAt(p, mode + 1, 16) != 0 || bitsAt(p, mode + 17, 16) != 0 || bitsAt(p, mode + 33, 8) >= 64) break;
        flags.push_back(bitAt(p, mode) != 0);
        at = mode;
        if (bitsAt(p, at - 6, 6) + 1 == n) count = n;
    }
    if (count == 0) return {};
    flags.resize(count);
    return {flags.rbegin(), flags.rend()};
}

int bitsFor(size_t v) {
    int n = 0;
    for (; v; v >>= 1) ++n;
    return n;
}

}  // namespace

Result<OggVorbisLength> measureOggVorbis(const std::filesystem::path& file, uintmax_t maxBytes) {
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(file, ec);
    if (ec) return Refusal{ec.message()};
    if (size > maxBytes) return Refusal{"the file is longer than the pages are walked for"};
    FileCloser in{std::fopen(file.c_str(), "rb")};
    if (!in.f) return Refusal{"cannot open it"};

    OggVorbisLength out;
    int block[2] = {0, 0};
    std::vector<bool> modes;
    int modeBits = 0;
    int packets = 0;          // packets of the stream finished so far (the first three are headers)
    std::string header;       // the header packet being gathered
    bool inPacket = false;    // the page before ended inside a packet
    int64_t samples = 0;      // what the audio packets so far decode to
    int previousBlock = 0;    // the block of the audio packet before (0: none yet)
    int64_t lastGranule = 0;  // the granule of the last page that ended a packet
    uint32_t serial = 0, sequence = 0;
    std::vector<unsigned char> buffer(27 + 255 + 255 * 255);  // the largest page
    unsigned char* page = buffer.data();
    constexpr size_t kMaxHeaderBytes = size_t(1) << 20;

    for (uint64_t at = 0; at < size;) {
        // A page: "OggS", version 0, its flags, granule, stream, number and checksum, its
        // segment table, then its body.
        if (size - at < 27 || std::fread(page, 1, 27, in.f) != 27) return Refusal{"the file ends inside a page (it was cut)"};
        if (std::memcmp(page, "OggS", 4) != 0 || page[4] != 0)
            return Refusal{"bytes that are not an Ogg page where a page should begin"};
        const int flags = page[5];
        const auto granule = static_cast<int64_t>(little32(page + 6) | uint64_t(little32(page + 10)) << 32);
        const uint32_t pageSerial = little32(page + 14), pageNumber = little32(page + 18);
        const size_t segments = page[26];
        if (std::fread(page + 27, 1, segments, in.f) != segments) return Refusal{"the file ends inside a page (it was cut)"};
        size_t bodyBytes = 0;
        for (size_t i = 0; i < segments; ++i) bodyBytes += page[27 + i];
        unsigned char* body = page + 27 + segments;
        if (std::fread(body, 1, bodyBytes, in.f) != bodyBytes) return Refusal{"the file ends inside a page (it was cut)"};
        const bool first = at == 0, last = (flags & 4) != 0;
        at += 27 + segments + bodyBytes;

        if (first) {
            if (!(flags & 2)) return Refusal{"the first page does not begin a stream"};
            serial = pageSerial;
        } else {
            if (flags & 2) return Refusal{"a second stream begins (a chained or multiplexed file)"};
            if (pageSerial != serial) return Refusal{"a page of another stream"};
            if (pageNumber != sequence + 1) return Refusal{"a page is missing (the page numbers skip)"};
        }
        sequence = pageNumber;
        if (((flags & 1) != 0) != inPacket) return Refusal{"a page does not go on from the page before"};
        if (last && at != size) return Refusal{"bytes follow the stream's last page"};
        // The pages libsndfile reads to know the format and the length are checked whole:
        // the headers' and the last.
        if (packets < 3 || last) {
            ogg_page checked{page, static_cast<long>(27 + segments), body, static_cast<long>(bodyBytes)};
            const uint32_t stored = little32(page + 22);
            ogg_page_checksum_set(&checked);
            if (little32(page + 22) != stored) return Refusal{"a page is damaged (its checksum is wrong)"};
        }

        bool endedPacket = false;
        size_t offset = 0;
        for (size_t i = 0; i < segments; ++i) {
            const size_t length = page[27 + i];
            const bool starts = !inPacket;
            inPacket = length == 255;
            if (packets < 3) {
                header.append(reinterpret_cast<const char*>(body + offset), length);
                if (header.size() > kMaxHeaderBytes) return Refusal{"a Vorbis header of more than a megabyte"};
            } else if (starts) {
                // An audio packet: a 0 bit, then its mode; its block is the mode's.
                if (length == 0 || (body[offset] & 1)) return Refusal{"a packet that is not audio among the audio"};
                const uint32_t mode = (uint32_t(body[offset]) >> 1) & ((1u << modeBits) - 1);
                if (mode >= modes.size()) return Refusal{"an audio packet names a mode the setup lacks"};
                const int blockSize = block[modes[mode] ? 1 : 0];
                if (previousBlock) samples += previousBlock / 4 + blockSize / 4;
                previousBlock = blockSize;
            }
            offset += length;
            if (inPacket) continue;
            endedPacket = true;
            if (packets >= 3) {
                ++packets;
                continue;
            }
            const auto* b = reinterpret_cast<const unsigned char*>(header.data());
            const size_t bytes = header.size();
            ++packets;
            if (packets == 1) {
                if (bytes < 30 || b[0] != 1 || std::memcmp(b + 1, "vorbis", 6) != 0)
                    return Refusal{"the stream does not begin with a Vorbis identification header"};
                if (little32(b + 7) != 0) return Refusal{"an unknown Vorbis version"};
                out.channels = b[11];
                const uint32_t rate = little32(b + 12);
                out.sampleRate = rate > INT32_MAX ? 0 : static_cast<int>(rate);
                const int small = b[28] & 15, large = b[28] >> 4;
                if (small < 6 || large > 13 || small > large || !(b[29] & 1) || out.channels < 1 || out.sampleRate < 1)
                    return Refusal{"the Vorbis identification header is broken"};
                block[0] = 1 << small, block[1] = 1 << large;
            } else if (packets == 2) {
                if (bytes < 7 || b[0] != 3 || std::memcmp(b + 1, "vorbis", 6) != 0)
                    return Refusal{"no Vorbis comment header"};
            } else {
                if (bytes < 7 || b[0] != 5 || std::memcmp(b + 1, "vorbis", 6) != 0)
                    return Refusal{"no Vorbis setup header"};
                modes = modeBlockFlags(b, bytes);
                if (modes.empty()) return Refusal{"the modes of the Vorbis setup header cannot be found"};
                modeBits = bitsFor(modes.size() - 1);
            }
            header.clear();
        }

        if (!endedPacket) {
            if (granule != -1) return Refusal{"a page that ends no packet names a granule"};
        } else if (packets <= 3) {
            if (granule != 0) return Refusal{"a header page names a granule"};
        } else if (last) {
            // The last page may end the sound before its last block does (the encoder
            // padded it), never after it nor before the page before it ended.
            if (granule < lastGranule || granule > samples)
                return Refusal{"the last page's granule " + std::to_string(granule) + " does not match its packets (" +
                               std::to_string(lastGranule) + " to " + std::to_string(samples) + " samples)"};
            lastGranule = granule;
        } else {
            if (granule != samples)
                return Refusal{"a page's granule " + std::to_string(granule) + " does not match its packets (" +
                               std::to_string(samples) + " samples)"};
            lastGranule = granule;
        }
        if (last) {
            if (inPacket) return Refusal{"the stream ends inside a packet"};
            if (packets <= 3) return Refusal{"the stream holds no audio"};
            out.frames = lastGranule;
            return out;
        }
    }
    return Refusal{"the file ends before the stream's last page (it was cut)"};
}

}  // namespace tap
