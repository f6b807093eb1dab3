#pragma once
// The reader of brief lines: a command name, one space, then numbers separated by
// single spaces ("Move 1 2 3 0.5"). The name is the text before the first space (all
// of a line without one). The numbers are the text after the first space (the whole
// line when there is none) cut at every space; every piece, the last one included, is
// read as a number, so two spaces in a row, a leading space in the numbers and a
// trailing space each give an empty piece, which is a format error. So is a line
// without numbers: "Startani" alone reads the piece "Startani".
//
// Numbers are decimal, with "." as the point whatever the locale: an optional sign,
// digits, an optional point with fraction, an optional exponent ("-2", "+0.5", ".5",
// "3.", "1e-3", "2.5E+2"). Nothing else is a number: no spaces, no "inf" or "nan", no
// hexadecimal, no group separators. A number too large for a 32-bit float is a format
// error; one too small for it reads as zero.
//
// Every brief line comes from a scene, so the reader expects anything: it takes at most
// kBriefLineMax bytes, stops at the first bad piece, and its messages quote the line's
// text escaped and cut short. Nothing here touches a scene; the fuzz harness
// (tests/fuzz/) builds this file alone.

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tap::game {

/// The longest brief line read, in bytes (UTF-8): longer lines are refused whole.
inline constexpr size_t kBriefLineMax = 4096;

/// A brief line that cannot be read; what() says which piece and why.
class BriefFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The command name: the text up to, not including, the first space.
std::string_view briefName(std::string_view line);

/// The numbers of the line, in order. Throws BriefFormatError for an empty line, a line
/// longer than kBriefLineMax, and the first piece that is not a number.
std::vector<float> briefArgs(std::string_view line);

/// One piece read as a number; nothing when it is not one, or is too large for a float.
std::optional<float> readBriefNumber(std::string_view piece);

/// A name and its numbers, or the error a reading would throw.
struct BriefLine {
    std::string name;
    std::vector<float> args;
    std::string error;  // empty when the line reads
    bool ok() const { return error.empty(); }
};
BriefLine readBriefLine(std::string_view line);

/// `text` for a log line: between quotes, control bytes and bytes that are not UTF-8
/// escaped as \xNN, cut after about `max` bytes with "...".
std::string quoteBrief(std::string_view text, size_t max = 48);

}  // namespace tap::game
