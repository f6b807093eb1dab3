// libFuzzer harness of the tap list reader: any bytes give a list of finite, ordered,
// non-negative times or one short error line without control bytes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "game/core/TapList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    auto list = tap::game::TapList::parse(std::string_view(reinterpret_cast<const char*>(data), size), "taps.txt", &error);
    if (list) {
        for (size_t i = 0; i < list->times.size(); ++i)
            if (!std::isfinite(list->times[i]) || list->times[i] < 0 || (i && list->times[i] < list->times[i - 1]))
                std::abort();
    } else {
        if (error.size() > 300) std::abort();  // the label, the line number and 40 bytes shown
        for (unsigned char c : error)
            if (c < 0x20 || c == 0x7f) std::abort();
    }
    return 0;
}
