// Reading scene files: parse, check every value against the reflection table, and
// build the objects and components. Problems are collected, never thrown; a scene
// with any problem is dropped before a single component joins it.
//
// A scene file may place other scene files as instances: each is read by a reader of
// its own into the same scene, with ids of its own (named from outside through the
// instance's id: "base/camera"), and the placing file's overrides are applied after.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "engine/assets/AssetKinds.h"
#include "engine/base/JsonText.h"
#include "engine/base/MessageText.h"
#include "engine/io/Project.h"
#include "engine/io/SceneFile.h"
#include "engine/io/SceneIds.h"
#include "engine/io/SceneInstances.h"
#include "engine/io/ValueJson.h"
#include "engine/io/ValueRead.h"
#include "engine/render/RenderSettings.h"
#include "engine/world/World.h"

namespace tap {

namespace {

using json = nlohmann::json;

/// Where a value sits, kept as a chain so that the JSON pointer text is made only
/// for values that have a problem. A root holds a pointer prefix as its key.
struct Where {
    // The level above, held by address and not copied, so a Where made by at() is good only while
    // the one it came from stays alive and in place. Null marks a root.
    const Where* parent = nullptr;
    // Borrowed text too: it views a key of the parsed document or a literal, so the document has
    // to outlive the chain.
    std::string_view key;
    size_t index = 0;
    bool isIndex = false;

    Where at(std::string_view k) const { return Where{this, k, 0, false}; }
    Where at(size_t i) const { return Where{this, {}, i, true}; }
    // Climbs to the root by recursion and adds one "/step" per level on the way back: "objects",
    // then 0, then "position" gives "/objects/0/position". The two characters that mean something
    // in a JSON pointer are escaped, so the key "a/b" becomes "a~1b" and cannot be taken for two
    // levels. The root's own key is returned unescaped, as it is already a pointer.
    std::string pointer() const {
        if (!parent) return std::string(key);
        std::string tail = parent->pointer();
        tail += '/';
        if (isIndex) return tail + std::to_string(index);
        for (char c : key) {
            if (c == '~') tail += "~0";
            else if (c == '/') tail += "~1";
            else tail += c;
        }
        return tail;
    }
};

// Its key is empty because the pointer to a whole document is the empty string.
const Where kRoot{};

// The result starts with a space, so callers append it straight to a message; it is empty when
// closestName has no candidate to offer.
std::string suggestion(std::string_view name, const std::vector<std::string_view>& candidates) {
    std::string best = closestName(name, candidates);
    return best.empty() ? std::string() : " (did you mean " + quoteText(best) + "?)";
}

// Only the hint for a misspelled key reads this list. Which keys are accepted is decided by
// objectKey(), so a new key has to be added there and to ObjectKey as well as here.
constexpr std::string_view kObjectKeys[] = {"id", "name", "tag", "active", "layer", "parent", "position",
                                            "rotation", "scale", "components", "instance", "overrides"};
// Also for hints only: what an override may change is decided in applyOverrides and
// applyObjectKey.
constexpr std::string_view kOverrideKeys[] = {"object", "name", "tag", "active", "layer",
                                              "position", "rotation", "scale", "components"};
// readDoc checks the file's top-level keys against this list, but reads each one by a line of its
// own. A key added here alone is accepted and then ignored.
constexpr std::string_view kTopKeys[] = {"objects", "templates", "assets", "settings"};

/// The keys of an object entry, told apart once: a scene of many objects meets each
/// of them in every object.
enum class ObjectKey { Id, Name, Tag, Active, Layer, Parent, Position, Rotation, Scale, Components, Instance, Overrides, Other };

/// `k` is `word` (whose length the caller has checked), compared as a fixed-size block.
template <size_t N>
bool is(std::string_view k, const char (&word)[N]) {
    // N counts the literal's closing zero, so N - 1 characters are compared. A shorter `k` would
    // be read past its end, which is why the length has to be checked first.
    return std::memcmp(k.data(), word, N - 1) == 0;
}

// The length leaves few words to compare: "rotation" has 8 letters and meets three at most, while
// a key of 7 letters meets none and is Other at once. A new word must go under the case of its
// exact length, or is() compares the wrong number of characters.
ObjectKey objectKey(std::string_view k) {
    switch (k.size()) {
        case 2: if (is(k, "id")) return ObjectKey::Id; break;
        case 3: if (is(k, "tag")) return ObjectKey::Tag; break;
        case 4: if (is(k, "name")) return ObjectKey::Name; break;
        case 5:
            if (is(k, "layer")) return ObjectKey::Layer;
            if (is(k, "scale")) return ObjectKey::Scale;
            break;
        case 6:
            if (is(k, "active")) return ObjectKey::Active;
            if (is(k, "parent")) return ObjectKey::Parent;
            break;
        case 8:
            if (is(k, "position")) return ObjectKey::Position;
            if (is(k, "rotation")) return ObjectKey::Rotation;
            if (is(k, "instance")) return ObjectKey::Instance;
            break;
        case 9: if (is(k, "overrides")) return ObjectKey::Overrides; break;
        case 10: if (is(k, "components")) return ObjectKey::Components; break;
        default: break;
    }
    return ObjectKey::Other;
}

/// The members of a JSON object, walked without the proxies of items().
const nlohmann::json::object_t& members(const nlohmann::json& object) {
    // get_ptr gives null for a value that is not an object, and it is dereferenced unchecked, so
    // callers test is_object() first.
    return *object.get_ptr<const nlohmann::json::object_t*>();
}

/// Instances inside instances: deeper than this is refused (no scene of ours comes near).
constexpr size_t kMaxInstanceDepth = 16;

// Used for asset, object and component ids alike. scopeOf() cuts every reference at each '/', so
// an id that held one could not be reached by name.
const char* kSlashInId = "an id cannot hold '/': it separates an instance's id from the ids inside it";

}  // namespace

namespace detail {

/// The checks and messages of values, shared by scene files and files with a schema
/// of their own. References need a scene: a reader of scene files resolves them.
struct ValueReading {
    std::string fileLabel;
    Problems problems;

    explicit ValueReading(std::string label) : fileLabel(std::move(label)) {}
    virtual ~ValueReading() = default;

    // The pointer is turned into text here, so nothing behind `w` has to outlive the call.
    void problem(const Where& w, std::string message) {
        problems.push_back({fileLabel, w.pointer(), std::move(message)});
    }
    void expected(const Where& w, std::string_view what, const json& v) {
        problem(w, "expected " + std::string(what) + ", found " + jsonKindName(v));
    }

    bool readFloat(const json& v, const Where& w, float& out) {
        if (!v.is_number()) {
            expected(w, "a number", v);
            return false;
        }
        // Checked as a double before it is narrowed, since converting a value beyond float's range
        // is undefined behaviour. 1e39 is refused, while 0.1 is just rounded to the nearest float.
        // `out` is left alone on failure.
        double d = v.get<double>();
        if (!std::isfinite(d) || std::abs(d) > FLT_MAX) {
            problem(w, "number out of range for a float");
            return false;
        }
        out = static_cast<float>(d);
        return true;
    }

    // Accepts `min` to `n` elements. For a shorter array the rest of `out` keeps what the caller
    // put there, so a caller that allows fewer than `n` has to fill in defaults first.
    bool readFloats(const json& v, const Where& w, float* out, size_t n, size_t min, std::string_view what) {
        if (!v.is_array() || v.size() < min || v.size() > n) {
            expected(w, what, v);
            return false;
        }
        bool ok = true;
        // readFloat stands before `&& ok` so that it runs for every element even after a failure:
        // ["a", 1, "b"] gives two problems, at /0 and /2.
        for (size_t i = 0; i < v.size(); ++i) ok = readFloat(v[i], w.at(i), out[i]) && ok;
        return ok;
    }

    // This and the next two are the answers for files without a scene. They are reached for
    // strings only, because readValue deals with null itself.
    virtual void readObjectRef(const std::string& id, void* dst, const Where& w) {
        (void)id, (void)dst;
        problem(w, "expected null: there are no objects to refer to here");
    }
    virtual void readComponentRef(const TypeDesc& t, const std::string& id, void* dst, const Where& w) {
        (void)t, (void)id, (void)dst;
        problem(w, "expected null: there are no components to refer to here");
    }
    virtual std::shared_ptr<Asset> assetById(const std::string& id, const Where& w) {
        (void)id;
        problem(w, "expected null: there are no assets to refer to here");
        return nullptr;
    }

    static std::string assetTypeName(const Asset& a) {
        const AssetKind* k = AssetKinds::instance().find(a);
        return k ? k->typeName : std::string("asset of an unregistered kind");
    }

    // `dst` must point at a live value of exactly the type `t` describes: each case casts it
    // without a check. Nothing is returned; a caller learns of a failure by comparing the number
    // of problems before and after. A failed number, string or vector leaves `dst` as it was, but
    // an array or a record may be left partly filled.
    void readValue(const TypeDesc& t, const json& v, void* dst, const Where& w) {
        switch (t.kind) {
            case Kind::Bool:
                if (v.is_boolean()) *static_cast<bool*>(dst) = v.get<bool>();
                else expected(w, "true or false", v);
                break;
            case Kind::Int: {
                // The JSON library keeps 12.0 and 1e3 as floating-point numbers, so both are
                // refused although their value is whole.
                if (!v.is_number_integer()) {
                    if (v.is_number_float()) problem(w, "expected an integer, found a number with a fraction or exponent");
                    else expected(w, "an integer", v);
                    break;
                }
                // A number without a minus sign is stored as unsigned and has to be compared as
                // such: 18446744073709551615 taken as a signed 64-bit integer would be -1 and seem
                // to fit.
                bool fits = v.is_number_unsigned() ? v.get<uint64_t>() <= uint64_t(INT32_MAX)
                                                   : v.get<int64_t>() >= INT32_MIN && v.get<int64_t>() <= INT32_MAX;
                if (!fits) problem(w, "integer out of range (a 32-bit integer was expected)");
                else *static_cast<int32_t*>(dst) = static_cast<int32_t>(v.get<int64_t>());
                break;
            }
            case Kind::Float: readFloat(v, w, *static_cast<float*>(dst)); break;
            case Kind::String:
                if (v.is_string()) *static_cast<std::string*>(dst) = v.get_ref<const std::string&>();
                else expected(w, "a string", v);
                break;
            case Kind::Vec2: {
                float f[2];
                if (readFloats(v, w, f, 2, 2, "an array of 2 numbers")) *static_cast<Vec2*>(dst) = {f[0], f[1]};
                break;
            }
            case Kind::Vec3: {
                float f[3];
                if (readFloats(v, w, f, 3, 3, "an array of 3 numbers")) *static_cast<Vec3*>(dst) = {f[0], f[1], f[2]};
                break;
            }
            case Kind::Rgba: {
                // Alpha starts at 1 and stays so when the file gives three numbers: [1, 0, 0]
                // becomes {1, 0, 0, 1}.
                float f[4] = {0, 0, 0, 1};
                if (readFloats(v, w, f, 4, 3, "an array of 3 or 4 numbers (r, g, b, a)"))
                    *static_cast<Rgba*>(dst) = {f[0], f[1], f[2], f[3]};
                break;
            }
            case Kind::Enum: readEnum(t, v, dst, w); break;
            case Kind::ObjectRef:
                if (v.is_null()) *static_cast<SceneObject*>(dst) = {};
                else if (!v.is_string()) expected(w, "an object id (a string) or null", v);
                else readObjectRef(v.get_ref<const std::string&>(), dst, w);
                break;
            case Kind::ComponentRef:
                if (v.is_null()) *static_cast<Handle*>(dst) = {};  // every Ref<T> is one Handle
                else if (!v.is_string()) expected(w, "a component or object id (a string) or null", v);
                else readComponentRef(t, v.get_ref<const std::string&>(), dst, w);
                break;
            case Kind::AssetRef: {
                if (v.is_null()) {
                    t.setAsset(dst, nullptr);
                    break;
                }
                if (!v.is_string()) {
                    expected(w, "an asset id (a string) or null", v);
                    break;
                }
                std::shared_ptr<Asset> a = assetById(v.get_ref<const std::string&>(), w);
                // A null asset needs no message here because assetById has reported it. A refusal
                // by setAsset means that the asset exists but is of another kind than the field
                // takes.
                if (a && !t.setAsset(dst, a))
                    problem(w, "asset " + quoteText(v.get<std::string>()) + " is a " + assetTypeName(*a) + ", expected a " + t.name);
                break;
            }
            case Kind::Array: {
                if (!v.is_array()) {
                    expected(w, "an array", v);
                    break;
                }
                // The array takes the file's length before its elements are read in place, so the
                // file's list replaces the default one and is not merged into it.
                t.arrayResize(dst, v.size());
                for (size_t i = 0; i < v.size(); ++i) readValue(*t.element, v[i], t.arrayAt(dst, i), w.at(i));
                break;
            }
            case Kind::Record: {
                if (!v.is_object()) {
                    expected(w, "an object with the fields of " + displayName(t), v);
                    break;
                }
                // Only keys present in the file are visited; a field the file leaves out keeps the
                // value already in `dst`.
                for (auto& [key, value] : members(v)) {
                    const FieldDesc* f = t.field(key);
                    Where fw = w.at(key);
                    if (!f || f->meta.isHidden) {
                        std::vector<std::string_view> names;
                        for (auto& fd : t.fields)
                            if (!fd.meta.isHidden) names.push_back(fd.name);
                        problem(fw, f ? "field " + quoteText(key) + " of " + displayName(t) + " is hidden and keeps its default"
                                      : "unknown field " + quoteText(key) + " of " + displayName(t) + suggestion(key, names));
                        continue;
                    }
                    const auto& v = value;  // clang 14 cannot capture a structured binding
                    // The field is filled inside the callback, which is handed the place to write
                    // to. Whether the reading worked is told by the problem count, so that a value
                    // of the wrong type gets one message and not a second one about the range of
                    // whatever was there before.
                    f->write(dst, [&](void* fv) {
                        const size_t before = problems.size();
                        readValue(*f->type, v, fv, fw);
                        checkRange(*f, fv, problems.size() == before, fw);
                    });
                }
                break;
            }
        }
    }

    /// A number outside its field's registered range is refused, as the editor would:
    /// the range is what the component is made to handle (a particle rate, a size).
    /// Vectors are checked axis by axis. `read` tells whether the value was read.
    void checkRange(const FieldDesc& f, const void* value, bool read, const Where& w) {
        // Runs after the value has been stored, so it reports and does not undo. The problem it
        // adds is what keeps the scene from being built.
        if (!read || !f.meta.hasRange) return;
        double v[3] = {0, 0, 0};
        int n = 0;
        switch (f.type->kind) {
            case Kind::Float: v[n++] = *static_cast<const float*>(value); break;
            case Kind::Int: v[n++] = *static_cast<const int32_t*>(value); break;
            case Kind::Vec2: {
                const Vec2& x = *static_cast<const Vec2*>(value);
                v[n++] = x.x, v[n++] = x.y;
                break;
            }
            case Kind::Vec3: {
                const Vec3& x = *static_cast<const Vec3*>(value);
                v[n++] = x.x, v[n++] = x.y, v[n++] = x.z;
                break;
            }
            default: return;
        }
        // The test below is written as "not inside", so a value that compares false with
        // everything would count as outside too. It stops at the first bad axis: with a range of 0
        // to 10, [1, 20, 30] gives one problem, at /1, saying that 20 is out of range.
        const double lo = f.meta.rangeMin, hi = f.meta.rangeMax;
        for (int i = 0; i < n; ++i)
            if (!(v[i] >= lo && v[i] <= hi)) {
                // Stream formatting gives "0.5" where std::to_string would give "0.500000".
                auto number = [](double d) {
                    std::ostringstream o;
                    o << d;
                    return o.str();
                };
                problem(n > 1 ? w.at(static_cast<size_t>(i)) : w, number(v[i]) + " is out of range for " + f.name +
                                                                      " (" + number(lo) + " to " + number(hi) + ")");
                return;
            }
    }

    // Takes a value by its name or by its number; a number counts only when the type has a name
    // for it. A wrong name gets a hint if a close one exists, otherwise the whole list of names.
    void readEnum(const TypeDesc& t, const json& v, void* dst, const Where& w) {
        auto names = [&] {
            std::string s;
            for (auto& [n, val] : t.enumValues) s += (s.empty() ? "" : ", ") + n;
            return s;
        };
        if (v.is_string()) {
            const std::string& name = v.get_ref<const std::string&>();
            int value;
            if (t.enumValue(name, value)) {
                t.setEnum(dst, value);
                return;
            }
            std::vector<std::string_view> cands;
            for (auto& [n, val] : t.enumValues) cands.push_back(n);
            std::string hint = suggestion(name, cands);
            problem(w, quoteText(name) + " is not a value of " + displayName(t) + (hint.empty() ? " (one of: " + names() + ")" : hint));
            return;
        }
        if (v.is_number_integer()) {
            int64_t n = v.get<int64_t>();
            // An unsigned number above the signed range would turn negative when read as int64_t,
            // and could then match a negative enum value. It is held at INT64_MAX, which the next
            // test refuses.
            if (v.is_number_unsigned() && v.get<uint64_t>() > uint64_t(INT64_MAX)) n = INT64_MAX;
            // The 32-bit bounds are tested before the cast to int: 4294967297 cut to 32 bits would
            // be 1 and might name a value.
            if (n >= INT32_MIN && n <= INT32_MAX && !t.enumName(static_cast<int>(n)).empty()) {
                t.setEnum(dst, static_cast<int>(n));
                return;
            }
            problem(w, "value " + std::to_string(n) + " is out of range for " + displayName(t) + " (one of: " + names() + ")");
            return;
        }
        expected(w, "a name of " + displayName(t), v);
    }
};

}  // namespace detail

/// What one read of a scene shares with the readers of its instances.
struct SceneReadShared {
    World& world;
    std::filesystem::path folder;  // the project folder: asset and instance files resolve inside it
    /// Instance files by their full path, parsed once however often they are placed.
    std::unordered_map<std::string, std::shared_ptr<const json>> docs;
    // Objects listed so far in all files of this read together, which is what the limit is held
    // against.
    size_t objects = 0;
    // Set when the limit is passed, so that it is reported once, however many readers run into it.
    bool tooMany = false;
    // placeInstance adds to its list as files are placed; record() fills the maps at the end, and
    // the whole is then moved into the scene.
    SceneInstances instances;
    /// The instances' files, once each, in the order they were first placed.
    SceneFiles files;
    std::unordered_set<std::string> filesSeen;
};

struct SceneReader : detail::ValueReading {
    SceneReadShared& shared;
    SceneReadOptions options;
    // Set by read() for the scene's own file and by placeInstance for the others, which all build
    // into the same Scene.
    Scene* scene = nullptr;
    // Stays null in the reader of an instance, which only borrows the scene.
    std::unique_ptr<Scene> ownScene;  // the scene's own file; instances read into it
    /// Full paths of the files from the scene's own down to this one.
    std::vector<std::string> chain;
    /// The instance this reader reads (its index in shared.instances.list), -1 for the scene's own file.
    int instance = -1;
    SceneObject root;  // the instance's object, parent of the file's root objects
    std::string placedBy;  // "level.json: /objects/0" (instances only)

    // Wheres point into these and into entries, so they live as long as the reader and
    // entries are reserved before filling and never grow after.
    const Where objectsW = kRoot.at("objects"), templatesW = kRoot.at("templates"), assetsW = kRoot.at("assets"),
                settingsW = kRoot.at("settings");

    SceneReader(SceneReadShared& s, SceneReadOptions o)
        : ValueReading(o.fileLabel), shared(s), options(std::move(o)) {}

    struct ObjEntry {
        // Points into the parsed document, like the other json pointers here. An instance's
        // document is kept alive by shared.docs, the scene's own by the caller of read().
        const json* j = nullptr;
        Where where;
        SceneObject object;
        bool isTemplate = false;
        std::string id;
        const json* parent = nullptr;
        const json* componentList = nullptr;  // its "components", if any
        // A member and not a local because the Where of each component in the list points at it as
        // its parent.
        Where componentsWhere{};
        Vec3 euler{};
        bool hasEuler = false;
        bool isInstance = false;
        // Kept after its file has been read: ids such as "base/camera", the overrides, record()
        // and takeComponents() all go through it. It stays null when the file could not be opened
        // or parsed.
        std::unique_ptr<SceneReader> inner;  // the reader of the file it places (when it could be read)
    };
    struct CompEntry {
        size_t object;
        const json* j;
        const ComponentType* type = nullptr;
        // Holds a reserved handle from listComponents on. It must end either in takeComponents()
        // or in releaseComponents(), or the handle is not given back.
        std::unique_ptr<Component> component;
        Where where;
    };
    struct AssetEntry {
        const json* j = nullptr;
        Where where;
        std::string id;
        const AssetKind* kind = nullptr;
        std::shared_ptr<Asset> asset;
        // Waiting until something asks for the asset, Reading while its kind reads it, Done
        // afterwards whether or not it worked.
        enum State { Waiting, Reading, Done } state = Waiting;
    };
    std::vector<ObjEntry> objects;
    std::vector<CompEntry> components;
    std::vector<AssetEntry> assets;
    // Objects and components of one file share a set of names, since a reference may mean either;
    // listComponents enforces this. Assets have names of their own, so an asset and an object may
    // both be called "floor".
    std::unordered_map<std::string, size_t> objectIds, componentIds, assetIds;
    std::vector<std::vector<size_t>> componentsOf;  // per object, indexes into components

    // ------------------------------------------------------------ ids and instances

    static std::string idSuggestion(const std::string& prefix, std::string_view id,
                                    const std::unordered_map<std::string, size_t>& ids) {
        if (ids.size() > 5000) return {};  // a suggestion is not worth a slow report
        std::vector<std::string_view> names;
        for (auto& [k, v] : ids) names.push_back(k);
        // The map has no fixed order, so the names are sorted to give the same hint for the same
        // file on every read.
        std::sort(names.begin(), names.end());
        std::string best = closestName(id, names);
        return best.empty() ? std::string() : " (did you mean " + quoteText(prefix + best) + "?)";
    }

    /// Follows the instance part of an id ("base/ui/panel"): the reader of the file the
    /// last id names is returned, `id` is left holding that id ("panel") and `prefix`
    /// the part before it. Null with `why` set (or empty when the instance's own
    /// problem was reported) when a step is not an instance.
    SceneReader* scopeOf(std::string_view& id, std::string& prefix, std::string& why) {
        SceneReader* r = this;
        // Each round takes one step inwards. "base/ui/panel" first looks up "base" here and leaves
        // "ui/panel" with the prefix "base/", then looks up "ui" in that reader and leaves "panel"
        // with the prefix "base/ui/". An id without a slash returns this reader at once.
        for (size_t slash; (slash = id.find('/')) != std::string_view::npos;) {
            std::string head(id.substr(0, slash));
            auto it = r->objectIds.find(head);
            if (it == r->objectIds.end()) {
                // Only instances are offered as a hint, because nothing else can stand before a
                // slash.
                std::unordered_map<std::string, size_t> instances;
                for (auto& [k, i] : r->objectIds)
                    if (r->objects[i].isInstance) instances.emplace(k, i);
                why = "no instance with id " + quoteText(prefix + head) + idSuggestion(prefix, head, instances);
                return nullptr;
            }
            ObjEntry& e = r->objects[it->second];
            // An instance without a reader failed to load and has its own problem, so `why` stays
            // empty and callers add no other. A plain object before a slash is the mistake of the
            // reference itself.
            if (!e.inner) {
                why = e.isInstance ? std::string() : quoteText(prefix + head) + " is not an instance";
                return nullptr;
            }
            r = e.inner.get();
            prefix += head + "/";
            id.remove_prefix(slash + 1);
        }
        return r;
    }

    /// The entry of an object named in this file's scope, or null after reporting why
    /// (to `report`, the reader of the file that names it: this one unless given).
    ObjEntry* findObject(const std::string& fullId, const Where& w, SceneReader** owner = nullptr,
                         ValueReading* report = nullptr) {
        // The choice matters for overrides: the problems of an inner reader were collected and
        // cleared once its file had been read, so one added to it later would be lost.
        if (!report) report = this;
        std::string_view id = fullId;
        std::string prefix, why;
        SceneReader* r = scopeOf(id, prefix, why);
        if (!r) {
            if (!why.empty()) report->problem(w, why);
            return nullptr;
        }
        // The last id is looked up in the reader the path led to, whose names are separate from
        // this file's.
        auto it = r->objectIds.find(std::string(id));
        if (it == r->objectIds.end()) {
            if (r->componentIds.count(std::string(id)))
                report->problem(w, quoteText(fullId) + " is a component, expected an object");
            else
                report->problem(w, "no object with id " + quoteText(fullId) + idSuggestion(prefix, id, r->objectIds));
            return nullptr;
        }
        if (owner) *owner = r;
        return &r->objects[it->second];
    }

    void readObjectRef(const std::string& id, void* dst, const Where& w) override {
        // All objects of a file are made before any reference is read, so a field can name an
        // object that stands further down. After a failure the field keeps its default.
        if (ObjEntry* e = findObject(id, w)) *static_cast<SceneObject*>(dst) = e->object;
    }

    // Looks for a component with that id first. Failing that, an object's id stands for the first
    // of its components, in file order, whose type is or derives from the one wanted: a field for
    // a MainLine that names "line" passes over the object's other components.
    void readComponentRef(const TypeDesc& t, const std::string& fullId, void* dst, const Where& w) override {
        Handle& h = *static_cast<Handle*>(dst);
        const ComponentType& target = t.target();
        std::string_view id = fullId;
        std::string prefix, why;
        SceneReader* r = scopeOf(id, prefix, why);
        if (!r) {
            if (!why.empty()) problem(w, why);
            return;
        }
        const std::string leaf(id);
        if (auto it = r->componentIds.find(leaf); it != r->componentIds.end()) {
            CompEntry& c = r->components[it->second];
            if (!c.component) return;  // its own problem was reported
            if (!c.type->derivesFrom(target)) {
                problem(w, "component " + quoteText(fullId) + " is a " + c.type->name() + ", expected a " + target.name());
                return;
            }
            // The handle was reserved in listComponents, so it can be stored although the
            // component has not joined the scene and may not have its fields yet.
            h = c.component->handle();
            return;
        }
        auto it = r->objectIds.find(leaf);
        if (it == r->objectIds.end()) {
            problem(w, "no object or component with id " + quoteText(fullId) + idSuggestion(prefix, id, r->objectIds));
            return;
        }
        for (size_t ci : r->componentsOf[it->second]) {
            CompEntry& c = r->components[ci];
            if (c.component && c.type->derivesFrom(target)) {
                h = c.component->handle();
                return;
            }
        }
        problem(w, "object " + quoteText(fullId) + " has no " + target.name() + " component");
    }

    // ------------------------------------------------------------ assets

    std::shared_ptr<Asset> assetById(const std::string& fullId, const Where& w) override {
        std::string_view id = fullId;
        std::string prefix, why;
        SceneReader* r = scopeOf(id, prefix, why);
        if (!r) {
            if (!why.empty()) problem(w, why);
            return nullptr;
        }
        auto it = r->assetIds.find(std::string(id));
        if (it == r->assetIds.end()) {
            problem(w, "no asset with id " + quoteText(fullId) + idSuggestion(prefix, id, r->assetIds));
            return nullptr;
        }
        AssetEntry& e = r->assets[it->second];
        // Reached when an asset is asked for while it is itself being read: "a" names "b", and "b"
        // names "a" again. Without this state the two would call each other until the stack ran
        // out.
        if (e.state == AssetEntry::Reading) {
            problem(w, "asset " + quoteText(fullId) + " refers to itself through other assets");
            return nullptr;
        }
        // Read on first use, whatever the order in the file, and by the reader that lists it, so
        // that the ids in its entry are looked up in its own file.
        if (e.state == AssetEntry::Waiting) r->readAsset(e);
        // Null when reading failed; the message was given then, so callers stay silent.
        return e.asset;
    }

    // What an asset kind sees while it reads one entry. It lives for one call of readAsset and
    // holds references to the reader and the entry, which stay put because `assets` has its full
    // length by then.
    struct ReadContext : AssetReadContext {
        SceneReader& r;
        AssetEntry& e;
        ReadContext(SceneReader& r_, AssetEntry& e_) : r(r_), e(e_) {}
        const json& entry() const override { return *e.j; }
        const std::string& id() const override { return e.id; }
        std::optional<std::filesystem::path> file(std::string_view key) override {
            Where w = e.where.at(key);
            auto it = e.j->find(key);
            if (it == e.j->end() || !it->is_string()) {
                if (it == e.j->end()) r.problem(w, "missing: the asset's file (a path relative to the project folder)");
                else r.expected(w, "a file path (a string)", *it);
                return std::nullopt;
            }
            const std::string& rel = it->get_ref<const std::string&>();
            auto p = resolveInside(r.shared.folder, rel);
            if (!p) {
                r.problem(w, "the path " + quoteText(rel) + " leaves the project folder");
                return std::nullopt;
            }
            // The form with an error code does not throw, so a file the system cannot look at is
            // reported like a missing one.
            std::error_code ec;
            if (!std::filesystem::is_regular_file(*p, ec)) {
                r.problem(w, "missing asset file " + quoteText(rel));
                return std::nullopt;
            }
            return p;
        }
        std::shared_ptr<Asset> asset(std::string_view key, std::string_view typeName) override {
            Where w = e.where.at(key);
            auto it = e.j->find(key);
            // A key that is absent or null is no problem here: the asset is optional, and null
            // goes back without a message.
            if (it == e.j->end() || it->is_null()) return nullptr;
            if (!it->is_string()) {
                r.expected(w, "an asset id (a string) or null", *it);
                return nullptr;
            }
            auto a = r.assetById(it->get<std::string>(), w);
            // An empty type name accepts an asset of whatever kind.
            if (a && !typeName.empty()) {
                const AssetKind* k = AssetKinds::instance().find(typeName);
                const AssetKind* actual = AssetKinds::instance().find(*a);
                // A type name that is not registered has no kind to match and fails here as well.
                if (!k || !actual || (actual != k && !isA(*a, *k))) {
                    r.problem(w, "asset " + quoteText(it->get<std::string>()) + " is a " + assetTypeName(*a) + ", expected a " +
                                     std::string(typeName));
                    return nullptr;
                }
            }
            return a;
        }
        // Compares the exact C++ type of the object; an asset of a derived class does not pass.
        static bool isA(const Asset& a, const AssetKind& k) { return std::type_index(typeid(a)) == k.type; }
        bool heard() const override { return !r.shared.world.headless(); }
        bool seen() const override { return !r.shared.world.headless(); }
        bool checksAll() const override { return r.options.checkAll; }
        // Both are needed: the cache files what it keeps under the kind's type name.
        bool keeps() const override { return r.options.cache && e.kind; }
        std::shared_ptr<const void> kept(const std::filesystem::path& file) const override {
            return r.options.cache && e.kind ? r.options.cache->kept(e.kind->typeName, file) : nullptr;
        }
        void keep(const std::filesystem::path& file, std::shared_ptr<const void> decoded) override {
            if (r.options.cache && e.kind) r.options.cache->keep(e.kind->typeName, file, std::move(decoded));
        }
        void problem(std::string_view key, std::string message) override {
            // `key` may reach deeper into the entry: "colors/_EmissionColor".
            std::string at = e.where.pointer();
            // The key is added as it stands, without escaping, so its slashes lead further down:
            // for the third asset the example gives "/assets/2/colors/_EmissionColor".
            if (!key.empty()) {
                at += '/';
                at.append(key.data(), key.size());
            }
            r.problems.push_back({r.fileLabel, std::move(at), std::move(message)});
        }
    };

    void readAsset(AssetEntry& e) {
        // Marked before the kind is called, since its read() may come back to assetById for other
        // assets and, through them, for this one.
        e.state = AssetEntry::Reading;
        if (e.kind) {
            ReadContext ctx(*this, e);
            size_t before = problems.size();
            std::shared_ptr<Asset> a;
            // An exception derived from std::exception becomes a problem of this entry, and the
            // rest of the scene is still checked. The entry ends as Done with no asset, so it is
            // not tried again.
            try {
                a = e.kind->read(ctx);
            } catch (const std::exception& ex) {
                problem(e.where, std::string("could not be read: ") + ex.what());
            }
            // Makes sure that a missing asset always comes with a message: assetById hands out the
            // null without a word and relies on this. The count is from before the call, so a kind
            // that explained itself is not spoken over.
            if (!a && problems.size() == before) problem(e.where, "could not be read");
            if (a) a->id = e.id;
            e.asset = std::move(a);
        }
        e.state = AssetEntry::Done;
    }

    void listAssets(const json& list, const Where& w) {
        if (!list.is_array()) {
            expected(w, "an array of assets", list);
            return;
        }
        // Reserved in full so that entries do not move; pointers and references to them are held
        // while others are read.
        assets.reserve(list.size());
        for (size_t i = 0; i < list.size(); ++i) {
            const json& a = list[i];
            AssetEntry e;
            e.j = &a;
            e.where = w.at(i);
            if (!a.is_object()) {
                expected(e.where, "an asset (an object with \"id\" and \"type\")", a);
                e.state = AssetEntry::Done;
                assets.push_back(std::move(e));
                continue;
            }
            auto id = a.find("id");
            if (id == a.end() || !id->is_string() || id->get_ref<const std::string&>().empty())
                problem(e.where.at("id"), "every asset needs an id (a non-empty string)");
            else if (id->get_ref<const std::string&>().find('/') != std::string::npos)
                problem(e.where.at("id"), kSlashInId);
            else
                e.id = id->get<std::string>();
            auto type = a.find("type");
            if (type == a.end() || !type->is_string()) {
                problem(e.where.at("type"), "every asset needs a type (a string)");
            } else {
                const std::string& tn = type->get_ref<const std::string&>();
                e.kind = AssetKinds::instance().find(tn);
                if (!e.kind) {
                    std::string best = AssetKinds::instance().closest(tn);
                    problem(e.where.at("type"), "unknown asset type " + quoteText(tn) +
                                                    (best.empty() ? std::string() : " (did you mean " + quoteText(best) + "?)"));
                }
            }
            // With an unknown type there is nothing to read. The entry still keeps its id below,
            // so references to it find an asset that failed and do not add "no asset with id" for
            // each use.
            if (!e.kind) e.state = AssetEntry::Done;
            // The first asset with an id keeps it; a second is listed and reported, but cannot be
            // referred to.
            if (!e.id.empty() && !assetIds.emplace(e.id, assets.size()).second)
                problem(e.where.at("id"), "duplicate asset id " + quoteText(e.id));
            assets.push_back(std::move(e));
        }
    }

    // ------------------------------------------------------------ objects

    void listObjects(const json& list, const Where& w, bool templates) {
        if (!list.is_array()) {
            expected(w, "an array of objects", list);
            return;
        }
        for (size_t i = 0; i < list.size(); ++i) {
            const json& o = list[i];
            ObjEntry e;
            e.j = &o;
            e.where = w.at(i);
            e.isTemplate = templates;
            if (!o.is_object()) {
                expected(e.where, "an object", o);
                // Such an entry is left out, so a position in `objects` may differ from the one in
                // the file's array. `where` keeps the file's number for messages.
                continue;
            }
            // Counted before the object is made, so the limit also bounds the work done. With a
            // limit of 3, a scene whose first object places a file of 5 counts 1 for itself, then
            // 2 and 3 inside, and is refused at the third object of that file.
            if (++shared.objects > options.maxObjects) {
                if (!shared.tooMany)
                    problem(e.where, "the scene with its instances holds more than " + std::to_string(options.maxObjects) +
                                         " objects");
                shared.tooMany = true;
                return;
            }
            // The keys read here, found in one walk of the entry.
            const json *nameValue = nullptr, *idValue = nullptr, *parentValue = nullptr, *instanceValue = nullptr,
                       *overridesValue = nullptr;
            for (auto& [key, value] : members(o)) {
                switch (objectKey(key)) {
                    case ObjectKey::Name: nameValue = &value; break;
                    case ObjectKey::Id: idValue = &value; break;
                    case ObjectKey::Parent: parentValue = &value; break;
                    case ObjectKey::Instance: instanceValue = &value; break;
                    case ObjectKey::Overrides: overridesValue = &value; break;
                    case ObjectKey::Components: e.componentList = &value; break;
                    default: break;
                }
            }
            std::string name;
            if (const json* n = nameValue) {
                if (n->is_string()) name = n->get<std::string>();
                else expected(e.where.at("name"), "a string", *n);
            }
            if (const json* id = idValue) {
                if (!id->is_string() || id->get_ref<const std::string&>().empty()) {
                    expected(e.where.at("id"), "an id (a non-empty string)", *id);
                } else if (id->get_ref<const std::string&>().find('/') != std::string::npos) {
                    problem(e.where.at("id"), kSlashInId);
                } else {
                    e.id = id->get<std::string>();
                    // The index of the entry that is pushed at the end of this round. Nothing in
                    // between may add to `objects`, or ids would lead to the wrong entry.
                    if (!objectIds.emplace(e.id, objects.size()).second)
                        problem(e.where.at("id"), "duplicate id " + quoteText(e.id));
                }
            }
            // A name that is missing or empty falls back to the id, then to "Object".
            if (name.empty()) name = e.id.empty() ? "Object" : e.id;
            e.object = templates ? scene->createTemplate(std::move(name)) : scene->create(std::move(name));
            // A null parent counts as no parent at all.
            if (parentValue && !parentValue->is_null()) e.parent = parentValue;
            if (instanceValue) {
                // Set even if the placing fails, so that scopeOf can tell an instance that did not
                // load from an object that is none.
                e.isInstance = true;
                if (templates) problem(e.where.at("instance"), "instances are placed among the objects, not the templates");
                else placeInstance(e, *instanceValue);
            } else if (overridesValue) {
                problem(e.where.at("overrides"), "overrides belong to an object that places an instance (\"instance\")");
            }
            objects.push_back(std::move(e));
        }
    }

    // Shortens a path for messages: with the working folder /work, /work/levels/base.json is shown
    // as levels/base.json, while a file outside it keeps its full path. It works on the text of
    // the paths alone and does not look at the disk.
    std::string labelOf(const std::filesystem::path& full) const {
        std::error_code ec;
        auto cwd = std::filesystem::current_path(ec);
        if (!ec) {
            auto rel = full.lexically_proximate(cwd);
            if (!rel.empty() && *rel.begin() != "..") return rel.generic_string();
        }
        return full.generic_string();
    }

    /// Reads the scene file an object places, into the scene, under that object.
    void placeInstance(ObjEntry& e, const json& value) {
        Where w = e.where.at("instance");
        if (!value.is_string() || value.get_ref<const std::string&>().empty()) {
            expected(w, "a scene file (a path relative to the project folder)", value);
            return;
        }
        const std::string& rel = value.get_ref<const std::string&>();
        auto full = resolveInside(shared.folder, rel);
        if (!full) {
            problem(w, "the path " + quoteText(rel) + " leaves the project folder");
            return;
        }
        std::string key = full->string();
        // Compared with the files above this one only. Placing one file several times side by side
        // is allowed; a file that is being read and turns up again further in would never end.
        if (std::find(chain.begin(), chain.end(), key) != chain.end()) {
            std::string loop;
            for (auto& f : chain) loop += std::filesystem::path(f).filename().string() + " -> ";
            problem(w, quoteText(rel) + " places itself (" + loop + full->filename().string() + ")");
            return;
        }
        // The chain includes the scene's own file when that is known, so the sixteenth file may
        // still be read but cannot place another.
        if (chain.size() >= kMaxInstanceDepth) {
            problem(w, "instances nest deeper than " + std::to_string(kMaxInstanceDepth) + " files");
            return;
        }
        if (shared.filesSeen.insert(key).second) shared.files.push_back(*full);
        std::string label = labelOf(*full);
        // This reference outlives the additions that nested instances make to the map, because
        // unordered_map does not move its elements when it grows. After a failure it stays null,
        // so the next object that places the file tries again and gets a problem of its own.
        std::shared_ptr<const json>& doc = shared.docs[key];
        if (!doc) {
            std::string error;
            std::error_code ec;
            if (!std::filesystem::is_regular_file(*full, ec)) {
                problem(w, "missing scene file " + quoteText(rel));
                return;
            }
            if (options.cache) {
                doc = options.cache->document(*full, error);
            } else {
                std::string text;
                json parsed;
                if (readTextFile(*full, text, error) && parseJsonText(text, parsed, error))
                    doc = std::make_shared<const json>(std::move(parsed));
            }
            if (!doc) {
                // Filed under the broken file's label with an empty pointer, as that is the file
                // to mend; the message adds who placed it.
                problems.push_back({label, "", error + " (the instance placed by " + fileLabel + ": " + w.pointer() + ")"});
                return;
            }
        }
        // Kept as an index because files placed inside this one lengthen the list and may move it.
        // The entry is added before the inner file is read, so an instance always stands before
        // those nested in it.
        int index = static_cast<int>(shared.instances.list.size());
        shared.instances.list.push_back({e.object, rel, instance, {}});
        // The object limit, the cache and checkAll carry over to the inner file; the label is
        // replaced so that its problems name it.
        SceneReadOptions o = options;
        o.fileLabel = label;
        auto inner = std::make_unique<SceneReader>(shared, std::move(o));
        inner->scene = scene;
        inner->chain = chain;
        inner->chain.push_back(key);
        inner->instance = index;
        inner->root = e.object;
        inner->placedBy = fileLabel + ": " + e.where.pointer();
        // Reads the inner file completely, with the files it places and their overrides, before
        // the outer reader goes on to its next object.
        inner->readDoc(*doc);
        // Noted before the loop moves the problems out of the inner reader.
        bool clean = inner->problems.empty();
        // Adds who placed the file to the problems of that file. One that came from deeper carries
        // the label of the deeper file and already got its note there: if a.json places b.json and
        // b.json places c.json, a problem in c.json says where b.json placed it.
        for (auto& p : inner->problems) {
            if (p.file == label && p.message.find(" (in the instance placed by ") == std::string::npos)
                p.message += " (in the instance placed by " + inner->placedBy + ")";
            problems.push_back(std::move(p));
        }
        inner->problems.clear();
        // Kept for writing the scene back; a read that failed has no use for it.
        if (clean && !shared.tooMany) shared.instances.list[static_cast<size_t>(index)].state = inner->state();
        e.inner = std::move(inner);
    }

    /// Sets one key of an object entry (or of an override) on the object; false when it
    /// is none of name, tag, active, layer, position, rotation, scale. `linked`: the
    /// object already hangs in the hierarchy, so what depends on it is refreshed.
    bool applyObjectKey(ObjEntry& e, ObjectKey key, const json& value, const Where& w, bool linked) {
        // Returns true for a known key even if its value is bad: the value has had its message,
        // and false would make the caller add "unknown key" to it.
        ObjectNode& n = e.object.node();
        if (key == ObjectKey::Name) {
            if (value.is_string()) n.name = value.get<std::string>();
            else expected(w, "a string", value);
        } else if (key == ObjectKey::Tag) {
            if (value.is_string()) n.tag = value.get<std::string>();
            else expected(w, "a string", value);
        } else if (key == ObjectKey::Active) {
            if (!value.is_boolean()) {
                expected(w, "true or false", value);
                return true;
            }
            // Sets the object's own switch. Unless `linked`, what follows from the parents is left
            // to readDoc, which works it out once the hierarchy stands.
            n.activeSelf = value.get<bool>();
            if (linked) n.refreshActive();
        } else if (key == ObjectKey::Layer) {
            if (value.is_number_integer() && value.get<int64_t>() >= 0 && value.get<int64_t>() < 32)
                n.layer = value.get<int>();
            else expected(w, "a layer number from 0 to 31", value);
        } else if (key == ObjectKey::Position || key == ObjectKey::Scale) {
            float f[3];
            if (!readFloats(value, w, f, 3, 3, "an array of 3 numbers")) return true;
            (key == ObjectKey::Position ? n.localPosition : n.localScale) = {f[0], f[1], f[2]};
            if (linked) n.transformMoved();
        } else if (key == ObjectKey::Rotation) {
            float f[3];
            if (!readFloats(value, w, f, 3, 3, "an array of 3 numbers (Euler angles in degrees)")) return true;
            n.localRotation = Quat::fromEuler({f[0], f[1], f[2]}).normalized();
            // The angles are kept beside the quaternion for record(). An override comes through
            // here as well and replaces the angles of the inner file.
            e.euler = Vec3{f[0], f[1], f[2]};
            e.hasEuler = true;
            if (linked) n.transformMoved();
        } else {
            return false;
        }
        return true;
    }

    // Sets the object's own values before it has a parent, hence `false` for `linked`: position
    // and activity are worked out later in one go.
    void readObject(ObjEntry& e) {
        for (auto& [key, value] : members(*e.j)) {
            const ObjectKey k = objectKey(key);
            // The name was given when the object was made.
            if (k == ObjectKey::Id || k == ObjectKey::Name || k == ObjectKey::Parent || k == ObjectKey::Components ||
                k == ObjectKey::Instance || k == ObjectKey::Overrides)
                continue;
            Where w = e.where.at(key);
            if (!applyObjectKey(e, k, value, w, false)) {
                std::vector<std::string_view> names(std::begin(kObjectKeys), std::end(kObjectKeys));
                problem(w, "unknown key " + quoteText(key) + " of an object" + suggestion(key, names));
            }
        }
    }

    void linkParents() {
        // Cycles are found on this file's objects: a parent inside an instance stands
        // for the object that places that instance.
        std::vector<int> parentOf(objects.size(), -1);
        // Two views of the same link: the index above serves the search for cycles within this
        // file, the object here is the real parent, which may lie deep inside an instance.
        std::vector<SceneObject> parentObject(objects.size());
        for (size_t i = 0; i < objects.size(); ++i) {
            ObjEntry& e = objects[i];
            if (!e.parent) continue;
            Where w = e.where.at("parent");
            if (!e.parent->is_string()) {
                expected(w, "the id of the parent object (a string) or null", *e.parent);
                continue;
            }
            const std::string& id = e.parent->get_ref<const std::string&>();
            ObjEntry* p = findObject(id, w);
            if (!p) continue;
            if (p->isTemplate != e.isTemplate) {
                problem(w, e.isTemplate ? "a template's parent must be a template: " + quoteText(id) + " is a live object"
                                        : "a live object's parent must be a live object: " + quoteText(id) + " is a template");
                continue;
            }
            // For the parent "base/arm" the head is "base", this file's object that places the
            // instance. If "base" itself asked for that parent, it would come out as its own
            // ancestor, which it would be. For an id without a slash the head is the whole id.
            std::string head = id.substr(0, id.find('/'));
            // at() finds the head for certain: findObject has just succeeded, and its first step
            // looked the same name up in this map.
            parentOf[i] = static_cast<int>(objectIds.at(head));
            parentObject[i] = p->object;
        }
        // Parent cycles: follow each chain; a chain longer than the object count loops.
        std::vector<char> state(objects.size(), 0);  // 0 unknown, 1 on the current walk, 2 fine
        bool cycles = false;
        // Follows the parents from each object not yet seen. With 0 under 1, 1 under 2 and 2 under
        // 1, the walk from 0 goes 0, 1, 2 and meets 1 again, still marked as on this walk, so the
        // cycle is reported at object 1. Running into an object marked 2 ends the walk without a
        // finding.
        for (size_t i = 0; i < objects.size(); ++i) {
            std::vector<size_t> walk;
            size_t cur = i;
            while (state[cur] == 0) {
                state[cur] = 1;
                walk.push_back(cur);
                // A root ends the walk while its mark is still 1, which is why the test below also
                // asks for a parent.
                if (parentOf[cur] < 0) break;
                cur = static_cast<size_t>(parentOf[cur]);
            }
            if (state[cur] == 1 && parentOf[cur] >= 0) {
                // `cur` is on this walk and its parent chain comes back to it.
                problem(objects[cur].where.at("parent"), "parent cycle: " + quoteText(objects[cur].id) + " is its own ancestor");
                cycles = true;
            }
            // Objects of a cycle are marked as done too, so later walks do not report the same
            // ring again.
            for (size_t k : walk) state[k] = 2;
        }
        // No links are made at all: the problem already keeps the scene from being built, and a
        // ring would have no top object for readDoc to refresh from.
        if (cycles) return;
        // Linked by hand: setParent would refresh the whole subtree each time, the
        // square of a deep chain. readDoc refreshes each top object once after.
        for (size_t i = 0; i < objects.size(); ++i) {
            // The file's own choice comes first. Without one, an object of an instance hangs under
            // the object that placed the file; a template does not, and objects of the scene's own
            // file stay at the top.
            SceneObject parent = parentObject[i] ? parentObject[i] : (root && !objects[i].isTemplate ? root : SceneObject{});
            if (!parent) continue;
            ObjectNode& n = objects[i].object.node();
            if (SceneObject old = n.parent) std::erase(old.node().children, objects[i].object);
            n.parent = parent;
            // Added in the order of the file, which becomes the order of the children.
            parent.node().children.push_back(objects[i].object);
        }
    }

    void listComponents() {
        // Every object gets a list, if only an empty one, since readComponentRef and
        // applyOverrides index this without a check.
        componentsOf.resize(objects.size());
        for (size_t oi = 0; oi < objects.size(); ++oi) {
            ObjEntry& e = objects[oi];
            const json* list = e.componentList;
            if (!list) continue;
            e.componentsWhere = e.where.at("components");
            const Where& lw = e.componentsWhere;
            if (!list->is_array()) {
                expected(lw, "an array of components", *list);
                continue;
            }
            for (size_t i = 0; i < list->size(); ++i) {
                const json& c = (*list)[i];
                CompEntry ce{oi, &c, nullptr, nullptr, lw.at(i)};
                ce.type = componentType(c, ce.where);
                // An entry of unknown type is dropped after its message and takes no index, so its
                // id is not known to references either.
                if (!ce.type) continue;
                ce.component = ce.type->create();
                // Every component of the file has its handle before the first field is read, which
                // is what lets components refer to each other in either direction. From here on
                // the handle has to be given back if the scene is not built.
                scene->reserveHandle(*ce.component);
                if (auto id = c.find("id"); id != c.end()) {
                    if (!id->is_string() || id->get_ref<const std::string&>().empty()) {
                        expected(ce.where.at("id"), "an id (a non-empty string)", *id);
                    } else if (id->get_ref<const std::string&>().find('/') != std::string::npos) {
                        problem(ce.where.at("id"), kSlashInId);
                    } else {
                        const std::string& s = id->get_ref<const std::string&>();
                        // All objects are listed by now, so the test against their ids is
                        // complete. A component with a repeated id is still added, but the name
                        // keeps its first meaning.
                        if (objectIds.count(s) || !componentIds.emplace(s, components.size()).second)
                            problem(ce.where.at("id"), "duplicate id " + quoteText(s));
                    }
                }
                componentsOf[oi].push_back(components.size());
                components.push_back(std::move(ce));
            }
        }
    }

    /// The registered type a component entry names, or null after reporting why.
    const ComponentType* componentType(const json& c, const Where& w) {
        if (!c.is_object()) {
            expected(w, "a component (an object with \"type\")", c);
            return nullptr;
        }
        auto type = c.find("type");
        if (type == c.end() || !type->is_string()) {
            problem(w.at("type"), "every component needs a type (a string)");
            return nullptr;
        }
        const std::string& tn = type->get_ref<const std::string&>();
        const ComponentType* t = ComponentRegistry::instance().find(tn);
        if (!t) {
            std::string best = ComponentRegistry::instance().closest(tn);
            problem(w.at("type"), "unknown component type " + quoteText(tn) +
                                      (best.empty() ? std::string() : " (did you mean " + quoteText(best) + "?)"));
            return nullptr;
        }
        if (t->isAbstract()) {
            problem(w.at("type"), "component type " + quoteText(tn) + " is abstract and cannot be placed");
            return nullptr;
        }
        return t;
    }

    /// The fields (and "enabled") of a component entry, with references in this file's scope.
    void readFields(Component& comp, const ComponentType& type, const json& j, const Where& where) {
        // Writes only the fields the entry names. That serves new components, where the others
        // keep their defaults, and overrides, where they keep what the inner file gave.
        for (auto& [key, value] : members(j)) {
            if (key == "type" || key == "id") continue;
            Where w = where.at(key);
            // A switch of the component itself and not a field of its type, so it is handled
            // before the lookup in the field table.
            if (key == "enabled") {
                if (value.is_boolean()) comp.setEnabled(value.get<bool>());
                else expected(w, "true or false", value);
                continue;
            }
            const FieldDesc* f = type.field(key);
            if (!f || f->meta.isHidden) {
                std::vector<std::string_view> names;
                for (auto& fd : type.fields())
                    if (!fd.meta.isHidden) names.push_back(fd.name);
                problem(w, f ? "field " + quoteText(key) + " of " + type.name() + " is hidden and keeps its default"
                             : "unknown field " + quoteText(key) + " of " + type.name() + suggestion(key, names));
                continue;
            }
            // A property's setter hears the scene's value.
            const auto& given = value;  // clang 14 cannot capture a structured binding
            f->write(static_cast<void*>(&comp), [&](void* v) {
                const size_t before = problems.size();
                readValue(*f->type, given, v, w);
                checkRange(*f, v, problems.size() == before, w);
            });
        }
    }

    void readComponent(CompEntry& ce) { readFields(*ce.component, *ce.type, *ce.j, ce.where); }

    /// The placing file's changes to objects inside an instance it placed.
    void applyOverrides(ObjEntry& e) {
        auto list = e.j->find("overrides");
        // Without an inner reader the instance failed and has its own problem; there is nothing to
        // apply the overrides to.
        if (list == e.j->end() || !e.inner) return;
        Where lw = e.where.at("overrides");
        if (!list->is_array()) {
            expected(lw, "an array of overrides", *list);
            return;
        }
        for (size_t i = 0; i < list->size(); ++i) {
            const json& o = (*list)[i];
            Where w = lw.at(i);
            if (!o.is_object()) {
                expected(w, "an override (an object with \"object\", the id of what it changes)", o);
                continue;
            }
            auto path = o.find("object");
            if (path == o.end() || !path->is_string()) {
                problem(w.at("object"), "every override names the object it changes by its id in the instance");
                continue;
            }
            SceneReader* owner = nullptr;
            // The search starts in the inner reader, so an override says "line" where the rest of
            // this file would say "base/line"; "ui/panel" reaches into an instance nested in it.
            // `owner` comes back as the reader that holds the object, and problems go to this
            // file.
            ObjEntry* target = e.inner->findObject(path->get<std::string>(), w.at("object"), &owner, this);
            if (!target) continue;
            for (auto& [key, value] : o.items()) {
                Where kw = w.at(key);
                // Components are handled after the loop, when the object's own values have been
                // set.
                if (key == "object" || key == "components") continue;
                // These fix what the object is and where it hangs, which belongs to the inner
                // file. They are refused by name so that the message is clearer than "unknown
                // key".
                if (key == "id" || key == "parent" || key == "instance" || key == "overrides") {
                    problem(kw, quoteText(key) + " of an object inside an instance cannot be overridden");
                } else if (!applyObjectKey(*target, objectKey(key), value, kw, true)) {
                    std::vector<std::string_view> names(std::begin(kOverrideKeys), std::end(kOverrideKeys));
                    problem(kw, "unknown key " + quoteText(key) + " of an override" + suggestion(key, names));
                }
            }
            auto comps = o.find("components");
            if (comps == o.end()) continue;
            Where cw = w.at("components");
            if (!comps->is_array()) {
                expected(cw, "an array of components", *comps);
                continue;
            }
            // The k-th entry of a type changes the k-th component of that type.
            std::unordered_map<const ComponentType*, size_t> seen;
            // `target` points into the owner's vector, so the difference gives its index; the
            // vector has its full length by now.
            const auto& own = owner->componentsOf[static_cast<size_t>(target - owner->objects.data())];
            for (size_t k = 0; k < comps->size(); ++k) {
                const json& c = (*comps)[k];
                Where at = cw.at(k);
                const ComponentType* type = componentType(c, at);
                if (!type) continue;
                // For the second MainLine entry `nth` is 1. If the object has a Tail and two
                // MainLines, the loop below passes the Tail without counting, takes `nth` down to
                // 0 at the first MainLine and stops at the second. To change only the second one,
                // an override has to list the first as well, with nothing but its type.
                size_t nth = seen[type]++;
                CompEntry* match = nullptr;
                for (size_t ci : own)
                    if (owner->components[ci].type == type && nth-- == 0) {
                        match = &owner->components[ci];
                        break;
                    }
                if (!match) {
                    problem(at.at("type"), "object " + quoteText(path->get<std::string>()) + " of the instance has no " +
                                               (seen[type] > 1 ? "further " : "") + type->name() + " component");
                    continue;
                }
                if (c.contains("id")) problem(at.at("id"), "a component's id cannot be overridden");
                // Called on this reader, not on the owner, so references in an override use the
                // names of the file that writes it: an object inside the instance is "base/tail"
                // here.
                if (match->component) readFields(*match->component, *type, c, at);
            }
        }
    }

    // ------------------------------------------------------------ instances kept for writing

    /// Everything this file brought in, its instances' objects included, as it is now.
    std::vector<SceneInstances::ObjectState> state() const {
        // Has to be taken before the placing file applies its overrides; placeInstance does so
        // right after the inner file is read.
        std::vector<SceneInstances::ObjectState> out;
        addState(out);
        return out;
    }
    void addState(std::vector<SceneInstances::ObjectState>& out) const {
        for (size_t oi = 0; oi < objects.size(); ++oi) {
            const ObjEntry& e = objects[oi];
            const ObjectNode& n = e.object.node();
            SceneInstances::ObjectState s;
            s.object = e.object;
            s.name = n.name;
            s.tag = n.tag;
            s.active = n.activeSelf;
            s.layer = n.layer;
            s.position = n.localPosition;
            s.rotation = n.localRotation;
            s.scale = n.localScale;
            s.parent = n.parent;
            for (size_t ci : componentsOf[oi]) {
                const CompEntry& c = components[ci];
                // The live component cannot serve as the record, since overrides and the running
                // scene go on to change it.
                std::shared_ptr<Component> copy = c.type->create();
                // Through the table: a property's getter and setter (the copy is attached to nothing).
                for (auto& f : c.type->fields())
                    f.read(static_cast<const void*>(c.component.get()), [&](const void* from) {
                        f.write(static_cast<void*>(copy.get()), [&](void* to) { f.type->copy(to, from); });
                    });
                s.components.push_back({c.component->handle(), c.component->enabled(), std::move(copy)});
            }
            out.push_back(std::move(s));
            // What an object places follows directly after it, the same order that takeComponents
            // uses.
            if (e.inner) e.inner->addState(out);
        }
    }

    /// Who brought what in: kept for the writer, and the Euler angles as the files wrote them.
    void record(SceneInstances& into, SceneIds& ids) const {
        // Needs the components still in place, because their handles are the keys: it has to run
        // before takeComponents() moves them out.
        for (auto& e : objects) {
            uint64_t k = SceneIds::key(e.object.handle());
            // Kept for objects of instances too, whichever file gave the angles last.
            if (e.hasEuler) ids.eulers[k] = e.euler;
            if (instance >= 0) into.objects[k] = {instance, e.id};
            else if (!e.id.empty()) ids.objects[k] = e.id;
            if (e.inner) e.inner->record(into, ids);
        }
        // Only components with an id of their own are in this map; the rest get no entry.
        for (auto& [id, ci] : componentIds) {
            uint64_t k = SceneIds::key(components[ci].component->handle());
            if (instance >= 0) into.components[k] = {instance, id};
            else ids.components[k] = id;
        }
        if (instance >= 0)
            for (auto& a : assets)
                if (a.asset) into.assets[a.asset.get()] = {instance, a.id};
    }

    /// Components in the order they join the scene: each object's, then what it places.
    template <class Pending>
    void takeComponents(std::vector<Pending>& out) {
        // The components are moved, not copied, so this can run once, after everything that still
        // looks at them.
        for (size_t oi = 0; oi < objects.size(); ++oi) {
            if (oi < componentsOf.size())
                for (size_t ci : componentsOf[oi]) out.push_back({objects[oi].object, std::move(components[ci].component)});
            if (objects[oi].inner) objects[oi].inner->takeComponents(out);
        }
        // Only emptied entries are left, and they are dropped so that a later releaseComponents()
        // has nothing to do.
        components.clear();
    }
    size_t componentCount() const {
        size_t n = components.size();
        for (auto& e : objects)
            if (e.inner) n += e.inner->componentCount();
        return n;
    }

    // Gives back the handles of this file and of all files inside it. The scene must still exist,
    // so this comes before ownScene is reset.
    void releaseComponents() {
        for (auto& c : components)
            if (c.component) scene->releaseHandle(*c.component);
        components.clear();
        for (auto& e : objects)
            if (e.inner) e.inner->releaseComponents();
    }

    // ------------------------------------------------------------ the whole file

    /// Reads one file's document into the scene (the scene's own file or an instance's).
    void readDoc(const json& doc) {
        if (!doc.is_object()) {
            expected(kRoot, "a scene (an object with \"objects\")", doc);
            return;
        }
        for (auto& [key, value] : doc.items()) {
            if (std::find(std::begin(kTopKeys), std::end(kTopKeys), key) == std::end(kTopKeys)) {
                std::vector<std::string_view> names(std::begin(kTopKeys), std::end(kTopKeys));
                problem(kRoot.at(key), "unknown key " + quoteText(key) + " of a scene" + suggestion(key, names));
            }
        }
        // Assets are listed first but not read yet: the fields of components, further down, can
        // then find them by id.
        if (auto a = doc.find("assets"); a != doc.end()) listAssets(*a, assetsW);
        auto objs = doc.find("objects");
        if (objs == doc.end()) problem(objectsW, "missing: a scene needs an \"objects\" array");
        size_t expect = (objs != doc.end() && objs->is_array() ? objs->size() : 0);
        if (auto t = doc.find("templates"); t != doc.end() && t->is_array()) expect += t->size();
        // Both lists share one vector, so room is made for the two together. This is what keeps
        // the entries, and the Wheres that point at them, from moving.
        objects.reserve(expect);
        objectIds.reserve(expect);
        if (objs != doc.end()) listObjects(*objs, objectsW, false);
        if (auto t = doc.find("templates"); t != doc.end() && !shared.tooMany) listObjects(*t, templatesW, true);
        // Runs over objects and templates alike, after all of them exist and before any is linked.
        for (auto& e : objects) readObject(e);
        linkParents();
        // Placement and activity of every object of this file, once each: from each of
        // its objects whose parent is not one of them (a root, or the instance's root).
        std::unordered_set<const ObjectNode*> ours;
        ours.reserve(objects.size());
        for (auto& e : objects)
            if (e.object) ours.insert(&e.object.node());
        for (auto& e : objects) {
            if (!e.object) continue;
            ObjectNode& n = e.object.node();
            // For an object without a parent tryNode() gives null, which is not in the set, so it
            // counts as a top object. So does one whose parent lies inside an instance this file
            // placed.
            if (ours.count(n.parent.tryNode())) continue;
            n.transformMoved();
            n.refreshActive();
        }
        listComponents();
        // A loop of its own after listComponents, because a field may name a component that stands
        // later in the file.
        for (auto& ce : components) readComponent(ce);
        // After the file's own components, so an override can refer to them, and after the inner
        // file was read in full, so the override has the last word.
        for (auto& e : objects)
            if (e.isInstance) applyOverrides(e);
        // Assets that nothing asked for are read as well, so that their problems are found and the
        // scene's list is complete.
        for (auto& e : assets)
            if (e.state == AssetEntry::Waiting) readAsset(e);
        // Render settings belong to the scene that is loaded; an instance's are not used.
        if (instance < 0)
            if (auto s = doc.find("settings"); s != doc.end())
                readValue(typeDesc<RenderSettings>(), *s, &scene->data<RenderSettings>(), settingsW);
    }

    /// The scene's own file and its instances' files.
    SceneFiles filesRead() const {
        SceneFiles out;
        if (!options.file.empty()) out.push_back(options.file);
        out.insert(out.end(), shared.files.begin(), shared.files.end());
        return out;
    }

    // `doc` stays alive while the overload below works on it, as the entries point into it.
    // Nothing in the result does.
    SceneReadResult read(std::string_view text) {
        json doc;
        std::string parseError;
        if (!parseJsonText(text, doc, parseError)) {
            SceneReadResult result;
            result.files = filesRead();  // the own file, though the text does not even parse
            problems.push_back({fileLabel, "", parseError});
            result.problems = std::move(problems);
            return result;
        }
        return read(doc);
    }

    SceneReadResult read(const json& doc) {
        SceneReadResult result;
        result.files = filesRead();
        // Checked before a Scene is made, though readDoc repeats it for the files of instances.
        if (!doc.is_object()) {
            expected(kRoot, "a scene (an object with \"objects\")", doc);
            result.problems = std::move(problems);
            return result;
        }
        ownScene = std::make_unique<Scene>(shared.world, options.sceneName.empty() ? "Untitled" : options.sceneName,
                                           options.buildIndex);
        scene = ownScene.get();
        if (!options.file.empty()) {
            std::error_code ec;
            // The scene's own path opens the chain, in resolved form, so that an instance placing
            // this very file is refused. If it cannot be resolved, the chain starts empty.
            auto full = std::filesystem::weakly_canonical(options.file, ec);
            if (!ec) chain.push_back(full.string());
        }
        readDoc(doc);

        // Asked for again, because the instances' files became known only while reading.
        result.files = filesRead();
        if (!problems.empty()) {
            // The order matters: the handles go back to the scene first, then the scene goes. The
            // components have not joined it at this point.
            releaseComponents();
            ownScene.reset();
            result.problems = std::move(problems);
            return result;
        }
        scene->data<SceneSource>() = {options.file, shared.folder, result.files};
        auto& ids = scene->data<SceneIds>();
        // Must come before shared.instances is moved into the scene on the next line, since it
        // fills the maps in there, and before the components are taken.
        record(shared.instances, ids);
        if (!shared.instances.list.empty()) scene->data<SceneInstances>() = std::move(shared.instances);
        auto& list = scene->data<SceneAssets>().list;
        // The scene's own assets only; those of instances are noted by record(). No entry is null
        // here, as an asset that failed left a problem and the read ended above.
        for (auto& e : assets) list.push_back(e.asset);

        // make_unique could not reach the private constructor; this struct can, as a friend.
        result.prepared.reset(new PreparedScene());
        result.prepared->scene_ = std::move(ownScene);
        // Counted before takeComponents() empties the readers.
        result.prepared->pending_.reserve(componentCount());
        takeComponents(result.prepared->pending_);
        return result;
    }
};

PreparedScene::~PreparedScene() {
    // Dropped without finish(): the reserved handles go back.
    if (scene_)
        for (auto& p : pending_)
            if (p.component) scene_->releaseHandle(*p.component);
}

std::unique_ptr<Scene> PreparedScene::finish() {
    // A second call finds the scene gone and returns null.
    if (!scene_) return nullptr;
    // Attached in the order in which takeComponents listed them: those of an object first, then
    // those of what it places.
    for (auto& p : pending_) scene_->attach(p.object, std::move(p.component));
    pending_.clear();
    // Leaves scene_ null, by which the destructor knows that there are no handles to give back.
    return std::move(scene_);
}

std::shared_ptr<const nlohmann::json> SceneReadCache::document(const std::filesystem::path& file, std::string& error) {
    // Held while parsing: the runs that wait for the first would each parse it themselves.
    std::lock_guard lock(mutex_);
    // The key is the path as written, so two spellings of one file are two entries.
    std::shared_ptr<const nlohmann::json>& doc = documents_[file.string()];
    if (!doc) {
        std::string text;
        nlohmann::json parsed;
        if (!readTextFile(file, text, error) || !parseJsonText(text, parsed, error)) {
            // Removes the empty entry that the lookup above created, so the next call tries the
            // file again.
            documents_.erase(file.string());
            return nullptr;
        }
        doc = std::make_shared<const nlohmann::json>(std::move(parsed));
    }
    return doc;
}

std::shared_ptr<const void> SceneReadCache::kept(std::string_view kind, const std::filesystem::path& file) const {
    std::lock_guard lock(mutex_);
    // Two strings make the key, so one file can hold a value for each kind that decoded it.
    auto it = kept_.find(std::pair<std::string, std::string>(kind, file.string()));
    return it == kept_.end() ? nullptr : it->second;
}

void SceneReadCache::keep(std::string_view kind, const std::filesystem::path& file, std::shared_ptr<const void> value) {
    std::lock_guard lock(mutex_);
    // A value kept again under the same kind and file replaces the earlier one; whoever still
    // holds that one keeps it alive.
    kept_[{std::string(kind), file.string()}] = std::move(value);
}

std::shared_ptr<Asset> SceneAssets::find(std::string_view id) const {
    // A plain search from the front: the first match in file order is returned, and null entries
    // are passed over.
    for (auto& a : list)
        if (a && a->id == id) return a;
    return nullptr;
}

namespace {

// Picks the project folder: the one asked for, then the world's, then the working folder.
// prepareSceneFile has usually filled in the first by the time it gets here.
SceneReadShared sharedFor(World& world, const SceneReadOptions& options) {
    return SceneReadShared{world,
                           !options.projectFolder.empty()           ? options.projectFolder
                           : !world.options().projectFolder.empty() ? world.options().projectFolder
                                                                    : std::filesystem::current_path(),
                           {}, 0, false, {}, {}, {}};
}

}  // namespace

SceneReadResult prepareScene(World& world, std::string_view text, const SceneReadOptions& options) {
    // Declared before the reader, which holds a reference to it and so must be destroyed first.
    SceneReadShared shared = sharedFor(world, options);
    SceneReader r(shared, options);
    return r.read(text);
}

SceneReadResult prepareSceneFile(World& world, const std::filesystem::path& file, SceneReadOptions options) {
    // "scene" is the default of the options and is taken to mean that no label was given.
    if (options.fileLabel == "scene" || options.fileLabel.empty()) options.fileLabel = file.string();
    if (options.sceneName.empty()) options.sceneName = file.stem().string();
    if (options.file.empty()) options.file = file;
    // Files a scene names are relative to its project folder: the one asked for, the
    // world's, or the folder of the project.json above the scene (else its own folder).
    if (options.projectFolder.empty()) options.projectFolder = world.options().projectFolder;
    // Looked for only when neither the caller nor the world names a folder.
    if (options.projectFolder.empty()) options.projectFolder = projectFolderOf(file);
    std::string text, error;
    if (options.cache) {
        // The shared pointer keeps the document alive for the whole read, as the reader's entries
        // point into it.
        std::shared_ptr<const nlohmann::json> doc = options.cache->document(file, error);
        if (doc) {
            SceneReadShared shared = sharedFor(world, options);
            SceneReader r(shared, options);
            return r.read(*doc);
        }
        // Read it again, for the problem a read without the cache gives.
    }
    // The result names the file even though it could not be read, so a caller can wait for it to
    // change.
    if (!readTextFile(file, text, error)) {
        SceneReadResult r;
        r.problems.push_back({options.fileLabel, "", error});
        r.files.push_back(file);
        return r;
    }
    return prepareScene(world, text, options);
}

SceneLoadResult loadScene(World& world, std::string_view json, const SceneReadOptions& options) {
    SceneReadResult r = prepareScene(world, json, options);
    SceneLoadResult out;
    out.problems = std::move(r.problems);
    out.files = std::move(r.files);
    // finish() is called right here, so unlike prepareScene this function has to run on the
    // world's thread. With problems, `scene` stays null and they are handed on.
    if (r.prepared) out.scene = r.prepared->finish();
    return out;
}

SceneLoadResult loadSceneFile(World& world, const std::filesystem::path& file, SceneReadOptions options) {
    SceneReadResult r = prepareSceneFile(world, file, std::move(options));
    SceneLoadResult out;
    out.problems = std::move(r.problems);
    out.files = std::move(r.files);
    if (r.prepared) out.scene = r.prepared->finish();
    return out;
}

std::string Problem::text() const {
    // One line whatever the file held: a message that quoted its text through quoteText()
    // is unchanged, anything else with a control byte in it is escaped here.
    std::string s = file;
    // The pointer is left out when it is empty, as for a file that does not parse: "level.json:
    // /objects/0/tag: expected a string, found a number" against "level.json: " and the message
    // alone.
    if (!path.empty()) s += ": " + path;
    return safeLine(s + ": " + message);
}

std::string problemsText(const Problems& problems) {
    std::string s;
    for (auto& p : problems) s += p.text() + "\n";
    return s;
}

// ------------------------------------------------------------ values of other files

std::string jsonKindName(const nlohmann::json& v) {
    switch (v.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return "a boolean";
        // Each number type has the same wording, because the callers that care about the
        // difference say so themselves.
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
        case json::value_t::number_float: return "a number";
        case json::value_t::string: return "a string";
        case json::value_t::array: return "an array";
        case json::value_t::object: return "an object";
        // Covers the library's remaining types, such as binary values, which JSON text does not
        // produce.
        default: return "something else";
    }
}

std::string jsonPointer(std::string_view parent, std::string_view key) {
    // The parent is taken as a finished pointer and only the key is escaped: "/a" and "b/c" give
    // "/a/b~1c".
    Where root{nullptr, parent};
    return root.at(key).pointer();
}

std::string jsonPointer(std::string_view parent, size_t index) {
    Where root{nullptr, parent};
    return root.at(index).pointer();
}

ValueReader::ValueReader(std::string fileLabel) : r_(std::make_unique<detail::ValueReading>(std::move(fileLabel))) {}
ValueReader::~ValueReader() = default;

bool ValueReader::read(const TypeDesc& type, const nlohmann::json& value, void* out, std::string_view pointer) {
    // Problems pile up over several reads, so only those added by this call decide the answer. On
    // false, `out` may hold part of the value.
    size_t before = r_->problems.size();
    Where root{nullptr, pointer};
    r_->readValue(type, value, out, root);
    return r_->problems.size() == before;
}

void ValueReader::problem(std::string_view pointer, std::string message) {
    // The pointer is used as given, so the caller escapes the keys in it, for example through
    // jsonPointer.
    r_->problems.push_back({r_->fileLabel, std::string(pointer), std::move(message)});
}

void ValueReader::unknownKey(std::string_view pointer, std::string_view key, std::string_view of,
                             const std::vector<std::string_view>& known) {
    problem(pointer, "unknown key " + quoteText(std::string(key)) + " of " + std::string(of) + suggestion(key, known));
}

void ValueReader::expected(std::string_view pointer, std::string_view what, const nlohmann::json& found) {
    problem(pointer, "expected " + std::string(what) + ", found " + jsonKindName(found));
}

const std::string& ValueReader::fileLabel() const { return r_->fileLabel; }
const Problems& ValueReader::problems() const { return r_->problems; }
// Moves the problems out to the caller. read() takes its count afresh on each call, so taking them
// between two reads does not upset its answer.
Problems ValueReader::takeProblems() { return std::move(r_->problems); }

}  // namespace tap
