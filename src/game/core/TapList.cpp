#include "game/core/TapList.h"

#include <cctype>
#include <charconv>
#include <cmath>

#include "engine/base/JsonText.h"

namespace tap::game {

namespace {
/// A line of a tap list as a message shows it, in quotes: printable ASCII as it is,
/// every other byte (control bytes, a terminal's escapes, broken UTF-8) as \xNN, and at
/// most kShown bytes of it. Without `marks` a line of printable bytes stays bare.
std::string quoted(std::string_view line, bool marks = true) {
    constexpr size_t kShown = 40;
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < line.size() && i < kShown; ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        if (c == '\\' || c == '\'') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    if (line.size() > kShown) out += "... (" + std::to_string(line.size()) + " bytes)";
    return marks ? "'" + out + "'" : out;
}
}  // namespace

std::optional<TapList> TapList::parse(std::string_view text, std::string_view label, std::string* error) {
    TapList list;
    // A byte-order mark before the first line is no part of it.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    int lineNo = 0;
    size_t pos = 0;
    while (pos <= text.size()) {
        // Lines end with LF, CR LF or a lone CR.
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (end < text.size() && text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
        ++lineNo;
        if (size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.front()))) line.remove_prefix(1);
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.remove_suffix(1);
        if (line.empty()) {
            if (end == text.size()) break;
            continue;
        }
        double t = 0;
        auto [ptr, ec] = std::from_chars(line.data(), line.data() + line.size(), t);
        if (ec != std::errc() || ptr != line.data() + line.size() || !std::isfinite(t) || t < 0) {
            if (error)
                *error = std::string(label) + ":" + std::to_string(lineNo) + ": " + quoted(line) +
                         " is not a time in seconds";
            return std::nullopt;
        }
        if (!list.times.empty() && t < list.times.back()) {
            if (error)
                *error = std::string(label) + ":" + std::to_string(lineNo) + ": " + quoted(line, false) +
                         " comes before the tap above it";
            return std::nullopt;
        }
        list.times.push_back(t);
        if (end == text.size()) break;
    }
    return list;
}

std::optional<TapList> TapList::read(const std::filesystem::path& file, std::string* error) {
    std::string text, why;
    if (!readTextFile(file, text, why, kMaxBytes)) {
        if (error) *error = file.string() + ": " + why;
        return std::nullopt;
    }
    return parse(text, file.string(), error);
}

}  // namespace tap::game
