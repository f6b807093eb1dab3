#include "engine/base/MessageText.h"

#include <algorithm>

namespace tap {

namespace {

const char* const kHex = "0123456789abcdef";

void putEscaped(std::string& out, unsigned char c) {
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 15];
}

std::string cut(std::string_view text, size_t max, bool quoteMarks) {
    std::string out;
    out.reserve(std::min(text.size(), max) + 16);
    for (size_t i = 0; i < text.size() && i < max; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (quoteMarks && (c == '\\' || c == '\'')) {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            putEscaped(out, c);
        }
    }
    if (text.size() > max) out += "... (" + std::to_string(text.size()) + " bytes)";
    return out;
}

}  // namespace

std::string quoteText(std::string_view text, size_t max) { return "'" + cut(text, max, true) + "'"; }

std::string escaped(std::string_view text, size_t max) { return cut(text, max, false); }

std::string safeLine(std::string_view line, size_t max, bool multiLine) {
    std::string out;
    out.reserve(std::min(line.size(), max) + 24);
    for (size_t i = 0; i < line.size() && i < max; ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        // Bytes from 0x80 up are left alone here: a line of ours may hold UTF-8 letters,
        // and a terminal acts on none of them unless a C0 or DEL byte leads.
        if (c < 0x20 && c != '\t' && !(multiLine && c == '\n')) putEscaped(out, c);
        else if (c == 0x7f) putEscaped(out, c);
        else out += static_cast<char>(c);
    }
    if (line.size() > max) out += "... (" + std::to_string(line.size()) + " bytes in all)";
    return out;
}

}  // namespace tap
