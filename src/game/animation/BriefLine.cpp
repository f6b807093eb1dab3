/*
 * Turns one brief line into a command name and a list of floats, and prepares text for a log.
 * briefArgs cuts the line at its spaces and hands each piece to parseNumber, which checks the
 * grammar by hand before std::from_chars converts it. A bad piece ends the reading with a
 * BriefFormatError whose message quotes the piece through quoteBrief; readBriefLine catches that
 * error and returns its text instead. The functions keep no state between calls.
 */
#include "game/animation/BriefLine.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

namespace tap::game {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

/// The length of the UTF-8 sequence at `s[i]`, or 0 when it is not one.
size_t utf8Length(std::string_view s, size_t i) {
    auto at = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = at(i);
    size_t n;
    unsigned char lo = 0x80, hi = 0xBF;  // the range of the second byte
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) n = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        // A second byte below A0 would be an overlong form: E0 80 80 spells U+0000 in three bytes.
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    // Must come before the reads below: a sequence cut off by the end of the text counts as
    // invalid.
    if (i + n > s.size()) return 0;
    if (at(i + 1) < lo || at(i + 1) > hi) return 0;
    for (size_t k = 2; k < n; ++k)
        if (at(i + k) < 0x80 || at(i + k) > 0xBF) return 0;
    return n;
}

std::string pieceText(size_t index, std::string_view piece) {
    return "number " + std::to_string(index + 1) + " " + quoteBrief(piece);
}

}  // namespace

std::string quoteBrief(std::string_view text, size_t max) {
    static const char* hex = "0123456789ABCDEF";
    std::string out = "\"";
    size_t i = 0;
    while (i < text.size()) {
        // Tested before each character on what is already written, opening quote and escapes
        // included, so a sequence is not split. With max 48, 48 plain letters come out whole; a
        // 49th gives 48 letters and the dots.
        if (out.size() > max) {
            out += "...";
            break;
        }
        unsigned char c = static_cast<unsigned char>(text[i]);
        size_t n = utf8Length(text, i);
        if (n == 1 && c >= 0x20 && c != 0x7F && c != '"' && c != '\\') {
            out += static_cast<char>(c);
        } else if (n > 1) {
            out.append(text.substr(i, n));
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            n = 1;
        } else {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
            // utf8Length gave 0 for a byte that is not UTF-8; without a step of 1 the loop would
            // stay on it.
            n = 1;
        }
        i += n;
    }
    return out + "\"";
}

std::string_view briefName(std::string_view line) {
    size_t space = line.find(' ');
    return space == std::string_view::npos ? line : line.substr(0, space);
}

namespace {

enum class Number { Ok, NotANumber, TooLarge };

Number parseNumber(std::string_view s, float& out) {
    // The grammar first: from_chars alone would also take "inf", "nan" and stop early
    // at anything else.
    size_t p = 0;
    bool negative = false;
    if (p < s.size() && (s[p] == '+' || s[p] == '-')) negative = s[p++] == '-';
    const size_t intStart = p;
    while (p < s.size() && isDigit(s[p])) ++p;
    const size_t intEnd = p;
    size_t fracStart = p, fracEnd = p;
    if (p < s.size() && s[p] == '.') {
        fracStart = ++p;
        while (p < s.size() && isDigit(s[p])) ++p;
        fracEnd = p;
    }
    // One digit on either side of the point is enough: "3." and ".5" pass, "." and a lone sign do
    // not. An empty piece ends here too, so s[0] below exists.
    if (intEnd == intStart && fracEnd == fracStart) return Number::NotANumber;
    int64_t exponent = 0;
    if (p < s.size() && (s[p] == 'e' || s[p] == 'E')) {
        ++p;
        bool expNegative = false;
        if (p < s.size() && (s[p] == '+' || s[p] == '-')) expNegative = s[p++] == '-';
        const size_t expStart = p;
        while (p < s.size() && isDigit(s[p])) {
            // Stops growing at six digits so that a long exponent cannot overflow, while its
            // digits are still consumed. Even then it outweighs the digit count of any line within
            // kBriefLineMax.
            if (exponent < 100000) exponent = exponent * 10 + (s[p] - '0');
            ++p;
        }
        if (p == expStart) return Number::NotANumber;
        if (expNegative) exponent = -exponent;
    }
    if (p != s.size()) return Number::NotANumber;

    // from_chars takes no "+".
    std::string_view digits = s.substr(s[0] == '+' ? 1 : 0);
    const char* first = digits.data();
    const char* last = first + digits.size();
    auto [end, ec] = std::from_chars(first, last, out);
    if (ec == std::errc() && end == last) return Number::Ok;
    if (ec != std::errc::result_out_of_range) return Number::NotANumber;

    // Out of range: too large or too small for a float. The decimal exponent of the
    // first significant digit tells which.
    int64_t magnitude = 0;
    size_t lead = intStart;
    while (lead < intEnd && s[lead] == '0') ++lead;
    if (lead < intEnd) {
        // The power of ten of the first significant digit: for "1234e40" it is 3, and 3 + 40 = 43
        // means too large.
        magnitude = static_cast<int64_t>(intEnd - lead) - 1;
    } else {
        lead = fracStart;
        while (lead < fracEnd && s[lead] == '0') ++lead;
        // "0.001e-50" has two zeros after the point, which gives -3, and -3 - 50 = -53 means too
        // small.
        magnitude = lead == fracEnd ? -1 : -static_cast<int64_t>(lead - fracStart) - 1;
    }
    // Zero can part the two cases because a value out of a float's range lies far from 1 on either
    // side.
    if (magnitude + exponent >= 0) return Number::TooLarge;
    // Too small: as a double it may still be a float's subnormal, else it is zero.
    double d = 0;
    auto [dend, dec] = std::from_chars(first, last, d);
    // "-1e-400" is out of range for a double as well and becomes -0, keeping its sign.
    out = dec == std::errc() && dend == last ? static_cast<float>(d) : (negative ? -0.f : 0.f);
    return Number::Ok;
}

}  // namespace

std::optional<float> readBriefNumber(std::string_view piece) {
    float v = 0;
    if (parseNumber(piece, v) != Number::Ok) return std::nullopt;
    return v;
}

std::vector<float> briefArgs(std::string_view line) {
    if (line.empty()) throw BriefFormatError("the line is empty");
    if (line.size() > kBriefLineMax)
        throw BriefFormatError("the line is " + std::to_string(line.size()) + " bytes long, more than the " +
                               std::to_string(kBriefLineMax) + " a brief line may hold");
    const size_t space = line.find(' ');
    std::string_view rest = space == std::string_view::npos ? line : line.substr(space + 1);
    std::vector<float> out;
    for (size_t index = 0;; ++index) {
        const size_t cut = rest.find(' ');
        const std::string_view piece = rest.substr(0, cut);
        // Caught before parseNumber to give a clearer message. "MoveY 4 " leaves rest empty after
        // the 4, so number 2 is reported with a trailing space.
        if (piece.empty())
            throw BriefFormatError("number " + std::to_string(index + 1) +
                                   (cut == std::string_view::npos ? " is empty (the line ends with a space)"
                                                                  : " is empty (two spaces in a row)"));
        float v = 0;
        switch (parseNumber(piece, v)) {
            case Number::Ok: break;
            case Number::TooLarge:
                throw BriefFormatError(pieceText(index, piece) + " is too large for a 32-bit float");
            case Number::NotANumber:
                throw BriefFormatError(pieceText(index, piece) + " is not a number" +
                                       (space == std::string_view::npos
                                            ? " (the line has no space: a command takes at least one number "
                                              "after its name; write a 0)"
                                            : ""));
        }
        out.push_back(v);
        if (cut == std::string_view::npos) break;
        rest.remove_prefix(cut + 1);
    }
    return out;
}

BriefLine readBriefLine(std::string_view line) {
    BriefLine out;
    // Set outside the try, so a line with bad numbers still yields its name; args then stays
    // empty, as the assignment does not happen.
    out.name = std::string(briefName(line));
    try {
        out.args = briefArgs(line);
    } catch (const BriefFormatError& e) {
        out.error = e.what();
    }
    return out;
}

}  // namespace tap::game
