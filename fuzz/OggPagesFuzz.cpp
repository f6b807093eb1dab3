// libFuzzer harness of the Ogg Vorbis page walk (what a headless world reads of its music):
// any bytes give a length no longer than the stream's packets hold, with a channel count
// and a sample rate, or a refusal.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/audio/OggVorbisPages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("tapline-ogg-fuzz-" + std::to_string(::getpid()) + ".ogg");
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    auto measured = tap::measureOggVorbis(file, uintmax_t(1) << 20);
    if (measured) {
        // Each audio packet after the first adds at most half of the largest block (8192).
        if (measured->frames < 0 || measured->frames > static_cast<int64_t>(size) * 4096 || measured->channels < 1 ||
            measured->sampleRate < 1)
            std::abort();
    } else if (measured.error().empty() || measured.error().size() > 200) {
        std::abort();
    }
    return 0;
}
