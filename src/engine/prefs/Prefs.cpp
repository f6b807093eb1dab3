/*
 * Keeps int and float values by key in memory and mirrors them to one JSON file. Construction
 * reads the file into the map, the getters look only at that map, and the setters and deletes
 * change it and mark it dirty through changed(). The file is rewritten whole by save(), so changes
 * reach the disk when that is called. A file that cannot be read in full is renamed aside and the
 * map starts empty.
 */
#include "engine/prefs/Prefs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/base/Files.h"
#include "engine/base/JsonText.h"
#include "engine/base/MessageText.h"
#include "engine/log/Log.h"

namespace tap {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {
// A prefs file larger than this is not read (and kept aside as unreadable): the keys
// of every level's best results and tap records come to far less.
constexpr size_t kMaxFileBytes = file_caps::kPrefs;

// Whether the JSON writer accepts `s` as text (valid UTF-8); other keys are stored in hex.
bool writableAsText(const std::string& s) {
    // With its default settings dump() throws on invalid UTF-8, while building the json value does
    // not, so the text has to be dumped to find out.
    try {
        (void)json(s).dump();
        return true;
    } catch (const json::exception&) {
        return false;
    }
}

std::string toHex(std::string_view s) {
    static const char* d = "0123456789abcdef";
    std::string out;
    // The bytes must be unsigned: a negative char would index before the digit table. Byte 0xC3
    // gives "c3".
    for (unsigned char c : s) {
        out += d[c >> 4];
        out += d[c & 15];
    }
    return out;
}

bool fromHex(std::string_view h, std::string& out) {
    if (h.size() % 2) return false;
    auto v = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    out.clear();
    for (size_t i = 0; i < h.size(); i += 2) {
        int a = v(h[i]), b = v(h[i + 1]);
        // On failure `out` may hold the bytes decoded so far, so callers must not use it after
        // false.
        if (a < 0 || b < 0) return false;
        out += static_cast<char>(a * 16 + b);
    }
    return true;
}
}  // namespace

Prefs::Prefs(fs::path file) : file_(std::move(file)) { load(); }

fs::path Prefs::defaultFolder() {
    // The first variable that is set and not empty decides; an empty one counts as unset.
    if (const char* d = std::getenv("TAPLINE_DATA_DIR"); d && *d) return d;
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return fs::path(x) / "tapline";
    if (const char* h = std::getenv("HOME"); h && *h) return fs::path(h) / ".local" / "share" / "tapline";
    return fs::current_path() / ".tapline";
}

void Prefs::load() {
    std::error_code ec;
    // No file, as on a first run, means empty prefs without a warning.
    if (!fs::exists(file_, ec)) return;
    std::string text, problem;
    // Entries are collected here and moved to values_ only once all have passed, so a bad entry
    // late in the file cannot leave half the values loaded.
    std::map<std::string, std::variant<int32_t, float>, std::less<>> read;
    try {
        auto bytes = readFile(file_, kMaxFileBytes);
        if (!bytes) throw std::runtime_error("the file " + bytes.error());
        json doc;
        // The depth cap of every JSON reader: 16 MB of "[" must not become a deep tree.
        if (!parseJsonText(*bytes, doc, problem)) throw std::runtime_error(problem);
        if (!doc.is_object() || !doc.contains("entries") || !doc["entries"].is_array())
            throw std::runtime_error("no \"entries\" array");
        for (const json& e : doc["entries"]) {
            std::string key;
            if (e.contains("key") && e["key"].is_string()) key = e["key"].get<std::string>();
            else if (e.contains("keyHex") && e["keyHex"].is_string()) {
                if (!fromHex(e["keyHex"].get<std::string>(), key)) throw std::runtime_error("bad keyHex");
            } else throw std::runtime_error("an entry without a key");
            // An entry with both values counts as an int. If a key comes twice, the later entry
            // wins.
            if (e.contains("int") && e["int"].is_number_integer()) {
                // 18446744073709551615 is an unsigned number: read as int64 it would be -1.
                const json& n = e["int"];
                const bool fits = n.is_number_unsigned() ? n.get<uint64_t>() <= uint64_t(INT32_MAX)
                                                         : n.get<int64_t>() >= INT32_MIN && n.get<int64_t>() <= INT32_MAX;
                if (!fits) throw std::runtime_error("int out of range for key " + escaped(key));
                read[key] = static_cast<int32_t>(n.get<int64_t>());
            } else if (e.contains("float") && e["float"].is_number()) {
                const double f = e["float"].get<double>();
                // Checked before the cast, since a double beyond float's range has no defined
                // conversion: 1e39 is refused, as FLT_MAX is about 3.4e38. One such value rejects
                // the whole file.
                if (!(std::abs(f) <= FLT_MAX)) throw std::runtime_error("float out of range for key " + escaped(key));
                read[key] = static_cast<float>(f);
            } else throw std::runtime_error("an entry without an int or float value");
        }
    } catch (const std::exception& ex) {
        // `problem` doubles as the failure flag below, so whatever is thrown above must carry a
        // message that is not empty.
        problem = ex.what();
    }
    if (problem.empty()) {
        values_ = std::move(read);
        return;
    }
    // Keep the unreadable file aside; start empty.
    fs::path aside = file_;
    aside += ".unreadable";
    // Looks for a free name (.unreadable, then .unreadable-1, .unreadable-2), because rename would
    // replace a file kept earlier.
    for (int i = 1; fs::exists(aside, ec); ++i) {
        aside = file_;
        aside += ".unreadable-" + std::to_string(i);
    }
    fs::rename(file_, aside, ec);
    log().warning("prefs file " + quoteText(file_.string(), 200) + " could not be read (" + problem + "); kept as " +
                  quoteText(aside.string(), 200) +
                  ", starting with empty prefs");
}

// Gives 0 for a missing key and also for one holding a float: nothing is converted. hasKey() tells
// a stored 0 from an absent key.
int32_t Prefs::getInt(std::string_view key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return 0;
    if (auto* v = std::get_if<int32_t>(&it->second)) return *v;
    return 0;
}

float Prefs::getFloat(std::string_view key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return 0;
    if (auto* v = std::get_if<float>(&it->second)) return *v;
    return 0;
}

void Prefs::setInt(std::string_view key, int32_t value) { set(key, value); }

void Prefs::setFloat(std::string_view key, float value) { set(key, value); }

void Prefs::set(std::string_view key, std::variant<int32_t, float> value) {
    auto it = values_.find(key);
    if (it == values_.end()) {
        values_.emplace(std::string(key), value);
    } else {
        // Writing what is stored already changes nothing: nothing to save.
        const float* f = std::get_if<float>(&value);
        // Null when the stored value is an int; the index comparison comes first so that memcmp
        // never sees it. Comparing bits makes 0.0 and -0.0 different values and lets a NaN match
        // itself, which == would not.
        const float* was = std::get_if<float>(&it->second);
        const bool same = it->second.index() == value.index() &&
                          (f ? std::memcmp(f, was, sizeof(float)) == 0 : it->second == value);
        if (same) return;
        it->second = value;
    }
    changed();
}

// Called only after the map really changed. load() bypasses it, so reading the file does not count
// as a change; save() clears dirty_ but leaves changes_ alone.
void Prefs::changed() {
    dirty_ = true;
    ++changes_;
}

bool Prefs::hasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

void Prefs::deleteKey(std::string_view key) {
    auto it = values_.find(key);
    if (it == values_.end()) return;
    values_.erase(it);
    changed();
}

void Prefs::deleteAll() {
    if (values_.empty()) return;
    values_.clear();
    changed();
}

bool Prefs::save() {
    // Without a path the prefs live in memory only, and saving counts as done.
    if (file_.empty()) {
        dirty_ = false;
        return true;
    }
    json entries = json::array();
    for (auto& [k, v] : values_) {
        json e = json::object();
        // One key that is not UTF-8 would make the dump of the whole document throw, so such keys
        // go out as hex, which load() turns back into the same bytes.
        if (writableAsText(k)) e["key"] = k;
        else e["keyHex"] = toHex(k);
        if (auto* i = std::get_if<int32_t>(&v)) e["int"] = *i;
        else e["float"] = std::get<float>(v);
        entries.push_back(std::move(e));
    }
    json doc = {{"format", "tapline-prefs"}, {"version", 1}, {"entries", std::move(entries)}};
    std::string text = doc.dump(1) + "\n";
    std::error_code ec;
    // An error here is not checked: if the folder is missing, the write below fails and reports
    // it.
    if (file_.has_parent_path()) fs::create_directories(file_.parent_path(), ec);
    // Counts attempts, failed ones included.
    ++saves_;
    if (auto written = writeFile(file_, text); !written) {
        // A folder that stays unwritable fails every save after: it is said once, and
        // again only after a save has worked.
        if (!saveFailing_)
            log().error("prefs could not be saved to " + quoteText(file_.string(), 200) + ": " + written.error() +
                        " (said once until a save works)");
        saveFailing_ = true;
        // dirty_ stays set, so the changes still count as unsaved and a later save can write them.
        return false;
    }
    if (saveFailing_) log().info("prefs saved to " + quoteText(file_.string(), 200) + " again");
    saveFailing_ = false;
    dirty_ = false;
    return true;
}

}  // namespace tap
