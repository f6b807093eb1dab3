// Reading scene files: parse, check every value against the reflection table, and
// build the objects and components. Problems are collected, never thrown; a scene
// with any problem is dropped before a single component joins it.
#include <cfloat>
#include <cmath>
#include <fstream>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "engine/assets/AssetKinds.h"
#include "engine/base/JsonText.h"
#include "engine/io/Project.h"
#include "engine/io/SceneFile.h"
#include "engine/io/SceneIds.h"
#include "engine/io/ValueJson.h"
#include "engine/render/RenderSettings.h"
#include "engine/world/World.h"

namespace tap {

namespace {

using json = nlohmann::json;

/// Where a value sits, kept as a chain so that the JSON pointer text is made only
/// for values that have a problem.
struct Where {
    const Where* parent = nullptr;
    std::string_view key;
    size_t index = 0;
    bool isIndex = false;

    Where at(std::string_view k) const { return Where{this, k, 0, false}; }
    Where at(size_t i) const { return Where{this, {}, i, true}; }
    std::string pointer() const {
        std::string tail;
        if (parent) tail = parent->pointer();
        if (!parent && !isIndex && key.empty()) return tail;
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

const Where kRoot{};

std::string suggestion(std::string_view name, const std::vector<std::string_view>& candidates) {
    std::string best = closestName(name, candidates);
    return best.empty() ? std::string() : " (did you mean '" + best + "'?)";
}

constexpr std::string_view kObjectKeys[] = {"id", "name", "tag", "active", "layer", "parent",
                                            "position", "rotation", "scale", "components"};
constexpr std::string_view kTopKeys[] = {"objects", "templates", "assets", "settings"};

}  // namespace

struct SceneReader {
    World& world;
    SceneReadOptions options;
    std::filesystem::path folder;
    Problems problems;
    std::unique_ptr<Scene> scene;

    SceneReader(World& w, SceneReadOptions o, std::filesystem::path f)
        : world(w), options(std::move(o)), folder(std::move(f)) {}

    struct ObjEntry {
        const json* j = nullptr;
        Where where;
        SceneObject object;
        bool isTemplate = false;
        std::string id;
        const json* parent = nullptr;
        Where componentsWhere{};
        Vec3 euler{};
        bool hasEuler = false;
    };
    struct CompEntry {
        size_t object;
        const json* j;
        const ComponentType* type = nullptr;
        std::unique_ptr<Component> component;
        Where where;
    };
    struct AssetEntry {
        const json* j = nullptr;
        Where where;
        std::string id;
        const AssetKind* kind = nullptr;
        std::shared_ptr<Asset> asset;
        enum State { Waiting, Reading, Done } state = Waiting;
    };
    // Wheres point into entries of these, so they are reserved before filling and
    // never grow after.
    std::vector<ObjEntry> objects;
    std::vector<CompEntry> components;
    std::vector<AssetEntry> assets;
    std::unordered_map<std::string, size_t> objectIds, componentIds, assetIds;
    std::vector<std::vector<size_t>> componentsOf;  // per object, indexes into components

    void problem(const Where& w, std::string message) {
        problems.push_back({options.fileLabel, w.pointer(), std::move(message)});
    }

    static std::string describe(const json& v) {
        switch (v.type()) {
            case json::value_t::null: return "null";
            case json::value_t::boolean: return "a boolean";
            case json::value_t::number_integer:
            case json::value_t::number_unsigned:
            case json::value_t::number_float: return "a number";
            case json::value_t::string: return "a string";
            case json::value_t::array: return "an array";
            case json::value_t::object: return "an object";
            default: return "something else";
        }
    }
    void expected(const Where& w, std::string_view what, const json& v) {
        problem(w, "expected " + std::string(what) + ", found " + describe(v));
    }

    // ------------------------------------------------------------ values

    bool readFloat(const json& v, const Where& w, float& out) {
        if (!v.is_number()) {
            expected(w, "a number", v);
            return false;
        }
        double d = v.get<double>();
        if (!std::isfinite(d) || std::abs(d) > FLT_MAX) {
            problem(w, "number out of range for a float");
            return false;
        }
        out = static_cast<float>(d);
        return true;
    }

    bool readFloats(const json& v, const Where& w, float* out, size_t n, size_t min, std::string_view what) {
        if (!v.is_array() || v.size() < min || v.size() > n) {
            expected(w, what, v);
            return false;
        }
        bool ok = true;
        for (size_t i = 0; i < v.size(); ++i) ok = readFloat(v[i], w.at(i), out[i]) && ok;
        return ok;
    }

    void readValue(const TypeDesc& t, const json& v, void* dst, const Where& w, size_t ownerObject) {
        switch (t.kind) {
            case Kind::Bool:
                if (v.is_boolean()) *static_cast<bool*>(dst) = v.get<bool>();
                else expected(w, "true or false", v);
                break;
            case Kind::Int: {
                if (!v.is_number_integer()) {
                    if (v.is_number_float()) problem(w, "expected an integer, found a number with a fraction or exponent");
                    else expected(w, "an integer", v);
                    break;
                }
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
                float f[4] = {0, 0, 0, 1};
                if (readFloats(v, w, f, 4, 3, "an array of 3 or 4 numbers (r, g, b, a)"))
                    *static_cast<Rgba*>(dst) = {f[0], f[1], f[2], f[3]};
                break;
            }
            case Kind::Enum: readEnum(t, v, dst, w); break;
            case Kind::ObjectRef: {
                if (v.is_null()) {
                    *static_cast<SceneObject*>(dst) = {};
                    break;
                }
                if (!v.is_string()) {
                    expected(w, "an object id (a string) or null", v);
                    break;
                }
                const std::string& id = v.get_ref<const std::string&>();
                auto it = objectIds.find(id);
                if (it != objectIds.end()) {
                    *static_cast<SceneObject*>(dst) = objects[it->second].object;
                } else if (componentIds.count(id)) {
                    problem(w, "'" + id + "' is a component, expected an object");
                } else {
                    problem(w, "no object with id '" + id + "'" + idSuggestion(id, objectIds));
                }
                break;
            }
            case Kind::ComponentRef: readComponentRef(t, v, dst, w); break;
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
                if (a && !t.setAsset(dst, a))
                    problem(w, "asset '" + v.get<std::string>() + "' is a " + assetTypeName(*a) + ", expected a " + t.name);
                break;
            }
            case Kind::Array: {
                if (!v.is_array()) {
                    expected(w, "an array", v);
                    break;
                }
                t.arrayResize(dst, v.size());
                for (size_t i = 0; i < v.size(); ++i) readValue(*t.element, v[i], t.arrayAt(dst, i), w.at(i), ownerObject);
                break;
            }
            case Kind::Record: {
                if (!v.is_object()) {
                    expected(w, "an object with the fields of " + displayName(t), v);
                    break;
                }
                for (auto& [key, value] : v.items()) {
                    const FieldDesc* f = t.field(key);
                    Where fw = w.at(key);
                    if (!f) {
                        std::vector<std::string_view> names;
                        for (auto& fd : t.fields) names.push_back(fd.name);
                        problem(fw, "unknown field '" + key + "' of " + displayName(t) + suggestion(key, names));
                        continue;
                    }
                    const auto& v = value;  // clang 14 cannot capture a structured binding
                    f->write(dst, [&](void* fv) { readValue(*f->type, v, fv, fw, ownerObject); });
                }
                break;
            }
        }
    }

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
            problem(w, "'" + name + "' is not a value of " + displayName(t) + (hint.empty() ? " (one of: " + names() + ")" : hint));
            return;
        }
        if (v.is_number_integer()) {
            int64_t n = v.get<int64_t>();
            if (v.is_number_unsigned() && v.get<uint64_t>() > uint64_t(INT64_MAX)) n = INT64_MAX;
            if (n >= INT32_MIN && n <= INT32_MAX && !t.enumName(static_cast<int>(n)).empty()) {
                t.setEnum(dst, static_cast<int>(n));
                return;
            }
            problem(w, "value " + std::to_string(n) + " is out of range for " + displayName(t) + " (one of: " + names() + ")");
            return;
        }
        expected(w, "a name of " + displayName(t), v);
    }

    static std::string idSuggestion(const std::string& id, const std::unordered_map<std::string, size_t>& ids) {
        if (ids.size() > 5000) return {};  // a suggestion is not worth a slow report
        std::vector<std::string_view> names;
        for (auto& [k, v] : ids) names.push_back(k);
        std::sort(names.begin(), names.end());
        return suggestion(id, names);
    }

    void readComponentRef(const TypeDesc& t, const json& v, void* dst, const Where& w) {
        Handle& h = *static_cast<Handle*>(dst);  // every Ref<T> is one Handle
        if (v.is_null()) {
            h = {};
            return;
        }
        if (!v.is_string()) {
            expected(w, "a component or object id (a string) or null", v);
            return;
        }
        const ComponentType& target = t.target();
        const std::string& id = v.get_ref<const std::string&>();
        if (auto it = componentIds.find(id); it != componentIds.end()) {
            CompEntry& c = components[it->second];
            if (!c.component) return;  // its own problem was reported
            if (!c.type->derivesFrom(target)) {
                problem(w, "component '" + id + "' is a " + c.type->name() + ", expected a " + target.name());
                return;
            }
            h = c.component->handle();
            return;
        }
        auto it = objectIds.find(id);
        if (it == objectIds.end()) {
            problem(w, "no object or component with id '" + id + "'" + idSuggestion(id, objectIds));
            return;
        }
        for (size_t ci : componentsOf[it->second]) {
            CompEntry& c = components[ci];
            if (c.component && c.type->derivesFrom(target)) {
                h = c.component->handle();
                return;
            }
        }
        problem(w, "object '" + id + "' has no " + target.name() + " component");
    }

    // ------------------------------------------------------------ assets

    static std::string assetTypeName(const Asset& a) {
        const AssetKind* k = AssetKinds::instance().find(a);
        return k ? k->typeName : std::string("asset of an unregistered kind");
    }

    std::shared_ptr<Asset> assetById(const std::string& id, const Where& w) {
        auto it = assetIds.find(id);
        if (it == assetIds.end()) {
            problem(w, "no asset with id '" + id + "'" + idSuggestion(id, assetIds));
            return nullptr;
        }
        AssetEntry& e = assets[it->second];
        if (e.state == AssetEntry::Reading) {
            problem(w, "asset '" + id + "' refers to itself through other assets");
            return nullptr;
        }
        if (e.state == AssetEntry::Waiting) readAsset(e);
        return e.asset;
    }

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
            auto p = resolveInside(r.folder, rel);
            if (!p) {
                r.problem(w, "the path '" + rel + "' leaves the project folder");
                return std::nullopt;
            }
            std::error_code ec;
            if (!std::filesystem::is_regular_file(*p, ec)) {
                r.problem(w, "missing asset file '" + rel + "'");
                return std::nullopt;
            }
            return p;
        }
        std::shared_ptr<Asset> asset(std::string_view key, std::string_view typeName) override {
            Where w = e.where.at(key);
            auto it = e.j->find(key);
            if (it == e.j->end() || it->is_null()) return nullptr;
            if (!it->is_string()) {
                r.expected(w, "an asset id (a string) or null", *it);
                return nullptr;
            }
            auto a = r.assetById(it->get<std::string>(), w);
            if (a && !typeName.empty()) {
                const AssetKind* k = AssetKinds::instance().find(typeName);
                const AssetKind* actual = AssetKinds::instance().find(*a);
                if (!k || !actual || (actual != k && !isA(*a, *k))) {
                    r.problem(w, "asset '" + it->get<std::string>() + "' is a " + assetTypeName(*a) + ", expected a " +
                                     std::string(typeName));
                    return nullptr;
                }
            }
            return a;
        }
        static bool isA(const Asset& a, const AssetKind& k) { return std::type_index(typeid(a)) == k.type; }
        void problem(std::string_view key, std::string message) override {
            // `key` may reach deeper into the entry: "colors/_EmissionColor".
            std::string at = e.where.pointer();
            if (!key.empty()) {
                at += '/';
                at.append(key.data(), key.size());
            }
            r.problems.push_back({r.options.fileLabel, std::move(at), std::move(message)});
        }
    };

    void readAsset(AssetEntry& e) {
        e.state = AssetEntry::Reading;
        if (e.kind) {
            ReadContext ctx(*this, e);
            size_t before = problems.size();
            std::shared_ptr<Asset> a;
            try {
                a = e.kind->read(ctx);
            } catch (const std::exception& ex) {
                problem(e.where, std::string("could not be read: ") + ex.what());
            }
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
                    problem(e.where.at("type"), "unknown asset type '" + tn + "'" +
                                                    (best.empty() ? std::string() : " (did you mean '" + best + "'?)"));
                }
            }
            if (!e.kind) e.state = AssetEntry::Done;
            if (!e.id.empty() && !assetIds.emplace(e.id, assets.size()).second)
                problem(e.where.at("id"), "duplicate asset id '" + e.id + "'");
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
                continue;
            }
            std::string name;
            if (auto n = o.find("name"); n != o.end()) {
                if (n->is_string()) name = n->get<std::string>();
                else expected(e.where.at("name"), "a string", *n);
            }
            if (auto id = o.find("id"); id != o.end()) {
                if (!id->is_string() || id->get_ref<const std::string&>().empty()) {
                    expected(e.where.at("id"), "an id (a non-empty string)", *id);
                } else {
                    e.id = id->get<std::string>();
                    if (!objectIds.emplace(e.id, objects.size()).second)
                        problem(e.where.at("id"), "duplicate id '" + e.id + "'");
                }
            }
            if (name.empty()) name = e.id.empty() ? "Object" : e.id;
            e.object = templates ? scene->createTemplate(std::move(name)) : scene->create(std::move(name));
            if (auto p = o.find("parent"); p != o.end() && !p->is_null()) e.parent = &*p;
            objects.push_back(std::move(e));
        }
    }

    void readObject(ObjEntry& e) {
        const json& o = *e.j;
        ObjectNode& n = e.object.node();
        for (auto& [key, value] : o.items()) {
            Where w = e.where.at(key);
            if (key == "id" || key == "name" || key == "parent" || key == "components") continue;
            if (key == "tag") {
                if (value.is_string()) n.tag = value.get<std::string>();
                else expected(w, "a string", value);
            } else if (key == "active") {
                if (value.is_boolean()) n.activeSelf = value.get<bool>();
                else expected(w, "true or false", value);
            } else if (key == "layer") {
                if (value.is_number_integer() && value.get<int64_t>() >= 0 && value.get<int64_t>() < 32)
                    n.layer = value.get<int>();
                else expected(w, "a layer number from 0 to 31", value);
            } else if (key == "position") {
                float f[3];
                if (readFloats(value, w, f, 3, 3, "an array of 3 numbers")) n.localPosition = {f[0], f[1], f[2]};
            } else if (key == "rotation") {
                float f[3];
                if (readFloats(value, w, f, 3, 3, "an array of 3 numbers (Euler angles in degrees)")) {
                    n.localRotation = Quat::fromEuler({f[0], f[1], f[2]}).normalized();
                    e.euler = Vec3{f[0], f[1], f[2]};
                    e.hasEuler = true;
                }
            } else if (key == "scale") {
                float f[3];
                if (readFloats(value, w, f, 3, 3, "an array of 3 numbers")) n.localScale = {f[0], f[1], f[2]};
            } else {
                std::vector<std::string_view> names(std::begin(kObjectKeys), std::end(kObjectKeys));
                problem(w, "unknown key '" + key + "' of an object" + suggestion(key, names));
            }
        }
    }

    void linkParents() {
        std::vector<int> parentOf(objects.size(), -1);
        for (size_t i = 0; i < objects.size(); ++i) {
            ObjEntry& e = objects[i];
            if (!e.parent) continue;
            Where w = e.where.at("parent");
            if (!e.parent->is_string()) {
                expected(w, "the id of the parent object (a string) or null", *e.parent);
                continue;
            }
            const std::string& id = e.parent->get_ref<const std::string&>();
            auto it = objectIds.find(id);
            if (it == objectIds.end()) {
                problem(w, "no object with id '" + id + "'" + idSuggestion(id, objectIds));
                continue;
            }
            if (objects[it->second].isTemplate != e.isTemplate) {
                problem(w, e.isTemplate ? "a template's parent must be a template: '" + id + "' is a live object"
                                        : "a live object's parent must be a live object: '" + id + "' is a template");
                continue;
            }
            parentOf[i] = static_cast<int>(it->second);
        }
        // Parent cycles: follow each chain; a chain longer than the object count loops.
        std::vector<char> state(objects.size(), 0);  // 0 unknown, 1 on the current walk, 2 fine
        bool cycles = false;
        for (size_t i = 0; i < objects.size(); ++i) {
            std::vector<size_t> walk;
            size_t cur = i;
            while (state[cur] == 0) {
                state[cur] = 1;
                walk.push_back(cur);
                if (parentOf[cur] < 0) break;
                cur = static_cast<size_t>(parentOf[cur]);
            }
            if (state[cur] == 1 && parentOf[cur] >= 0) {
                // `cur` is on this walk and its parent chain comes back to it.
                problem(objects[cur].where.at("parent"), "parent cycle: '" + objects[cur].id + "' is its own ancestor");
                cycles = true;
            }
            for (size_t k : walk) state[k] = 2;
        }
        if (cycles) return;
        for (size_t i = 0; i < objects.size(); ++i)
            if (parentOf[i] >= 0) objects[i].object.setParent(objects[static_cast<size_t>(parentOf[i])].object, false);
    }

    void listComponents() {
        componentsOf.resize(objects.size());
        for (size_t oi = 0; oi < objects.size(); ++oi) {
            ObjEntry& e = objects[oi];
            auto list = e.j->find("components");
            if (list == e.j->end()) continue;
            e.componentsWhere = e.where.at("components");
            const Where& lw = e.componentsWhere;
            if (!list->is_array()) {
                expected(lw, "an array of components", *list);
                continue;
            }
            for (size_t i = 0; i < list->size(); ++i) {
                const json& c = (*list)[i];
                CompEntry ce{oi, &c, nullptr, nullptr, lw.at(i)};
                if (!c.is_object()) {
                    expected(ce.where, "a component (an object with \"type\")", c);
                    continue;
                }
                auto type = c.find("type");
                if (type == c.end() || !type->is_string()) {
                    problem(ce.where.at("type"), "every component needs a type (a string)");
                    continue;
                }
                const std::string& tn = type->get_ref<const std::string&>();
                ce.type = ComponentRegistry::instance().find(tn);
                if (!ce.type) {
                    std::string best = ComponentRegistry::instance().closest(tn);
                    problem(ce.where.at("type"), "unknown component type '" + tn + "'" +
                                                     (best.empty() ? std::string() : " (did you mean '" + best + "'?)"));
                    continue;
                }
                if (ce.type->isAbstract()) {
                    problem(ce.where.at("type"), "component type '" + tn + "' is abstract and cannot be placed");
                    continue;
                }
                ce.component = ce.type->create();
                scene->reserveHandle(*ce.component);
                if (auto id = c.find("id"); id != c.end()) {
                    if (!id->is_string() || id->get_ref<const std::string&>().empty()) {
                        expected(ce.where.at("id"), "an id (a non-empty string)", *id);
                    } else {
                        const std::string& s = id->get_ref<const std::string&>();
                        if (objectIds.count(s) || !componentIds.emplace(s, components.size()).second)
                            problem(ce.where.at("id"), "duplicate id '" + s + "'");
                    }
                }
                componentsOf[oi].push_back(components.size());
                components.push_back(std::move(ce));
            }
        }
    }

    void readComponent(CompEntry& ce) {
        Component& comp = *ce.component;
        const ComponentType& type = *ce.type;
        for (auto& [key, value] : ce.j->items()) {
            if (key == "type" || key == "id") continue;
            Where w = ce.where.at(key);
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
                problem(w, f ? "field '" + key + "' of " + type.name() + " is hidden and keeps its default"
                             : "unknown field '" + key + "' of " + type.name() + suggestion(key, names));
                continue;
            }
            // A property's setter hears the scene's value.
            const auto& given = value;  // clang 14 cannot capture a structured binding
            f->write(static_cast<void*>(&comp), [&](void* v) { readValue(*f->type, given, v, w, ce.object); });
        }
    }

    void releaseComponents() {
        for (auto& c : components)
            if (c.component) scene->releaseHandle(*c.component);
        components.clear();
    }

    // ------------------------------------------------------------ the whole file

    SceneReadResult read(std::string_view text) {
        SceneReadResult result;
        json doc;
        std::string parseError;
        if (!parseJsonText(text, doc, parseError)) {
            problems.push_back({options.fileLabel, "", parseError});
            result.problems = std::move(problems);
            return result;
        }
        if (!doc.is_object()) {
            expected(kRoot, "a scene (an object with \"objects\")", doc);
            result.problems = std::move(problems);
            return result;
        }
        for (auto& [key, value] : doc.items()) {
            if (std::find(std::begin(kTopKeys), std::end(kTopKeys), key) == std::end(kTopKeys)) {
                std::vector<std::string_view> names(std::begin(kTopKeys), std::end(kTopKeys));
                problem(kRoot.at(key), "unknown key '" + key + "' of a scene" + suggestion(key, names));
            }
        }
        scene = std::make_unique<Scene>(world, options.sceneName.empty() ? "Untitled" : options.sceneName,
                                        options.buildIndex);
        const Where objectsW = kRoot.at("objects"), templatesW = kRoot.at("templates"), assetsW = kRoot.at("assets"),
                    settingsW = kRoot.at("settings");
        if (auto a = doc.find("assets"); a != doc.end()) listAssets(*a, assetsW);
        auto objs = doc.find("objects");
        if (objs == doc.end()) problem(objectsW, "missing: a scene needs an \"objects\" array");
        size_t expect = (objs != doc.end() && objs->is_array() ? objs->size() : 0);
        if (auto t = doc.find("templates"); t != doc.end() && t->is_array()) expect += t->size();
        objects.reserve(expect);
        objectIds.reserve(expect);
        if (objs != doc.end()) listObjects(*objs, objectsW, false);
        if (auto t = doc.find("templates"); t != doc.end()) listObjects(*t, templatesW, true);
        for (auto& e : objects) readObject(e);
        linkParents();
        listComponents();
        for (auto& ce : components) readComponent(ce);
        for (auto& e : assets)
            if (e.state == AssetEntry::Waiting) readAsset(e);
        if (auto s = doc.find("settings"); s != doc.end())
            readValue(typeDesc<RenderSettings>(), *s, &scene->data<RenderSettings>(), settingsW, 0);

        if (!problems.empty()) {
            releaseComponents();
            scene.reset();
            result.problems = std::move(problems);
            return result;
        }
        auto& ids = scene->data<SceneIds>();
        for (auto& e : objects)
        {
            if (!e.id.empty()) ids.objects[SceneIds::key(e.object.handle())] = e.id;
            if (e.hasEuler) ids.eulers[SceneIds::key(e.object.handle())] = e.euler;
        }
        for (auto& [id, ci] : componentIds) ids.components[SceneIds::key(components[ci].component->handle())] = id;
        auto& list = scene->data<SceneAssets>().list;
        for (auto& e : assets) list.push_back(e.asset);

        result.prepared.reset(new PreparedScene());
        result.prepared->scene_ = std::move(scene);
        result.prepared->pending_.reserve(components.size());
        for (auto& c : components) result.prepared->pending_.push_back({objects[c.object].object, std::move(c.component)});
        components.clear();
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
    if (!scene_) return nullptr;
    for (auto& p : pending_) scene_->attach(p.object, std::move(p.component));
    pending_.clear();
    return std::move(scene_);
}

std::shared_ptr<Asset> SceneAssets::find(std::string_view id) const {
    for (auto& a : list)
        if (a && a->id == id) return a;
    return nullptr;
}

SceneReadResult prepareScene(World& world, std::string_view text, const SceneReadOptions& options) {
    SceneReader r(world, options,
                  !options.projectFolder.empty()           ? options.projectFolder
                  : !world.options().projectFolder.empty() ? world.options().projectFolder
                                                           : std::filesystem::current_path());
    return r.read(text);
}

SceneReadResult prepareSceneFile(World& world, const std::filesystem::path& file, SceneReadOptions options) {
    if (options.fileLabel == "scene" || options.fileLabel.empty()) options.fileLabel = file.string();
    if (options.sceneName.empty()) options.sceneName = file.stem().string();
    // Files a scene names are relative to its project folder: the one asked for, the
    // world's, or the folder of the project.json above the scene (else its own folder).
    if (options.projectFolder.empty()) options.projectFolder = world.options().projectFolder;
    if (options.projectFolder.empty()) options.projectFolder = projectFolderOf(file);
    std::string text, error;
    if (!readTextFile(file, text, error)) {
        SceneReadResult r;
        r.problems.push_back({options.fileLabel, "", error});
        return r;
    }
    return prepareScene(world, text, options);
}

SceneLoadResult loadScene(World& world, std::string_view json, const SceneReadOptions& options) {
    SceneReadResult r = prepareScene(world, json, options);
    SceneLoadResult out;
    out.problems = std::move(r.problems);
    if (r.prepared) out.scene = r.prepared->finish();
    return out;
}

SceneLoadResult loadSceneFile(World& world, const std::filesystem::path& file, SceneReadOptions options) {
    SceneReadResult r = prepareSceneFile(world, file, std::move(options));
    SceneLoadResult out;
    out.problems = std::move(r.problems);
    if (r.prepared) out.scene = r.prepared->finish();
    return out;
}

std::string Problem::text() const {
    std::string s = file;
    if (!path.empty()) s += ": " + path;
    return s + ": " + message;
}

std::string problemsText(const Problems& problems) {
    std::string s;
    for (auto& p : problems) s += p.text() + "\n";
    return s;
}

}  // namespace tap
