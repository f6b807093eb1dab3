/*
 * Reads a JSON text into an nlohmann::json value in one forward pass, without a token list or
 * error messages. value() looks at one character and hands over to the reader for that kind;
 * objects and arrays call it again for what they hold. The readers share the cursor p_: one that
 * succeeds leaves it just past what it read, and the first failure ends the whole parse without
 * going back. A false result means the text is faulty or holds something declined here, such as a
 * Unicode escape, and the output may then be partly filled.
 */
#include "engine/base/JsonQuick.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <string>

namespace tap {

namespace {

using Json = nlohmann::json;

// Bytes a string's plain run stops at: the closing quote, a backslash, a control byte
// (never allowed raw) and the first byte of a multi-byte character (checked apart).
constexpr auto kStringStops = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 0x20; ++c) t[static_cast<size_t>(c)] = true;
    for (int c = 0x80; c < 0x100; ++c) t[static_cast<size_t>(c)] = true;
    t['"'] = t['\\'] = true;
    return t;
}();

// Deeper than any text parseJsonText lets through: only a direct caller meets it.
constexpr int kMaxDepth = 1024;

class QuickParser {
public:
    QuickParser(const char* begin, const char* end) : p_(begin), end_(end) {}

    // The value must use up the text apart from space around it: "1 2" stops at the 2 and fails.
    // An empty text fails in value().
    bool document(Json& out) {
        skipSpace();
        if (!value(out, 0)) return false;
        skipSpace();
        return p_ == end_;
    }

private:
    const char* p_;
    const char* const end_;

    void skipSpace() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }

    bool literal(std::string_view word) {
        if (static_cast<size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word) return false;
        p_ += word.size();
        return true;
    }

    bool value(Json& out, int depth) {
        if (p_ >= end_) return false;
        switch (*p_) {
            // The outermost bracket is depth 1, so 1024 nested ones pass and the 1025th is
            // declined, which bounds the recursion.
            case '{': return object(out, depth + 1);
            case '[': return array(out, depth + 1);
            case '"': {
                std::string s;
                if (!string(s)) return false;
                out = std::move(s);
                return true;
            }
            // The first letter settles the kind, so out is set before literal() checks the word;
            // on a mismatch it keeps that value and the parse fails.
            case 't': out = true; return literal("true");
            case 'f': out = false; return literal("false");
            case 'n': out = nullptr; return literal("null");
            default: return number(out);
        }
    }

    bool object(Json& out, int depth) {
        if (depth > kMaxDepth) return false;
        ++p_;  // the brace
        out = Json::object();
        auto& members = out.get_ref<Json::object_t&>();
        skipSpace();
        if (p_ < end_ && *p_ == '}') {
            ++p_;
            return true;
        }
        std::string key;
        while (true) {
            // Also reached after a comma, so a key must follow one: {"a":1,} is refused.
            if (p_ >= end_ || *p_ != '"' || !string(key)) return false;
            skipSpace();
            if (p_ >= end_ || *p_ != ':') return false;
            ++p_;
            skipSpace();
            // The last of two equal keys is the one kept.
            auto [at, added] = members.try_emplace(std::move(key));
            // For a repeated key, at is the member already there and its value is overwritten:
            // {"a":1,"a":2} ends with 2. Objects and arrays start afresh, so two under one key are
            // not merged.
            if (!value(at->second, depth)) return false;
            key.clear();
            skipSpace();
            if (p_ >= end_) return false;
            if (*p_ == '}') {
                ++p_;
                return true;
            }
            if (*p_ != ',') return false;
            ++p_;
            skipSpace();
        }
    }

    bool array(Json& out, int depth) {
        if (depth > kMaxDepth) return false;
        ++p_;  // the bracket
        out = Json::array();
        auto& items = out.get_ref<Json::array_t&>();
        skipSpace();
        if (p_ < end_ && *p_ == ']') {
            ++p_;
            return true;
        }
        while (true) {
            // The element is made in place as null and then filled, so nothing is moved in
            // afterwards. In [1,] the closing bracket reaches number(), which refuses it.
            items.emplace_back();
            if (!value(items.back(), depth)) return false;
            skipSpace();
            if (p_ >= end_) return false;
            if (*p_ == ']') {
                ++p_;
                return true;
            }
            if (*p_ != ',') return false;
            ++p_;
            skipSpace();
        }
    }

    // A string from its opening quote; `out` gets its text unescaped.
    bool string(std::string& out) {
        ++p_;  // the quote
        out.clear();
        while (true) {
            // Plain bytes are copied a run at a time rather than singly. The cast to unsigned char
            // keeps bytes from 0x80 up from becoming negative indexes where char is signed.
            const char* run = p_;
            while (p_ < end_ && !kStringStops[static_cast<unsigned char>(*p_)]) ++p_;
            out.append(run, static_cast<size_t>(p_ - run));
            if (p_ >= end_) return false;
            const auto c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                ++p_;
                return true;
            }
            if (c == '\\') {
                if (!escape(out)) return false;
            } else if (c >= 0x80) {
                const char* start = p_;
                if (!character()) return false;
                out.append(start, static_cast<size_t>(p_ - start));
            } else {
                return false;  // a raw control byte
            }
        }
    }

    // p_ stands on the backslash, so two bytes must be left; it moves past both only when the
    // escape is known.
    bool escape(std::string& out) {
        if (end_ - p_ < 2) return false;
        const char e = p_[1];
        char c;
        switch (e) {
            case '"': c = '"'; break;
            case '\\': c = '\\'; break;
            case '/': c = '/'; break;
            case 'b': c = '\b'; break;
            case 'f': c = '\f'; break;
            case 'n': c = '\n'; break;
            case 'r': c = '\r'; break;
            case 't': c = '\t'; break;
            default: return false;  // \u and faults: declined
        }
        out += c;
        p_ += 2;
        return true;
    }

    // One well-formed UTF-8 character of two to four bytes: no overlong forms, no
    // surrogates, nothing past U+10FFFF.
    bool character() {
        // The first byte gives the length and may narrow the second's range: E0 80 80 (overlong)
        // and ED A0 80 (the surrogate U+D800) both fail at b1. C0 and C1 could only begin overlong
        // forms, hence the lower bound C2. E2 82 AC, the euro sign, passes and moves p_ by 3.
        const auto b0 = static_cast<unsigned char>(p_[0]);
        int more;
        unsigned char lo = 0x80, hi = 0xBF;  // the second byte's range
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            more = 1;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            more = 2;
            if (b0 == 0xE0) lo = 0xA0;
            if (b0 == 0xED) hi = 0x9F;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            more = 3;
            if (b0 == 0xF0) lo = 0x90;
            if (b0 == 0xF4) hi = 0x8F;
        } else {
            return false;
        }
        // more leaves out the first byte, so more + 1 bytes must remain; otherwise the text ends
        // inside the character.
        if (end_ - p_ <= more) return false;
        const auto b1 = static_cast<unsigned char>(p_[1]);
        if (b1 < lo || b1 > hi) return false;
        for (int i = 2; i <= more; ++i) {
            const auto b = static_cast<unsigned char>(p_[i]);
            if (b < 0x80 || b > 0xBF) return false;
        }
        p_ += more + 1;
        return true;
    }

    static bool digit(char c) { return c >= '0' && c <= '9'; }

    // Scans by JSON's grammar first and converts exactly that stretch, since from_chars alone
    // would also take forms such as 007 or inf. The spelling picks the stored type: 5 is unsigned,
    // -5 signed, 5.0 and 5e0 double.
    bool number(Json& out) {
        const char* start = p_;
        const bool negative = p_ < end_ && *p_ == '-';
        if (negative) ++p_;
        if (p_ >= end_ || !digit(*p_)) return false;
        // A leading 0 stands alone: 01 gives 0 here, and the caller then fails on the 1 left over.
        if (*p_ == '0') {
            ++p_;
        } else {
            while (p_ < end_ && digit(*p_)) ++p_;
        }
        bool whole = true;
        if (p_ < end_ && *p_ == '.') {
            whole = false;
            ++p_;
            if (p_ >= end_ || !digit(*p_)) return false;
            while (p_ < end_ && digit(*p_)) ++p_;
        }
        if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
            whole = false;
            ++p_;
            if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
            if (p_ >= end_ || !digit(*p_)) return false;
            while (p_ < end_ && digit(*p_)) ++p_;
        }
        // A number past 64 bits, or a double out of range, is declined: nlohmann's
        // parser reads the one and refuses the other.
        if (whole && negative) {
            int64_t v = 0;
            const auto r = std::from_chars(start, p_, v);
            if (r.ec != std::errc() || r.ptr != p_) return false;
            out = v;
        } else if (whole) {
            uint64_t v = 0;
            const auto r = std::from_chars(start, p_, v);
            // 18446744073709551615 is the largest that fits; one more sets an error code and the
            // text is declined rather than rounded to a double.
            if (r.ec != std::errc() || r.ptr != p_) return false;
            out = v;
        } else {
            double v = 0;
            const auto r = std::from_chars(start, p_, v);
            if (r.ec != std::errc() || r.ptr != p_) return false;
            out = v;
        }
        return true;
    }
};

}  // namespace

// Strings are copied into out, so text need only live as long as this call.
bool parseJsonQuick(std::string_view text, nlohmann::json& out) {
    return QuickParser(text.data(), text.data() + text.size()).document(out);
}

}  // namespace tap
