#pragma once
// The tap list: the music times of the taps that play a level, as level makers write
// them (taps.txt) and as the tools read and write them.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/Files.h"

namespace tap::game {

/// Tap times in seconds of music, one a line; `#` starts a comment; blank lines are
/// skipped. Lines end with LF, CR LF or CR; a UTF-8 byte-order mark at the start is
/// skipped. The first tap starts the run; in a level whose base carries the line down
/// at the start (Down_Base), the first tap starts the descent and the second, at the
/// same music time, starts the run once the base has let go.
struct TapList {
    std::vector<double> times;

    /// A tap list file holds at most this many bytes (hours of taps).
    static constexpr size_t kMaxBytes = tap::file_caps::kTapList;

    /// nullopt with `error` ("taps.txt:4: 'abc' is not a time in seconds") on a bad line;
    /// the line is shown with its control bytes escaped and cut after 40 bytes.
    static std::optional<TapList> parse(std::string_view text, std::string_view label, std::string* error);
    static std::optional<TapList> read(const std::filesystem::path& file, std::string* error);
};

}  // namespace tap::game
