// The quick JSON parse against nlohmann's: the same document, value for value and kind
// for kind, on what it takes; on what it declines, parseJsonText gives what nlohmann's
// parser gives, the value or the error.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "engine/base/JsonQuick.h"
#include "engine/base/JsonText.h"

namespace {

using Json = nlohmann::json;

// Equal as documents and in every value's kind (5 unsigned is not 5 signed, -0.0 is not 0.0).
::testing::AssertionResult same(const Json& a, const Json& b, const std::string& at = "$") {
    if (a.type() != b.type())
        return ::testing::AssertionFailure() << at << ": kinds differ (" << a.type_name() << ", " << b.type_name()
                                             << ") " << a.dump() << " vs " << b.dump();
    if (a.is_object()) {
        if (a.size() != b.size()) return ::testing::AssertionFailure() << at << ": member counts differ";
        for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
            if (ia.key() != ib.key()) return ::testing::AssertionFailure() << at << ": keys differ";
            if (auto r = same(*ia, *ib, at + "." + ia.key()); !r) return r;
        }
        return ::testing::AssertionSuccess();
    }
    if (a.is_array()) {
        if (a.size() != b.size()) return ::testing::AssertionFailure() << at << ": lengths differ";
        for (size_t i = 0; i < a.size(); ++i)
            if (auto r = same(a[i], b[i], at + "[" + std::to_string(i) + "]"); !r) return r;
        return ::testing::AssertionSuccess();
    }
    if (a.is_number_float()) {
        const double x = a.get<double>(), y = b.get<double>();
        if (x != y || std::signbit(x) != std::signbit(y))
            return ::testing::AssertionFailure() << at << ": " << a.dump() << " vs " << b.dump();
        return ::testing::AssertionSuccess();
    }
    if (a != b) return ::testing::AssertionFailure() << at << ": " << a.dump() << " vs " << b.dump();
    return ::testing::AssertionSuccess();
}

TEST(JsonQuick, TakesWellFormedTextAsNlohmannReadsIt) {
    const char* cases[] = {
        R"({"id": "o1", "position": [0.5, -0, 3], "on": true, "off": false, "none": null})",
        R"([0, -0, -0.0, 1e5, 1E-3, 2.5e+2, -7, 18446744073709551615, -9223372036854775808])",
        R"([0.1, 0.2, 0.30000000000000004, 3.4028234663852886e38, 5e-324, 123456789012345678901.5])",
        R"({"b": 1, "a": 2, "b": {"x": [1]}})",  // the last "b" is kept
        R"({"text": "tab\there \"q\" \\ \/ \b\f\n\r end"})",
        "{\"utf8\": \"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5 \xED\x9F\xBF \xEF\xBF\xBF\"}",
        " \t\r\n{ \"a\" : [ ] , \"b\" : { } }\n ",
        "\"just a string\"",
        "42",
        "[[[[[[[[[[]]]]]]]]]]",
        R"({"":""})",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        Json quick, slow = Json::parse(text);
        ASSERT_TRUE(tap::parseJsonQuick(text, quick));
        EXPECT_TRUE(same(quick, slow));
    }
}

TEST(JsonQuick, DeclinesWhatItDoesNotTakeAndParseJsonTextStillAgrees) {
    // Good text it leaves to nlohmann: escapes of code points, a byte-order mark, numbers past 64 bits.
    const char* good[] = {
        R"({"u": "\u00e9\ud83c\udfb5"})",
        "\xEF\xBB\xBF{\"a\": 1}",
        "[18446744073709551616, -9223372036854775809, 1e-400]",
    };
    for (const char* text : good) {
        SCOPED_TRACE(text);
        Json quick, out;
        std::string error;
        EXPECT_FALSE(tap::parseJsonQuick(text, quick));
        ASSERT_TRUE(tap::parseJsonText(text, out, error)) << error;
        EXPECT_TRUE(same(out, Json::parse(text)));
    }
    // Faults: every one declined, and the error is nlohmann's, as it was.
    const char* bad[] = {
        "",  "   ", "{", "[1,]", "{\"a\":1,}", "[01]", "[1.]", "[.5]", "[1e]", "[-]", "[+1]", "tru", "nul",
        "{\"a\" 1}", "{a: 1}", "[1 2]", "[1] [2]", "\"open", "\"ctl\x01\"", "\"bad \\x escape\"",
        "\"\xC0\xAF\"", "\"\xED\xA0\x80\"", "\"\xF4\x90\x80\x80\"", "\"\xE2\x82\"", "\"\x80\"", "[1e400]",
        "[\"\\ud800\"]", "{\"a\":1}x", "[nan]", "[Infinity]", "// note\n{}",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        Json quick, out;
        std::string error;
        EXPECT_FALSE(tap::parseJsonQuick(text, quick));
        EXPECT_FALSE(tap::parseJsonText(text, out, error));
        EXPECT_EQ(error.rfind("not valid JSON: ", 0), 0u) << error;
        EXPECT_FALSE(Json::accept(text));
    }
}

TEST(JsonQuick, SameDocumentAsNlohmannOnEveryBundledFile) {
    // Every JSON file the game ships (levels, menus, demos, plans, styles), read both ways.
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator("content")) {
        if (entry.path().extension() != ".json") continue;
        SCOPED_TRACE(entry.path().string());
        std::string text, error;
        ASSERT_TRUE(tap::readTextFile(entry.path(), text, error)) << error;
        Json quick;
        ASSERT_TRUE(tap::parseJsonQuick(text, quick));
        EXPECT_TRUE(same(quick, Json::parse(text)));
        ++files;
    }
    EXPECT_GT(files, 20);
}

}  // namespace
