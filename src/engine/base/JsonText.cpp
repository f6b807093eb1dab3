#include "engine/base/JsonText.h"

#include "engine/base/JsonQuick.h"
#include "engine/base/MessageText.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>

namespace tap {

namespace {

// Line and column of a byte offset, for the depth error.
std::string lineColumn(std::string_view text, size_t at) {
    size_t line = 1, col = 1;
    for (size_t i = 0; i < at && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            col = 1;
        } else {
            ++col;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(col);
}

}  // namespace

bool parseJsonText(std::string_view text, nlohmann::json& out, std::string& error) {
    // The parser itself copes with any depth, but every later walk of the document
    // would pay for it; nothing real nests this deep.
    // Outside strings only quotes and brackets count: the other bytes are told apart by a table.
    static constexpr auto kCounts = [] {
        std::array<bool, 256> t{};
        for (unsigned char c : {'"', '[', '{', ']', '}'}) t[c] = true;
        return t;
    }();
    int depth = 0;
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    for (const char* p = begin; p < end; ++p) {
        if (!kCounts[static_cast<unsigned char>(*p)]) continue;
        const char c = *p;
        if (c == '"') {
            // On to the quote that closes the string; a backslash hides the byte after it.
            for (++p; p < end && *p != '"'; ++p)
                if (*p == '\\' && p + 1 < end) ++p;
            if (p >= end) break;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxJsonDepth) {
                error = lineColumn(text, static_cast<size_t>(p - begin)) + ": nested deeper than " +
                        std::to_string(kMaxJsonDepth) + " levels";
                return false;
            }
        } else {
            --depth;
        }
    }
    // Well-formed files take the quick parse; what it declines goes to nlohmann's
    // parser, which reads the rest and words every error.
    nlohmann::json doc;
    if (parseJsonQuick(text, doc)) {
        out = std::move(doc);
        return true;
    }
    try {
        out = nlohmann::json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::exception& e) {
        std::string what = e.what();
        // "[json.exception.parse_error.101] parse error at line 1, column 2: ..."
        if (auto p = what.find("] "); p != std::string::npos) what = what.substr(p + 2);
        if (what.rfind("parse error at ", 0) == 0) what = what.substr(15);
        // The parser quotes the text it stopped at: a stranger's bytes, cut and escaped.
        error = "not valid JSON: " + escaped(what, 200);
        return false;
    }
    return true;
}

bool readTextFile(const std::filesystem::path& file, std::string& out, std::string& error, size_t maxBytes) {
    auto read = readFile(file, maxBytes);
    if (!read) {
        error = read.error();
        return false;
    }
    out = std::move(*read);
    return true;
}

bool writeTextFileAtomic(const std::filesystem::path& file, std::string_view text, std::string& error) {
    auto written = writeFile(file, text);
    if (!written) error = written.error();
    return written.ok();
}

nlohmann::ordered_json floatJson(float f) {
    // JSON has no number for infinity or NaN.
    if (!std::isfinite(f)) return nullptr;
    // Whole values become integers, so 2.0f is written as 2 and not 2.0.
    if (f == static_cast<float>(static_cast<int64_t>(f)) && std::abs(f) < 1e15f) return static_cast<int64_t>(f);
    char buf[32];
    // to_chars gives the shortest digits for the float, and reading those as a double keeps them:
    // 0.1f becomes 0.1, where a plain widening would print 0.10000000149011612.
    auto r = std::to_chars(buf, buf + sizeof buf, f);
    double d = 0;
    std::from_chars(buf, r.ptr, d);
    return d;
}

namespace {

// Eight plain values still share a line; a ninth, or a string among them, puts one element on a
// line.
bool isFlat(const nlohmann::ordered_json& a) {
    if (!a.is_array() || a.size() > 8) return false;
    for (auto& e : a)
        if (!e.is_number() && !e.is_boolean() && !e.is_null()) return false;
    return true;
}

void put(const nlohmann::ordered_json& v, std::string& out, int indent) {
    auto scalar = [&](const nlohmann::ordered_json& s) {
        // With this handler, bytes that are not valid UTF-8 are replaced; the default one would
        // throw.
        out += s.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    };
    auto newline = [&](int n) {
        out += '\n';
        out.append(static_cast<size_t>(n), ' ');
    };
    if (v.is_object()) {
        if (v.empty()) {
            out += "{}";
            return;
        }
        out += '{';
        bool first = true;
        for (auto& [k, e] : v.items()) {
            if (!first) out += ',';
            first = false;
            newline(indent + 2);
            scalar(nlohmann::ordered_json(k));
            out += ": ";
            put(e, out, indent + 2);
        }
        newline(indent);
        out += '}';
    } else if (v.is_array()) {
        if (v.empty()) {
            out += "[]";
            return;
        }
        if (isFlat(v)) {
            out += '[';
            for (size_t i = 0; i < v.size(); ++i) {
                if (i) out += ", ";
                scalar(v[i]);
            }
            out += ']';
            return;
        }
        out += '[';
        for (size_t i = 0; i < v.size(); ++i) {
            if (i) out += ',';
            newline(indent + 2);
            put(v[i], out, indent + 2);
        }
        newline(indent);
        out += ']';
    } else {
        scalar(v);
    }
}

}  // namespace

std::string jsonText(const nlohmann::ordered_json& doc) {
    std::string out;
    put(doc, out, 0);
    out += '\n';
    return out;
}

}  // namespace tap
