// libFuzzer harness of readCTime's list reader: any bytes give finite times, and where
// the reading stopped early, one short message without control bytes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "game/tools/TapRecording.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string problem;
    auto times = tap::game::readCTime::parseTimes(std::string_view(reinterpret_cast<const char*>(data), size), &problem);
    for (float t : times)
        if (!std::isfinite(t)) std::abort();
    if (problem.size() > 200) std::abort();  // a piece is shown cut after 40 bytes
    for (unsigned char c : problem)
        if (c < 0x20 || c == 0x7f) std::abort();
    return 0;
}
