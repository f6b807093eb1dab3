/*
 * Turns the text of a level's manifest into a LevelManifest and back, and holds the rules for the
 * paths and ids used in it. readLevelManifest parses the text and gives the document to a local
 * Reader, whose methods check values, write good ones into the manifest and add a problem to one
 * shared list for bad ones. Checking goes on after a bad value, so one read can report several
 * problems. The manifest is handed out only when that list ends empty. toJson writes the same keys
 * that the reader knows.
 */
#include "engine/io/LevelManifest.h"

#include <cmath>

#include "engine/base/JsonText.h"

namespace tap {

using json = nlohmann::json;

bool isSafeLevelPath(std::string_view path) {
    if (path.empty() || path.size() > 255 || path.front() == '/') return false;
    size_t start = 0;
    // The test is <= and not < so that a trailing slash is seen: for "a/" the second pass starts
    // at 2, the size, and finds an empty part, which is refused. For "a/b" the last part ends at
    // 3, start becomes 4 and the loop ends.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        // The bytes are read as unsigned: the bytes of a UTF-8 letter are 0x80 and up, and as a
        // signed char they would be negative and fail the < 0x20 test.
        for (unsigned char c : part)
            if (c < 0x20 || c == 0x7f || c == '\\' || c == ':') return false;
        start = end + 1;
    }
    return true;
}

bool isSafeLevelId(std::string_view id) {
    if (id.empty() || id.size() > 64 || id.front() == '-') return false;
    for (char c : id)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_')) return false;
    return true;
}

// A run of other characters gives a single '-', and none at the start. "First  Light!" becomes
// "first-light-", and the trim at the end makes it "first-light"; the trim also covers a cut at 64
// that falls on a '-'. The result passes isSafeLevelId, but different texts can give the same id.
std::string levelIdFrom(std::string_view text) {
    std::string id;
    for (char c : text) {
        if (id.size() == 64) break;
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        if (ok) id += c;
        else if (!id.empty() && id.back() != '-') id += '-';
    }
    while (!id.empty() && id.back() == '-') id.pop_back();
    return id.empty() ? "level" : id;
}

std::string LevelManifest::shownName() const {
    if (!nameEn.empty()) return nameEn;
    if (!nameZh.empty()) return nameZh;
    return level;
}

// An ordered_json keeps its keys in the order they are assigned, so the order of these lines is
// the order in the written file.
nlohmann::ordered_json LevelManifest::toJson() const {
    nlohmann::ordered_json j;
    j["format"] = format;
    j["level"] = level;
    j["name"] = {{"en", nameEn}, {"zh", nameZh}};
    j["author"] = author;
    j["music"] = {{"title", musicTitle}};
    // The file keys are left out when empty because the reader refuses an empty path, while an
    // absent key is fine there. An empty "en" or "zh" can be written, since the reader accepts an
    // empty text as long as the other name is filled.
    if (!musicFile.empty()) j["music"]["file"] = musicFile;
    j["scene"] = scene;
    j["taps"] = {{"count", tapCount}};
    if (!tapsFile.empty()) j["taps"]["file"] = tapsFile;
    j["check"] = check;
    return j;
}

namespace {

// The state of one read. `file` is a reference, so the label has to outlive the Reader. When
// text() or path() finds a bad value, it leaves `out` as it was.
struct Reader {
    const std::string& file;
    Problems problems;

    void problem(const std::string& at, const std::string& what) { problems.push_back({file, at, what}); }

    // `at` is the JSON pointer of the object `o`, empty for the document itself.
    void unknownKeys(const json& o, const std::string& at, std::initializer_list<const char*> known) {
        for (auto& [key, v] : o.items()) {
            bool ok = false;
            std::string list;
            for (const char* k : known) {
                ok = ok || key == k;
                list += (list.empty() ? "" : ", ") + std::string(k);
            }
            // The key is the stranger's text: it is named only when short and plain.
            bool plain = key.size() <= 40 && isSafeLevelPath(key);
            // isSafeLevelPath serves here as the test for plain text: it refuses an empty key,
            // control characters, '\\' and ':'. A key that fails is shown as "?".
            if (!ok) problem(at + "/" + (plain ? key : "?"), (plain ? "unknown key '" + key + "'" : "unknown key") + " (known: " + list + ")");
        }
    }

    // The limit counts bytes, not characters: 200 bytes hold 66 Chinese characters of three bytes
    // each. An empty text passes, even where the key is required.
    void text(const json& o, const char* key, const std::string& at, std::string& out, bool required) {
        auto it = o.find(key);
        if (it == o.end()) {
            if (required) problem(at, std::string("missing: \"") + key + "\" (a text)");
            return;
        }
        if (!it->is_string()) return problem(at + "/" + key, "expected a text");
        const std::string& s = it->get_ref<const std::string&>();
        if (s.size() > LevelManifest::kMaxText)
            return problem(at + "/" + key, "longer than " + std::to_string(LevelManifest::kMaxText) + " bytes");
        for (unsigned char c : s)
            if (c < 0x20 || c == 0x7f) return problem(at + "/" + key, "holds a control character");
        out = s;
    }

    // "Not required" means that the key may be absent; once present it must hold a good path, so
    // "" is a problem.
    void path(const json& o, const char* key, const std::string& at, std::string& out, bool required) {
        auto it = o.find(key);
        if (it == o.end()) {
            if (required) problem(at, std::string("missing: \"") + key + "\" (a file in the level's folder)");
            return;
        }
        if (!it->is_string() || !isSafeLevelPath(it->get_ref<const std::string&>()))
            return problem(at + "/" + key, "expected a file inside the level's folder (a relative path without \"..\")");
        out = it->get<std::string>();
    }

    // The check report is kept as written, so only its shape is bounded: numbers and
    // short lists of numbers under known keys.
    void check(const json& c, LevelManifest& m) {
        if (!c.is_object()) return problem("/check", "expected an object");
        unknownKeys(c, "/check", {"rates", "winsAt", "widestEarly", "widestLate", "jitter", "runs", "wins"});
        for (auto& [key, v] : c.items()) {
            bool list = key == "rates" || key == "winsAt";
            bool ok = list ? v.is_array() && v.size() <= 64 : v.is_number();
            // `ok` is tested first so that get<double>, which throws on a value that is not a
            // number, is reached for numbers only.
            if (ok && list)
                for (auto& x : v) ok = ok && x.is_number() && std::isfinite(x.get<double>());
            if (ok && !list) ok = std::isfinite(v.get<double>());
            if (!ok) problem("/check/" + key, list ? "expected a list of at most 64 numbers" : "expected a number");
        }
        // readLevelManifest calls this last, so the list holds the problems of the whole manifest,
        // and the report is copied only when there are none. The copy goes through text to get
        // from json to ordered_json. As json sorts its keys, they arrive in alphabetical order.
        if (problems.empty()) m.check = nlohmann::ordered_json::parse(c.dump());
    }
};

}  // namespace

LevelManifestResult readLevelManifest(std::string_view text, const std::string& fileLabel) {
    LevelManifestResult result;
    Reader r{fileLabel, {}};
    // A manifest is a few hundred bytes; anything far larger is not one.
    if (text.size() > 64 * 1024) {
        r.problem("", "larger than 64 KB: not a level manifest");
        result.problems = std::move(r.problems);
        return result;
    }
    json doc;
    std::string error;
    if (!parseJsonText(text, doc, error)) {
        r.problem("", error);
        result.problems = std::move(r.problems);
        return result;
    }
    LevelManifest m;
    if (!doc.is_object()) {
        r.problem("", "expected an object");
    } else {
        r.unknownKeys(doc, "", {"format", "level", "name", "author", "music", "scene", "taps", "check"});
        // A value of 1.0 is refused too, as the library reads it as a float. The number isn't
        // copied into `m`: a manifest that passes has the format that `m` starts with.
        auto f = doc.find("format");
        if (f == doc.end()) r.problem("", "missing: \"format\" (the format's version, 1)");
        else if (!f->is_number_integer() || f->get<int64_t>() != LevelManifest::kFormat)
            r.problem("/format", "this program reads format 1; the level was made for another");
        auto id = doc.find("level");
        if (id == doc.end()) r.problem("", "missing: \"level\" (the level's folder name)");
        else if (!id->is_string() || !isSafeLevelId(id->get_ref<const std::string&>()))
            r.problem("/level", "expected a folder name of 1 to 64 of a-z, 0-9, '-' and '_'");
        else m.level = id->get<std::string>();
        auto n = doc.find("name");
        if (n == doc.end()) r.problem("", "missing: \"name\" ({\"en\": ..., \"zh\": ...})");
        else if (!n->is_object()) r.problem("/name", "expected {\"en\": ..., \"zh\": ...}");
        else {
            r.unknownKeys(*n, "/name", {"en", "zh"});
            r.text(*n, "en", "/name", m.nameEn, false);
            r.text(*n, "zh", "/name", m.nameZh, false);
            // A name is still empty here when it was absent, empty or refused by text(), so a
            // single bad name gives two problems.
            if (m.nameEn.empty() && m.nameZh.empty()) r.problem("/name", "the level has no name in either language");
        }
        r.text(doc, "author", "", m.author, true);
        auto mu = doc.find("music");
        if (mu == doc.end()) r.problem("", "missing: \"music\" ({\"title\": ...})");
        else if (!mu->is_object()) r.problem("/music", "expected {\"title\": ..., \"file\": ...}");
        else {
            r.unknownKeys(*mu, "/music", {"title", "file"});
            r.text(*mu, "title", "/music", m.musicTitle, true);
            r.path(*mu, "file", "/music", m.musicFile, false);
        }
        r.path(doc, "scene", "", m.scene, true);
        auto t = doc.find("taps");
        if (t == doc.end()) r.problem("", "missing: \"taps\" ({\"file\": ..., \"count\": ...})");
        else if (!t->is_object()) r.problem("/taps", "expected {\"file\": ..., \"count\": ...}");
        else {
            r.unknownKeys(*t, "/taps", {"file", "count"});
            r.path(*t, "file", "/taps", m.tapsFile, false);
            // The range is tested on 64 bits before the value is read as an int. Narrowed first,
            // 4294967297 would turn into 1 and pass.
            auto c = t->find("count");
            if (c == t->end() || !c->is_number_integer() || c->get<int64_t>() < 0 || c->get<int64_t>() > 1000000)
                r.problem("/taps/count", "expected the number of taps (0 to 1000000)");
            else m.tapCount = c->get<int>();
        }
        if (auto c = doc.find("check"); c != doc.end()) r.check(*c, m);
    }
    // The list is moved first and tested in its new place, because r.problems can't be relied on
    // after the move.
    result.problems = std::move(r.problems);
    if (result.problems.empty()) result.manifest = std::move(m);
    return result;
}

}  // namespace tap
