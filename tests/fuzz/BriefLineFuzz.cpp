// libFuzzer harness for the brief line reader: any bytes give a name and numbers that
// the line's pieces spell, or a format error with a short message; never a crash, a
// hang or a read out of bounds (the sanitizers watch for those).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "game/animation/BriefLine.h"

using tap::game::BriefLine;

namespace {

void require(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const BriefLine r = tap::game::readBriefLine(line);
    const size_t space = line.find(' ');
    require(r.name == line.substr(0, space));
    if (!r.ok()) {
        // Messages quote at most a short piece of the line, escaped.
        require(r.error.size() < 400);
        for (char c : r.error) require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
        return 0;
    }
    require(!line.empty() && line.size() <= tap::game::kBriefLineMax);
    // One number for every piece between single spaces, each what the piece reads as.
    std::string_view rest = space == std::string_view::npos ? line : line.substr(space + 1);
    size_t k = 0;
    while (true) {
        const size_t cut = rest.find(' ');
        const std::string_view piece = rest.substr(0, cut);
        require(k < r.args.size());
        require(std::isfinite(r.args[k]));
        auto again = tap::game::readBriefNumber(piece);
        require(again && (*again == r.args[k] || (std::isnan(*again) && std::isnan(r.args[k]))));
        ++k;
        if (cut == std::string_view::npos) break;
        rest.remove_prefix(cut + 1);
    }
    require(k == r.args.size());
    return 0;
}
