#pragma once
// The format and length of an Ogg Vorbis file read from its pages alone, without
// setting up a decoder: the sample rate and channels from the identification header,
// the length from the granule position of the last page, checked against the sizes of
// the blocks every packet holds (a page's granule can lie; the packets' blocks cannot
// add up to less than what a decoder gives).
//
// Only the plain shape is measured: one logical stream, its pages one after another
// from the first byte to the last, numbered without a gap, the stream starting at sample
// 0 and ending on a page marked as its end. The pages that say the format and the length
// (the headers' and the last) must have the right checksum; the others are read for
// their packets' sizes only (what a decoder would find wrong in them is its business
// when it decodes them). Anything else (a chained or multiplexed file, a cut or damaged
// page, a granule that does not match its packets) is refused with the reason, for the
// caller to read the file the long way.

#include <cstdint>
#include <filesystem>

#include "engine/base/Result.h"

namespace tap {

struct OggVorbisLength {
    int sampleRate = 0;
    int channels = 0;
    int64_t frames = 0;
};

/// Measures `file` (at most `maxBytes` long) from its pages; see above.
Result<OggVorbisLength> measureOggVorbis(const std::filesystem::path& file, uintmax_t maxBytes);

}  // namespace tap
