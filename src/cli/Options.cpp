/*
 * Gives the subcommands a range check whose error text CLI11 shows, a --record option bound to the
 * caller's string, and a tap list reader that leaves the caller's vector untouched on failure.
 */
#include "cli/Options.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "game/core/TapList.h"

namespace tap::cli {

CLI::Validator finiteIn(double lo, double hi) {
    std::ostringstream range;
    range << lo << " to " << hi;
    return CLI::Validator(
        [lo, hi, text = range.str()](std::string& s) -> std::string {
            double v = 0;
            const char* end = s.data() + s.size();
            // The number has to fill the whole text: "1.5s" stops at the s and is refused, as is
            // an empty string. from_chars accepts "nan" and "inf", hence the isfinite test.
            auto [ptr, ec] = std::from_chars(s.data(), end, v);
            if (ec != std::errc() || ptr != end || !std::isfinite(v)) return "'" + s + "' is not a number";
            if (v < lo || v > hi) return s + " is out of range (" + text + ")";
            // To CLI11 an empty string means that the value passed.
            return {};
        },
        "NUMBER from " + range.str());
}

void addRecordOption(CLI::App& cmd, std::string& file) {
    cmd.add_option("--record", file, "write the taps of the last run played to this file as a tap list (music times)");
}

bool readTapFile(const std::string& file, std::vector<double>& out) {
    std::string error;
    auto taps = game::TapList::read(file, &error);
    if (!taps) {
        std::fprintf(stderr, "tapline: %s\n", error.c_str());
        return false;
    }
    out.insert(out.end(), taps->times.begin(), taps->times.end());
    return true;
}

}  // namespace tap::cli
