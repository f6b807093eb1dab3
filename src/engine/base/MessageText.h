#pragma once
// Outside text (a file's bytes, a name from a file, a path a stranger chose) as a
// message shows it: printable ASCII as it is, every other byte (control bytes, a
// terminal's escapes, NUL, broken UTF-8 and so multi-byte letters too) as \xNN, each
// piece cut short with its full length said. Every message that quotes outside text
// quotes it through here.

#include <cstddef>
#include <string>
#include <string_view>

namespace tap {

/// Bytes of one quoted piece shown before it is cut.
inline constexpr size_t kQuotedBytes = 40;

/// `text` in single quotes, escaped; past `max` bytes cut with "... (N bytes)" inside
/// the quotes. A quote or backslash in it is escaped with a backslash.
std::string quoteText(std::string_view text, size_t max = kQuotedBytes);
/// The same without the quotes and without escaping quote marks (for a name in a
/// message that reads well bare).
std::string escaped(std::string_view text, size_t max = kQuotedBytes);

/// A whole line of a message made safe for a terminal: control bytes other than tab (and
/// newline, when `multiLine`) escaped, cut after `max` bytes with its full length said.
/// Problem lines pass through this as a last guard; quote pieces with quoteText().
std::string safeLine(std::string_view line, size_t max = size_t(16) << 10, bool multiLine = false);

}  // namespace tap
