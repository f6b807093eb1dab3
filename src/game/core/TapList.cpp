/*
 * Turns text with one music time per line into a list of seconds that never steps back, or into
 * nothing: the first bad line ends the parse and the times before it are dropped. read loads a
 * file under a size cap and hands its text to parse with the path as label, so a failed load and a
 * bad line both name the file. error may be null in both.
 */
#include "game/core/TapList.h"

#include <cctype>
#include <charconv>
#include <cmath>

#include "engine/base/Files.h"
#include "engine/base/MessageText.h"

namespace tap::game {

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
        // from_chars stops at the first character it cannot use, so ptr must have reached the end:
        // "1.5s" yields 1.5 and is still refused. It also reads "inf" and "nan", which isfinite
        // turns away.
        if (ec != std::errc() || ptr != line.data() + line.size() || !std::isfinite(t) || t < 0) {
            if (error)
                *error = escaped(label, 200) + ":" + std::to_string(lineNo) + ": " + quoteText(line) +
                         " is not a time in seconds";
            return std::nullopt;
        }
        // Equal times pass: 2.0 after 2.0 is kept, 1.9 after 2.0 is refused.
        if (!list.times.empty() && t < list.times.back()) {
            if (error)
                *error = escaped(label, 200) + ":" + std::to_string(lineNo) + ": " + escaped(line) +
                         " comes before the tap above it";
            return std::nullopt;
        }
        list.times.push_back(t);
        if (end == text.size()) break;
    }
    return list;
}

std::optional<TapList> TapList::read(const std::filesystem::path& file, std::string* error) {
    auto text = readFile(file, kMaxBytes);
    if (!text) {
        if (error) *error = escaped(file.string(), 200) + ": " + text.error();
        return std::nullopt;
    }
    return parse(*text, file.string(), error);
}

}  // namespace tap::game
