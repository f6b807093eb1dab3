#pragma once
// Option checks and option groups that several subcommands share.

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace tap::cli {

/// A number from `lo` to `hi`. CLI11's own checks let NaN through (every comparison
/// with it is false) and take infinities and 1e300, which no count of frames can hold.
CLI::Validator finiteIn(double lo, double hi);

/// A day of game time: the longest run an option can ask for.
constexpr double kMaxSeconds = 86400;

/// `--record FILE` on a command that plays: the taps of the last run played are
/// written to FILE as a tap list (music times).
void addRecordOption(CLI::App& cmd, std::string& file);

/// The tap list of `file` appended to `out`; false with the reason on standard error.
bool readTapFile(const std::string& file, std::vector<double>& out);

}  // namespace tap::cli
