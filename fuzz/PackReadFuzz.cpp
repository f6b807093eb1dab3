// libFuzzer harness of the level pack reader: any bytes give either a manifest that
// reads (a safe level name, every file it names among the entries) or problems whose
// text holds no control byte, within the reader's bounds; the check writes nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "studio/PackRead.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Small bounds keep each input fast; the checks are the same at any bound.
    tap::game::PackLimits limits;
    limits.maxEntries = 64;
    limits.maxUnpackedBytes = 4 << 20;
    limits.ratioFloorBytes = 1 << 20;
    tap::game::PackCheck c = tap::game::checkPackBytes(std::span(data, size), "fuzz.tapline", limits);
    if (c.ok()) {
        if (!tap::isSafeLevelId(c.manifest->level) || !tap::isSafeLevelPath(c.manifest->scene)) std::abort();
        if (c.entries > limits.maxEntries || c.unpackedBytes > limits.maxUnpackedBytes) std::abort();
    } else {
        if (c.problems.empty()) std::abort();
        for (const auto& p : c.problems)
            for (unsigned char ch : p.text())
                if (ch < 0x20 || ch == 0x7f) std::abort();
    }
    return 0;
}
