#pragma once
// A name from outside (a file's name, a level's name) as a message or a comment line
// shows it: in double quotes, with quotes, backslashes and control bytes escaped, so
// that a name holding a newline stays on its one line.

#include <cstdio>
#include <string>
#include <string_view>

namespace tap::game {

inline std::string printableName(std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7f) {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02x", c);
            out += b;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

}  // namespace tap::game
