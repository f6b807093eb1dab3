#include "engine/audio/OggVorbisPages.h"

#include <ogg/ogg.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace tap {

namespace {

struct SyncState {
    ogg_sync_state sync{};
    ogg_stream_state stream{};
    bool streamReady = false;
    SyncState() { ogg_sync_init(&sync); }
    ~SyncState() {
        ogg_sync_clear(&sync);
        if (streamReady) ogg_stream_clear(&stream);
    }
    SyncState(const SyncState&) = delete;
    SyncState& operator=(const SyncState&) = delete;
};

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

    SyncState s;
    OggVorbisLength out;
    int block[2] = {0, 0};
    std::vector<bool> modes;
    int modeBits = 0;
    int packets = 0;           // packets of the stream so far (the first three are headers)
    int64_t samples = 0;       // what the audio packets so far decode to
    int previousBlock = 0;     // the block of the audio packet before (0: none yet)
    int64_t lastGranule = 0;   // the granule of the last page that ended a packet
    bool ended = false;        // the page marked as the stream's end was read
    bool atEof = false;
    constexpr long kChunk = 64 * 1024;

    for (;;) {
        ogg_page page;
        const int got = ogg_sync_pageout(&s.sync, &page);
        if (got < 0) return Refusal{"a page is damaged (its checksum is wrong) or bytes lie between pages"};
        if (got == 0) {
            if (atEof) break;
            char* buffer = ogg_sync_buffer(&s.sync, kChunk);
            if (!buffer) return Refusal{"out of memory"};
            const size_t n = std::fread(buffer, 1, kChunk, in.f);
            if (std::ferror(in.f)) return Refusal{"reading it failed"};
            if (n == 0) atEof = true;
            ogg_sync_wrote(&s.sync, static_cast<long>(n));
            continue;
        }
        if (ended) return Refusal{"a page follows the stream's end"};
        if (!s.streamReady) {
            if (!ogg_page_bos(&page)) return Refusal{"the first page does not begin a stream"};
            ogg_stream_init(&s.stream, ogg_page_serialno(&page));
            s.streamReady = true;
        } else if (ogg_page_bos(&page)) {
            return Refusal{"a second stream begins (a chained or multiplexed file)"};
        }
        if (ogg_page_serialno(&page) != s.stream.serialno) return Refusal{"a page of another stream"};
        if (ogg_stream_pagein(&s.stream, &page) != 0) return Refusal{"a page the stream does not take"};
        const int64_t pageGranule = ogg_page_granulepos(&page);
        const bool last = ogg_page_eos(&page) != 0;
        bool endedPacket = false;
        for (;;) {
            ogg_packet p;
            const int r = ogg_stream_packetout(&s.stream, &p);
            if (r == 0) break;
            if (r < 0) return Refusal{"a page is missing (the page numbers skip)"};
            const auto* b = p.packet;
            const auto bytes = static_cast<size_t>(p.bytes);
            ++packets;
            endedPacket = true;
            if (packets == 1) {
                if (bytes < 30 || b[0] != 1 || std::memcmp(b + 1, "vorbis", 6) != 0)
                    return Refusal{"the stream does not begin with a Vorbis identification header"};
                if (little32(b + 7) != 0) return Refusal{"an unknown Vorbis version"};
                out.channels = b[11];
                const uint32_t rate = little32(b + 12);
                out.sampleRate = rate > INT32_MAX ? 0 : static_cast<int>(rate);
                const int small = b[28] & 15, large = b[28] >> 4;
                if (small < 6 || large > 13 || small > large || !(b[29] & 1))
                    return Refusal{"the Vorbis identification header is broken"};
                block[0] = 1 << small, block[1] = 1 << large;
                if (out.channels < 1 || out.sampleRate < 1) return Refusal{"the Vorbis identification header is broken"};
            } else if (packets == 2) {
                if (bytes < 7 || b[0] != 3 || std::memcmp(b + 1, "vorbis", 6) != 0)
                    return Refusal{"no Vorbis comment header"};
            } else if (packets == 3) {
                if (bytes < 7 || b[0] != 5 || std::memcmp(b + 1, "vorbis", 6) != 0)
                    return Refusal{"no Vorbis setup header"};
                modes = modeBlockFlags(b, bytes);
                if (modes.empty()) return Refusal{"the modes of the Vorbis setup header cannot be found"};
                modeBits = bitsFor(modes.size() - 1);
            } else {
                if (bytes == 0 || (b[0] & 1)) return Refusal{"a packet that is not audio among the audio"};
                const uint32_t mode = (uint32_t(b[0]) >> 1) & ((1u << modeBits) - 1);
                if (modeBits > 7 || mode >= modes.size()) return Refusal{"an audio packet names a mode the setup lacks"};
                const int blockSize = block[modes[mode] ? 1 : 0];
                if (previousBlock) samples += previousBlock / 4 + blockSize / 4;
                previousBlock = blockSize;
            }
        }
        if (!endedPacket) {
            if (pageGranule != -1) return Refusal{"a page that ends no packet names a granule"};
        } else if (packets <= 3) {
            if (pageGranule != 0) return Refusal{"a header page names a granule"};
        } else if (last) {
            // The last page may end the sound before its last block does (the encoder
            // padded it), never after it nor before the page before it ended.
            if (pageGranule < lastGranule || pageGranule > samples)
                return Refusal{"the last page's granule " + std::to_string(pageGranule) + " does not match its packets (" +
                               std::to_string(lastGranule) + " to " + std::to_string(samples) + " samples)"};
            lastGranule = pageGranule;
        } else {
            if (pageGranule != samples)
                return Refusal{"a page's granule " + std::to_string(pageGranule) + " does not match its packets (" +
                               std::to_string(samples) + " samples)"};
            lastGranule = pageGranule;
        }
        if (last) ended = true;
    }
    if (s.sync.fill != s.sync.returned) return Refusal{"the file ends inside a page (it was cut)"};
    if (!ended) return Refusal{"the file ends before the stream's last page (it was cut)"};
    if (packets <= 3) return Refusal{"the stream holds no audio"};
    out.frames = lastGranule;
    return out;
}

}  // namespace tap
