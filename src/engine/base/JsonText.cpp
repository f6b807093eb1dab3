#include "engine/base/JsonText.h"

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
    try {
        out = nlohmann::json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::exception& e) {
        std::string what = e.what();
        // "[json.exception.parse_error.101] parse error at line 1, column 2: ..."
        if (auto p = what.find("] "); p != std::string::npos) what = what.substr(p + 2);
        if (what.rfind("parse error at ", 0) == 0) what = what.substr(15);
        error = "not valid JSON: " + what;
        return false;
    }
    return true;
}

bool readTextFile(const std::filesystem::path& file, std::string& out, std::string& error, size_t maxBytes) {
    std::error_code ec;
    if (std::filesystem::is_directory(file, ec)) {
        error = "is a folder, not a file";
        return false;
    }
    auto tooBig = [&] {
        error = "is larger than " + std::to_string(maxBytes >> 20 ? maxBytes >> 20 : maxBytes) +
                (maxBytes >> 20 ? " MB" : " bytes") + ", the most a file of this kind may hold";
        return false;
    };
    // A regular file tells its size; anything else (a device, a pipe) is read up to the limit.
    const auto size = std::filesystem::file_size(file, ec);
    if (!ec && size > maxBytes) return tooBig();
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "cannot be opened (missing or unreadable)";
        return false;
    }
    out.clear();
    if (!ec) out.reserve(static_cast<size_t>(size));
    char buffer[1 << 16];
    while (in) {
        in.read(buffer, sizeof buffer);
        const auto n = static_cast<size_t>(in.gcount());
        if (out.size() + n > maxBytes) return tooBig();
        out.append(buffer, n);
    }
    return true;
}

bool writeTextFileAtomic(const std::filesystem::path& file, std::string_view text, std::string& error) {
    std::filesystem::path tmp = file;
    tmp += ".tmp";
    {
        std::ofstream outFile(tmp, std::ios::binary | std::ios::trunc);
        if (!outFile) {
            error = "cannot write " + tmp.string();
            return false;
        }
        outFile.write(text.data(), static_cast<std::streamsize>(text.size()));
        outFile.flush();
        if (!outFile) {
            error = "writing " + tmp.string() + " failed";
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(tmp, file, ec);
    if (ec) {
        error = "cannot replace " + file.string() + ": " + ec.message();
        std::filesystem::remove(tmp, ec);
        return false;
    }
    return true;
}

nlohmann::ordered_json floatJson(float f) {
    if (!std::isfinite(f)) return nullptr;
    if (f == static_cast<float>(static_cast<int64_t>(f)) && std::abs(f) < 1e15f) return static_cast<int64_t>(f);
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, f);
    double d = 0;
    std::from_chars(buf, r.ptr, d);
    return d;
}

namespace {

bool isFlat(const nlohmann::ordered_json& a) {
    if (!a.is_array() || a.size() > 8) return false;
    for (auto& e : a)
        if (!e.is_number() && !e.is_boolean() && !e.is_null()) return false;
    return true;
}

void put(const nlohmann::ordered_json& v, std::string& out, int indent) {
    auto scalar = [&](const nlohmann::ordered_json& s) {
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
