// Ogg Vorbis files measured from their pages (a headless world's music): the length a
// full decode gives, and for a damaged or lying file, a refusal that sends it the long
// way, where it is treated as libsndfile always treated it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/audio/AudioClip.h"
#include "engine/audio/OggVorbisPages.h"
#include "engine/log/Log.h"
#include "support/TestWorld.h"

using namespace tap;
namespace fs = std::filesystem;

namespace {
// A folder of its own for each test, removed when the program ends.
struct TempDir {
    fs::path path = test::uniqueTempDir("tapline-ogg");
};

// A file that can't be opened gives an empty string, since the stream iterators then have nothing
// to read.
std::string bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
// The temporary stream is closed at the end of the statement, so the bytes are on file before the
// caller measures it.
void put(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

/// Where each page of an Ogg file starts and how long it is.
struct Page {
    size_t at, size;
};
// Walks from page to page by computed size and stops where fewer than 27 bytes are left or "OggS"
// is not found, so a caller must check that the last page reaches the end of the bytes.
std::vector<Page> pagesOf(const std::string& b) {
    std::vector<Page> pages;
    for (size_t at = 0; at + 27 <= b.size() && b.compare(at, 4, "OggS") == 0;) {
        const size_t segments = static_cast<unsigned char>(b[at + 26]);
        // A page is a 27-byte header, a table with one byte per segment, and the segments: a table
        // of 255 and 10 makes 27 + 2 + 265 = 294 bytes.
        size_t size = 27 + segments;
        for (size_t i = 0; i < segments; ++i) size += static_cast<unsigned char>(b[at + 27 + i]);
        pages.push_back({at, size});
        at += size;
    }
    return pages;
}

/// Sets the page's checksum to match its bytes again (after a change made on purpose).
void reseal(std::string& b, const Page& p) {
    // Ogg computes the checksum with its own field as zero, so the old value has to go first.
    for (int i = 0; i < 4; ++i) b[p.at + 22 + static_cast<size_t>(i)] = 0;
    uint32_t crc = 0;
    for (size_t i = 0; i < p.size; ++i) {
        crc ^= uint32_t(static_cast<unsigned char>(b[p.at + i])) << 24;
        // Highest bit first, starting from 0 and with no final inversion; a CRC-32 of the zlib
        // kind would not match.
        for (int k = 0; k < 8; ++k) crc = crc & 0x80000000u ? crc << 1 ^ 0x04c11db7u : crc << 1;
    }
    for (int i = 0; i < 4; ++i) b[p.at + 22 + static_cast<size_t>(i)] = static_cast<char>(crc >> (8 * i));
}

// The granule is stored lowest byte first, so it is read from the top byte down: 80 BB and six
// zero bytes give 0xBB80, which is 48000.
int64_t granuleOf(const std::string& b, const Page& p) {
    uint64_t g = 0;
    for (int i = 7; i >= 0; --i) g = g << 8 | static_cast<unsigned char>(b[p.at + 6 + static_cast<size_t>(i)]);
    return static_cast<int64_t>(g);
}
void setGranule(std::string& b, const Page& p, int64_t granule) {
    for (int i = 0; i < 8; ++i) b[p.at + 6 + static_cast<size_t>(i)] = static_cast<char>(uint64_t(granule) >> (8 * i));
    // With the checksum right again, only the granule itself can give the page away.
    reseal(b, p);
}
}  // namespace

TEST(OggVorbisPages, TheLengthIsWhatAFullDecodeGivesAtEveryShape) {
    TempDir dir;
    struct Shape {
        int rate, channels;
        double seconds;
    } shapes[] = {{48000, 2, 3}, {44100, 1, 0.31}, {22050, 2, 7.77}, {96000, 3, 1.1}, {8000, 1, 0.01}};
    for (const Shape& s : shapes) {
        // Rounded, not cut: 0.31 s at 44100 Hz is 13671 frames even if the product falls just
        // below it.
        const auto frames = static_cast<size_t>(std::lround(s.seconds * s.rate));
        SCOPED_TRACE(std::to_string(s.rate) + " Hz, " + std::to_string(s.channels) + " channels, " + std::to_string(frames));
        std::vector<float> samples(frames * static_cast<size_t>(s.channels));
        for (size_t i = 0; i < samples.size(); ++i) samples[i] = 0.3f * static_cast<float>(std::sin(0.01 * static_cast<double>(i)));
        const fs::path file = dir.path / ("shape" + std::to_string(frames) + ".ogg");
        saveAudioFile(*AudioClip::fromSamples(s.rate, s.channels, samples), file);
        auto measured = measureOggVorbis(file, uintmax_t(1) << 30);
        ASSERT_TRUE(measured) << measured.error();
        auto decoded = AudioClip::load(file, AudioClip::kMaxDecodedSamples);
        ASSERT_FALSE(decoded->streamed());
        EXPECT_EQ(measured->frames, decoded->frames());
        EXPECT_EQ(measured->frames, static_cast<int64_t>(frames));
        EXPECT_EQ(measured->sampleRate, s.rate);
        EXPECT_EQ(measured->channels, s.channels);
        // A limit of 0 samples makes the clip streamed, so its length is found without keeping
        // decoded samples and must still agree.
        auto unheard = AudioClip::load(file, 0);
        EXPECT_TRUE(unheard->streamed());
        EXPECT_EQ(unheard->frames(), decoded->frames());
    }
}

TEST(OggVorbisPages, ADamagedOrLyingFileIsRefusedAndReadAsBefore) {
    TempDir dir;
    LogCapture quiet;
    std::vector<float> samples(3 * 48000 * 2);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = 0.3f * static_cast<float>(std::sin(0.003 * static_cast<double>(i)));
    const fs::path honest = dir.path / "honest.ogg";
    saveAudioFile(*AudioClip::fromSamples(48000, 2, samples), honest);
    const std::string good = bytesOf(honest);
    const std::vector<Page> pages = pagesOf(good);
    // With at least five pages the middle one is index 2 or later, so it is neither a header page
    // changed below nor the last page.
    ASSERT_GE(pages.size(), 5u);  // identification, comment and setup, audio pages
    // Shows that the walk covered the whole file, so the last entry really is the final page.
    ASSERT_EQ(pages.back().at + pages.back().size, good.size());
    const Page last = pages.back(), middle = pages[pages.size() / 2];

    struct Case {
        const char* name;
        std::string bytes;
        const char* refusal;  // what measuring says
    };
    std::vector<Case> cases;
    cases.push_back({"cut inside a page", good.substr(0, good.size() - 100), "ends inside a page"});
    // Only whole pages with good checksums remain; the missing end is the sole sign of the cut.
    cases.push_back({"cut at a page's end", good.substr(0, last.at), "before the stream's last page"});
    std::string flippedLast = good, flippedSetup = good;
    // One flipped bit and no reseal, so the stored checksum no longer fits.
    flippedLast[last.at + last.size - 7] ^= 0x10;
    flippedSetup[pages[1].at + pages[1].size / 2] ^= 0x10;
    cases.push_back({"the last page's checksum wrong", flippedLast, "checksum"});
    cases.push_back({"the setup header page's checksum wrong", flippedSetup, "checksum"});
    std::string skipped = good;
    // The pages on both sides stay intact, so only their numbering shows the gap.
    skipped.erase(middle.at, middle.size);
    cases.push_back({"a middle page missing", skipped, "page numbers skip"});
    std::string notVorbis = good;
    // The 30-byte identification packet ends its page; its byte 0 is the packet type and bytes 1
    // to 6 spell "vorbis", so this changes the "s".
    notVorbis[pages[0].at + pages[0].size - 30 + 6] = 'Z';  // "vorbis" of the identification header
    reseal(notVorbis, pages[0]);
    cases.push_back({"no Vorbis identification header", notVorbis, "identification header"});
    std::string twice = good;
    setGranule(twice, last, granuleOf(good, last) * 2);
    cases.push_back({"the last granule says twice the length", twice, "last page's granule"});
    std::string day = good;
    // 12,441,600,000 frames, too many for 32 bits, hence the int64_t.
    setGranule(day, last, int64_t(48000) * 86400 * 3);
    cases.push_back({"the last granule says three days", day, "last page's granule"});
    std::string backwards = good;
    setGranule(backwards, last, 1);
    cases.push_back({"the last granule goes backwards", backwards, "last page's granule"});
    std::string middleLies = good;
    // The last page still tells the true length, so this is caught only if earlier granules are
    // checked too.
    setGranule(middleLies, middle, granuleOf(good, middle) + 4096);
    cases.push_back({"a middle granule lies", middleLies, "a page's granule"});
    // The extra bytes begin like a page but are only 13 long, less than a page header.
    cases.push_back({"garbage after the end", good + "OggS and more", "bytes follow the stream's last page"});
    std::string garbage = good;
    garbage.insert(middle.at, "junk");
    cases.push_back({"garbage between pages", garbage, "not an Ogg page"});

    // The unchanged file must read at its full 144000 frames, so what happens below comes from the
    // changes.
    auto honestClip = AudioClip::read(honest, 0);
    ASSERT_TRUE(honestClip) << honestClip.error();
    EXPECT_EQ((*honestClip)->frames(), 3 * 48000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same bytes under two names, one for each way of reading.
        const fs::path file = dir.path / (std::string(c.name) + ".ogg"), other = dir.path / (std::string(c.name) + " 2.ogg");
        put(file, c.bytes);
        put(other, c.bytes);
        auto measured = measureOggVorbis(file, uintmax_t(1) << 30);
        ASSERT_FALSE(measured) << "measured " << measured->frames << " frames";
        EXPECT_NE(measured.error().find(c.refusal), std::string::npos) << measured.error();
        // What a headless world gets is what opening the file with its decoder gives.
        auto fast = AudioClip::read(file, 0);
        auto opened = AudioClip::read(other, 0, AudioClip::Check::Decoder);
        // Both ways may fail, but they must fail together; the lengths are then compared with each
        // other, as a damaged file need not hold 144000 frames.
        ASSERT_EQ(fast.ok(), opened.ok()) << fast.error() << " / " << opened.error();
        if (!fast) continue;
        EXPECT_EQ((*fast)->frames(), (*opened)->frames());
        EXPECT_EQ((*fast)->sampleRate, 48000);
        EXPECT_EQ((*fast)->channels, 2);
    }
}
