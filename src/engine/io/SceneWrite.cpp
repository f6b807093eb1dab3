// Writing a scene back to its file format: objects and templates in scene order,
// the ids the file gave them (new ones only where a reference needs one), fields
// that differ from their construction defaults, and every asset in use. Instances
// stay instances: what differs from the file they came from is written as overrides.
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "engine/assets/AssetKinds.h"
#include "engine/base/JsonText.h"
#include "engine/io/SceneFile.h"
#include "engine/io/SceneIds.h"
#include "engine/io/SceneInstances.h"
#include "engine/io/ValueJson.h"
#include "engine/log/Log.h"
#include "engine/render/RenderSettings.h"
#include "engine/scene/ObjectNode.h"

namespace tap {

namespace {

using ojson = nlohmann::ordered_json;

// Keeps letters, digits, '_' and '-', turns a run of spaces into one '_', drops leading spaces and
// every other character: "Main Camera (2)" becomes "Main_Camera_2". A '/' is dropped too, which
// matters because ids inside instances are joined with it. A name with nothing usable left gives
// "obj".
std::string slug(std::string_view name) {
    std::string s;
    for (char c : name) {
        unsigned char u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '_' || c == '-') s += c;
        else if (c == ' ' && !s.empty() && s.back() != '_') s += '_';
    }
    return s.empty() ? std::string("obj") : s;
}

// Holds the state of a single attempt at writing. Ids are handed out while values are being
// written and remembered in the maps below, so the same object, component or asset gets the same
// id wherever it is named. When `redo` is set at the end, the document is not usable and
// writeScene starts over with a new writer.
struct SceneWriter : AssetWriteContext {
    const Scene* scene;  // null: references are written as null (the component reference)
    const SceneIds* fileIds;
    const SceneInstances* inst;
    /// Per instance: written as an instance. An instance whose objects or components
    /// were added, removed or moved about, or whose changes reach objects its file gave
    /// no id, is written out object by object instead (`unpack` collects them).
    std::vector<char> keep, unpack;
    // Set only by giveUp; `keep` stays as it is for the rest of the round, so ids already handed
    // out do not change their meaning halfway.
    bool redo = false;  // an instance turned out not to be expressible: write again
    // Keyed by the root's handle; the value indexes `inst->list`, and so `keep` and `unpack` as
    // well.
    std::unordered_map<uint64_t, int> rootOf;  // an instance's object -> the instance
    // Object and component ids share this one set. It starts with every id the file gave, so a new
    // id cannot collide with one that turns up later in the scene.
    std::unordered_set<std::string> used;
    // Filled as ids are asked for. The second pass in write() reads them to learn which entries
    // need an "id".
    std::unordered_map<uint64_t, std::string> objectIds, componentIds;
    std::vector<std::pair<size_t, SceneObject>> objectEntries;  // index into out list, object
    // Asset ids are kept unique among themselves only; they do not go through `used`. An asset of
    // a kept instance gets an id here but does not enter `assetOrder`.
    std::unordered_map<const Asset*, std::string> assetIds;
    std::vector<std::shared_ptr<Asset>> assetOrder;
    // The entry an asset's writer is filling in. It is set only around the kind->write call in
    // write(), so entry() must not be called at any other time.
    ojson* current = nullptr;

    explicit SceneWriter(const Scene* s, std::vector<char> unpackFirst = {})
        : scene(s), fileIds(s ? s->findData<SceneIds>() : nullptr), inst(s ? s->findData<SceneInstances>() : nullptr) {
        if (fileIds) {
            for (auto& [k, id] : fileIds->objects) used.insert(id);
            for (auto& [k, id] : fileIds->components) used.insert(id);
        }
        // Without instance data `keep` and `unpack` stay empty; the code that indexes them first
        // goes through a lookup in `inst`.
        if (!inst) return;
        unpack = std::move(unpackFirst);
        // The first round passes an empty list, which becomes all zeros here; later rounds bring
        // the marks collected so far.
        unpack.resize(inst->list.size(), 0);
        keep.resize(inst->list.size(), 0);
        for (size_t i = 0; i < inst->list.size(); ++i) {
            keep[i] = !unpack[i] && keepable(inst->list[i]);
            rootOf[SceneIds::key(inst->list[i].root.handle())] = static_cast<int>(i);
        }
    }

    /// Everything the instance's file brought in is still there, in its place, with
    /// the same components.
    bool keepable(const SceneInstances::Instance& in) const {
        // An object counts only while its node exists and belongs to the scene being written; one
        // moved to another scene counts as gone.
        auto here = [&](SceneObject o) {
            ObjectNode* n = o.tryNode();
            return n && n->scene == scene ? n : nullptr;
        };
        if (!here(in.root)) return false;
        for (auto& s : in.state) {
            ObjectNode* n = here(s.object);
            if (!n || !(n->parent == s.parent)) return false;
            // Counts live components only, since empty slots are skipped. The comparison goes by
            // position, so two components that swapped places also make the instance unkeepable.
            size_t k = 0;
            for (auto& c : n->components) {
                if (!c) continue;
                if (k >= s.components.size() || !(c->handle() == s.components[k].handle)) return false;
                ++k;
            }
            // Catches components missing from the end: with three recorded and two live, the loop
            // passes but k is 2.
            if (k != s.components.size()) return false;
        }
        return true;
    }

    // Marks the instance for the next round and lets this one run to its end. The caller may then
    // return any placeholder, because writeScene throws the document away.
    void giveUp(int instance) {
        unpack[static_cast<size_t>(instance)] = 1;
        redo = true;
    }

    /// The outermost kept instance that a thing of instance `i` lies in, or -1.
    int coveringOf(int i) const {
        int best = -1;
        // Does not stop at the first hit, so the outermost one wins. With a lamp instance inside a
        // room instance, both kept, a thing in the lamp yields the room; once the room is unpacked
        // it yields the lamp.
        for (; i >= 0; i = inst->list[static_cast<size_t>(i)].parent)
            if (keep[static_cast<size_t>(i)]) best = i;
        return best;
    }
    // Null when the object came from no instance file.
    const SceneInstances::Member* memberOf(SceneObject o) const {
        if (!inst) return nullptr;
        auto it = inst->objects.find(SceneIds::key(o.handle()));
        return it == inst->objects.end() ? nullptr : &it->second;
    }
    int covering(SceneObject o) const {
        const SceneInstances::Member* m = memberOf(o);
        return m ? coveringOf(m->instance) : -1;
    }
    /// Its path inside instance `k` ("ui/panel"), or empty when a step has no id.
    std::string pathIn(const SceneInstances::Member& m, int k) const {
        // Built from the inside out: each step puts the id of the enclosing instance's root in
        // front. For "panel" in an instance whose root is "ui" inside `k`, the path grows from
        // "panel" to "ui/panel", and the walk ends on reaching `k`.
        std::string path = m.id;
        int i = m.instance;
        while (!path.empty() && i != k && i >= 0) {
            const SceneInstances::Member* r = memberOf(inst->list[static_cast<size_t>(i)].root);
            if (!r || r->id.empty()) return {};
            path = r->id + "/" + path;
            i = r->instance;
        }
        // Leaving the outermost instance without meeting `k` means the thing does not lie in it,
        // which also gives an empty path.
        return i == k ? path : std::string();
    }

    // Reserves the id it returns. If "lamp" is taken it tries "lamp_2", then "lamp_3", until an
    // insert succeeds.
    std::string fresh(std::string base) {
        if (used.insert(base).second) return base;
        for (int n = 2;; ++n) {
            std::string c = base + "_" + std::to_string(n);
            if (used.insert(c).second) return c;
        }
    }

    // Asking for an id is what causes one to be made: an object with no id from the file that
    // nothing refers to is written without one.
    std::string idOfObject(SceneObject o) {
        uint64_t k = SceneIds::key(o.handle());
        if (auto it = objectIds.find(k); it != objectIds.end()) return it->second;
        std::string id;
        const SceneInstances::Member* m = memberOf(o);
        // Inside a kept instance the object has no entry of its own here, so its id has to be the
        // root's id followed by the path in the instance's file.
        if (int in = m ? coveringOf(m->instance) : -1; in >= 0) {
            std::string path = pathIn(*m, in);
            if (path.empty()) {
                giveUp(in);
                // Not stored in `objectIds`, and never seen by the caller of writeScene, since
                // giveUp has set `redo`.
                return "?";
            }
            // The recursion ends at the root: `in` is the outermost kept instance, so its root is
            // covered by no other and takes the branch below.
            id = idOfObject(inst->list[static_cast<size_t>(in)].root) + "/" + path;
        } else {
            if (fileIds)
                if (auto it = fileIds->objects.find(k); it != fileIds->objects.end()) id = it->second;
            // An object of an unpacked instance starts from the id its own file gave it, so it
            // stays "panel" where that is free and becomes "panel_2" where it is not.
            if (id.empty()) id = fresh(m && !m->id.empty() ? m->id : slug(o.name()));
        }
        objectIds[k] = id;
        return id;
    }

    // Tries the cheapest naming first: an id already given, the file's id, the path inside a kept
    // instance, the object's id if that is unambiguous for `target`, and a new id only as the last
    // resort.
    std::string idOfComponent(const Component& c, const ComponentType& target) {
        uint64_t k = SceneIds::key(c.handle());
        if (auto it = componentIds.find(k); it != componentIds.end()) return it->second;
        if (fileIds)
            if (auto it = fileIds->components.find(k); it != fileIds->components.end()) {
                componentIds[k] = it->second;
                return it->second;
            }
        const SceneInstances::Member* m = nullptr;
        if (inst)
            if (auto it = inst->components.find(k); it != inst->components.end()) m = &it->second;
        if (int in = covering(c.object()); in >= 0) {
            if (m) {
                std::string path = pathIn(*m, in);
                if (!path.empty()) return componentIds[k] = idOfObject(inst->list[static_cast<size_t>(in)].root) + "/" + path;
            }
            // Deliberately not cached, here and below: the object's id fits only for this
            // `target`. A field of another type may find a different first component and need a
            // different id.
            if (c.object().firstOfType(target) == &c) return idOfObject(c.object());
            // A component inside a kept instance has no entry here that could carry a new id, so
            // the instance must be unpacked.
            giveUp(in);
            return "?";
        }
        // An object id stands for its first component of the field's type.
        if (c.object().firstOfType(target) == &c) return idOfObject(c.object());
        // The base is the instance file's id where there is one, otherwise object name and type: a
        // Light on "Main Camera" gives "Main_Camera_Light". The entry itself receives the id in
        // the second pass of write().
        std::string id = fresh(m ? m->id : slug(c.object().name()) + "_" + c.componentType().name());
        componentIds[k] = id;
        return id;
    }

    // Besides returning the id, this puts an asset seen for the first time in line to be written,
    // unless a kept instance holds it. A null asset gives an empty id.
    std::string idOf(const std::shared_ptr<Asset>& a) override {
        if (!a) return {};
        if (auto it = assetIds.find(a.get()); it != assetIds.end()) return it->second;
        // An asset of a kept instance stays in the instance's file.
        if (inst)
            if (auto m = inst->assets.find(a.get()); m != inst->assets.end())
                if (int in = coveringOf(m->second.instance); in >= 0) {
                    std::string path = pathIn(m->second, in);
                    // Returns before `assetOrder` is touched, so the asset is referred to by path
                    // and not written a second time here.
                    return assetIds[a.get()] = idOfObject(inst->list[static_cast<size_t>(in)].root) + "/" + path;
                }
        // Falls back from the asset's own id to the type name of its kind, then to "asset".
        std::string base = a->id.empty() ? (AssetKinds::instance().find(*a) ? AssetKinds::instance().find(*a)->typeName
                                                                             : std::string("asset"))
                                         : a->id;
        std::string id = base;
        // Checks every asset id given so far, so two assets that both call themselves "wood"
        // become "wood" and "wood_2" in the order they are first asked for.
        for (int n = 2; std::any_of(assetIds.begin(), assetIds.end(), [&](auto& e) { return e.second == id; }); ++n)
            id = base + "_" + std::to_string(n);
        assetIds[a.get()] = id;
        assetOrder.push_back(a);
        return id;
    }
    ojson& entry() override { return *current; }

    static ojson vec(std::initializer_list<float> fs) {
        ojson a = ojson::array();
        for (float f : fs) a.push_back(floatJson(f));
        return a;
    }

    // Turns a value of any described type into JSON, calling itself for array elements and record
    // fields. It is not a pure conversion: references hand out ids and queue assets, so it should
    // be called only for values that really go into the document.
    ojson value(const TypeDesc& t, const void* v) {
        switch (t.kind) {
            case Kind::Bool: return *static_cast<const bool*>(v);
            case Kind::Int: return *static_cast<const int32_t*>(v);
            case Kind::Float: return floatJson(*static_cast<const float*>(v));
            case Kind::String: return *static_cast<const std::string*>(v);
            case Kind::Vec2: {
                auto& p = *static_cast<const Vec2*>(v);
                return vec({p.x, p.y});
            }
            case Kind::Vec3: {
                auto& p = *static_cast<const Vec3*>(v);
                return vec({p.x, p.y, p.z});
            }
            case Kind::Rgba: {
                auto& c = *static_cast<const Rgba*>(v);
                return vec({c.r, c.g, c.b, c.a});
            }
            case Kind::Enum: {
                int e = t.getEnum(v);
                std::string_view n = t.enumName(e);
                if (n.empty()) return e;  // a value outside the enumeration, set by code
                return std::string(n);
            }
            case Kind::ObjectRef: {
                SceneObject o = *static_cast<const SceneObject*>(v);
                ObjectNode* n = o.tryNode();
                // A reference to a destroyed object, or to one in another scene, cannot be named
                // in this file and is written as null.
                if (!n || n->scene != scene) return nullptr;
                return idOfObject(o);
            }
            case Kind::ComponentRef: {
                Component* c = resolveComponent(*static_cast<const Handle*>(v));
                if (!c) return nullptr;
                ObjectNode* n = c->object().tryNode();
                if (!n || n->scene != scene) return nullptr;
                // The field's type goes along because an object id can stand for a component only
                // relative to that type.
                return idOfComponent(*c, t.target());
            }
            case Kind::AssetRef: {
                auto a = t.getAsset(v);
                if (!a) return nullptr;
                return idOf(a);
            }
            case Kind::Array: {
                ojson a = ojson::array();
                void* mv = const_cast<void*>(v);  // arrayAt is not const; nothing is changed
                size_t n = t.arraySize(v);
                for (size_t i = 0; i < n; ++i) a.push_back(value(*t.element, t.arrayAt(mv, i)));
                return a;
            }
            case Kind::Record: {
                ojson o = ojson::object();
                // Within a record every visible field is written, also those equal to their
                // defaults; leaving out defaults happens only at the level of a component's own
                // fields.
                for (auto& f : t.fields)
                    if (!f.meta.isHidden) f.read(v, [&](const void* fv) { o[f.name] = value(*f.type, fv); });
                return o;
            }
        }
        return nullptr;
    }

    // Compared without giving ids to anything: only values that differ are written,
    // and a reference that differs from an empty default is never empty.
    static bool sameAsDefault(const TypeDesc& t, const void* v, const void* d) {
        switch (t.kind) {
            case Kind::Bool: return *static_cast<const bool*>(v) == *static_cast<const bool*>(d);
            case Kind::Int: return *static_cast<const int32_t*>(v) == *static_cast<const int32_t*>(d);
            case Kind::Float: {
                float a = *static_cast<const float*>(v), b = *static_cast<const float*>(d);
                // NaN is unequal to itself, so without the second test a field whose default is
                // NaN would be written every time.
                return a == b || (std::isnan(a) && std::isnan(b));
            }
            case Kind::String: return *static_cast<const std::string*>(v) == *static_cast<const std::string*>(d);
            case Kind::Vec2: {
                auto &a = *static_cast<const Vec2*>(v), &b = *static_cast<const Vec2*>(d);
                return a.x == b.x && a.y == b.y;
            }
            case Kind::Vec3: {
                auto &a = *static_cast<const Vec3*>(v), &b = *static_cast<const Vec3*>(d);
                return a.x == b.x && a.y == b.y && a.z == b.z;
            }
            case Kind::Rgba: {
                auto &a = *static_cast<const Rgba*>(v), &b = *static_cast<const Rgba*>(d);
                return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
            }
            case Kind::Enum: return t.getEnum(v) == t.getEnum(d);
            case Kind::ObjectRef: return *static_cast<const SceneObject*>(v) == *static_cast<const SceneObject*>(d);
            case Kind::ComponentRef: return *static_cast<const Handle*>(v) == *static_cast<const Handle*>(d);
            case Kind::AssetRef: return t.getAsset(v) == t.getAsset(d);
            case Kind::Array: {
                size_t n = t.arraySize(v);
                // The lengths must agree before elements are compared, as the loop below indexes
                // both arrays up to `n`.
                if (n != t.arraySize(d)) return false;
                for (size_t i = 0; i < n; ++i)
                    if (!sameAsDefault(*t.element, t.arrayAt(const_cast<void*>(v), i), t.arrayAt(const_cast<void*>(d), i)))
                        return false;
                return true;
            }
            // Hidden fields are never written, so a difference in one of them alone must not count
            // as a change.
            case Kind::Record:
                for (auto& f : t.fields)
                    if (!f.meta.isHidden && !sameFieldAsDefault(f, v, d)) return false;
                return true;
        }
        return false;
    }

    static bool sameFieldAsDefault(const FieldDesc& f, const void* owner, const void* defaults) {
        bool same = false;
        // read() hands the value to a callback, so the two calls are nested to have both values at
        // hand at once. `same` stays false if a callback is not run.
        f.read(owner, [&](const void* v) { f.read(defaults, [&](const void* d) { same = sameAsDefault(*f.type, v, d); }); });
        return same;
    }

    // Writes one component in full: its type, the file's id if it had one, and the fields that
    // differ from the prototype. An id made for a reference later on is added by write().
    ojson component(const Component& c) {
        const ComponentType& type = c.componentType();
        ojson e = ojson::object();
        e["type"] = type.name();
        if (fileIds)
            if (auto it = fileIds->components.find(SceneIds::key(c.handle())); it != fileIds->components.end()) {
                e["id"] = it->second;
                // Recorded so that idOfComponent and the second pass of write() find the same id.
                componentIds[SceneIds::key(c.handle())] = it->second;
            }
        if (!c.enabled()) e["enabled"] = false;
        const Component* proto = type.prototype();
        for (auto& f : type.fields()) {
            if (f.meta.isHidden) continue;
            const void* owner = static_cast<const void*>(&c);
            // Without a prototype there is nothing to compare with, so every visible field is
            // written.
            if (proto && sameFieldAsDefault(f, owner, static_cast<const void*>(proto))) continue;
            f.read(owner, [&](const void* v) { e[f.name] = value(*f.type, v); });
        }
        return e;
    }

    /// The rotation as the files wrote it while it is still the one they give.
    Vec3 eulerOf(SceneObject o, const Quat& q) const {
        // One rotation has many Euler forms, such as the same angles with a full turn added, so
        // converting back could change numbers nobody edited.
        Vec3 r = q.toEuler();
        if (fileIds)
            if (auto it = fileIds->eulers.find(SceneIds::key(o.handle())); it != fileIds->eulers.end()) {
                Quat f = Quat::fromEuler(it->second).normalized();
                // Exact on purpose: the file's angles are used only if they lead to precisely the
                // current quaternion. Any change to the rotation, however small, falls back to the
                // converted angles.
                if (f.w == q.w && f.x == q.x && f.y == q.y && f.z == q.z) r = it->second;
            }
        return r;
    }

    static bool same(Vec3 a, Vec3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
    // Compares the stored numbers, not the rotation they mean: q and -q count as different.
    static bool same(Quat a, Quat b) { return a.w == b.w && a.x == b.x && a.y == b.y && a.z == b.z; }

    /// What differs inside a kept instance from what its file gave: one entry an object.
    ojson overrides(int i) {
        // Compares with the state recorded for the instance, not with construction defaults. A
        // field set back to its type's default is therefore still written when the instance's file
        // gave it another value.
        ojson list = ojson::array();
        for (auto& s : inst->list[static_cast<size_t>(i)].state) {
            ObjectNode& n = s.object.node();
            ojson o = ojson::object();
            if (n.name != s.name) o["name"] = n.name;
            if (n.tag != s.tag) o["tag"] = n.tag;
            if (n.activeSelf != s.active) o["active"] = n.activeSelf;
            if (n.layer != s.layer) o["layer"] = n.layer;
            if (!same(n.localPosition, s.position)) o["position"] = vec({n.localPosition.x, n.localPosition.y, n.localPosition.z});
            if (!same(n.localRotation, s.rotation)) {
                Vec3 r = eulerOf(s.object, n.localRotation);
                o["rotation"] = vec({r.x, r.y, r.z});
            }
            if (!same(n.localScale, s.scale)) o["scale"] = vec({n.localScale.x, n.localScale.y, n.localScale.z});
            // The k-th entry of a type names the k-th component of that type: entries
            // without changes stand in front of a changed one of the same type.
            std::vector<std::pair<const ComponentType*, ojson>> changes;
            std::unordered_map<const ComponentType*, size_t> lastChanged;
            size_t k = 0;
            for (auto& c : n.components) {
                if (!c) continue;
                // Indexing without a bounds check relies on keepable(), which found the same live
                // components in the same order when this writer was built. The scene must not
                // change while it is being written.
                const SceneInstances::ComponentState& was = s.components[k++];
                const ComponentType& type = c->componentType();
                ojson e = ojson::object();
                e["type"] = type.name();
                if (c->enabled() != was.enabled) e["enabled"] = c->enabled();
                for (auto& f : type.fields()) {
                    if (f.meta.isHidden) continue;
                    f.read(static_cast<const void*>(c.get()), [&](const void* v) {
                        f.read(static_cast<const void*>(was.values.get()), [&](const void* before) {
                            if (!sameAsDefault(*f.type, v, before)) e[f.name] = value(*f.type, v);
                        });
                    });
                }
                // "type" is always present, so a size above one means something changed. The last
                // changed index of each type is what remains.
                if (e.size() > 1) lastChanged[&type] = changes.size();
                changes.emplace_back(&type, std::move(e));
            }
            ojson comps = ojson::array();
            for (size_t ci = 0; ci < changes.size(); ++ci) {
                auto it = lastChanged.find(changes[ci].first);
                // For components A, B, A with a change only in the second A, lastChanged holds
                // index 2 for A. Both A entries are written, the first with just its type, and B
                // is left out. If only the first A had changed, the second would be dropped.
                if (it != lastChanged.end() && ci <= it->second) comps.push_back(std::move(changes[ci].second));
            }
            if (!comps.empty()) o["components"] = std::move(comps);
            // Comes before the path is looked up, so an object without an id forces unpacking only
            // if it has a change to write.
            if (o.empty()) continue;
            const SceneInstances::Member* m = memberOf(s.object);
            std::string path = m ? pathIn(*m, i) : std::string();
            if (path.empty()) {
                giveUp(i);
                return ojson::array();
            }
            ojson entry = ojson::object();
            entry["object"] = path;
            for (auto& [key, v] : o.items()) entry[key] = std::move(v);
            list.push_back(std::move(entry));
        }
        return list;
    }

    // Writes one entry without its own id, since a later object may still ask for it. The root of
    // a kept instance comes through here as well: it gets its usual fields plus "instance" and the
    // overrides for what lies inside.
    ojson object(SceneObject o) {
        ObjectNode& n = o.node();
        ojson e = ojson::object();
        e["name"] = n.name;
        int placed = -1;
        if (inst)
            if (auto r = rootOf.find(SceneIds::key(o.handle())); r != rootOf.end() && keep[static_cast<size_t>(r->second)]) {
                placed = r->second;
                e["instance"] = inst->list[static_cast<size_t>(placed)].file;
            }
        if (n.tag != "Untagged") e["tag"] = n.tag;
        if (!n.activeSelf) e["active"] = false;
        if (n.layer != kDefaultLayer) e["layer"] = n.layer;
        // Naming the parent gives it an id if it had none, so parents always end up with one.
        if (SceneObject p = n.parent) e["parent"] = idOfObject(p);
        if (!(n.localPosition.x == 0 && n.localPosition.y == 0 && n.localPosition.z == 0))
            e["position"] = vec({n.localPosition.x, n.localPosition.y, n.localPosition.z});
        if (!n.localRotation.sameAs(Quat::identity())) {
            Vec3 r = eulerOf(o, n.localRotation);
            e["rotation"] = vec({r.x, r.y, r.z});
        }
        if (!(n.localScale.x == 1 && n.localScale.y == 1 && n.localScale.z == 1))
            e["scale"] = vec({n.localScale.x, n.localScale.y, n.localScale.z});
        ojson comps = ojson::array();
        // Empty slots are left out; the second pass of write() counts on this when it matches
        // entries to live components.
        for (auto& c : n.components)
            if (c) comps.push_back(component(*c));
        if (!comps.empty()) e["components"] = std::move(comps);
        if (placed >= 0)
            if (ojson ov = overrides(placed); !ov.empty()) e["overrides"] = std::move(ov);
        return e;
    }

    // The order matters: listed assets claim their ids first, objects are written and thereby ask
    // for ids and assets, then ids are put into the entries, and only then is the asset list
    // worked through.
    ojson write() {
        ojson doc = ojson::object();
        // Assets the file listed keep their place (and their ids) first.
        if (auto* a = scene->findData<SceneAssets>())
            for (auto& asset : a->list)
                if (asset) idOf(asset);

        ojson objects = ojson::array(), templates = ojson::array();
        std::vector<SceneObject> all = scene->objects(true);
        if (inst) std::erase_if(all, [&](SceneObject o) { return covering(o) >= 0; });  // what a kept instance holds is in its file
        for (SceneObject o : all) (o.isTemplate() ? templates : objects).push_back(object(o));
        // Ids last: a reference anywhere may have asked for one.
        size_t oi = 0, ti = 0;
        // Walks `all` in the same order as the pass above, so the two counters find each object's
        // entry in whichever list it went to.
        for (SceneObject o : all) {
            ojson& e = o.isTemplate() ? templates[ti++] : objects[oi++];
            uint64_t k = SceneIds::key(o.handle());
            std::string id;
            if (auto it = objectIds.find(k); it != objectIds.end()) id = it->second;
            else if (fileIds)
                if (auto it2 = fileIds->objects.find(k); it2 != fileIds->objects.end()) id = it2->second;
            if (auto comps = e.find("components"); comps != e.end()) {
                size_t ci = 0;
                for (Component* c : o.components()) {
                    auto it = componentIds.find(SceneIds::key(c->handle()));
                    // Pairs entries and components by position: object() wrote one entry for each
                    // live component, in order. `ci` must advance before the `continue` below.
                    ojson& ce = (*comps)[ci++];
                    if (it == componentIds.end() || ce.contains("id")) continue;
                    // An ordered object appends new keys at its end, so the entry is rebuilt to
                    // place "id" right after "type".
                    ojson withId = ojson::object();
                    withId["type"] = ce["type"];
                    withId["id"] = it->second;
                    for (auto& [key, v] : ce.items())
                        if (key != "type") withId[key] = std::move(v);
                    ce = std::move(withId);
                }
            }
            // Neither the file nor a reference gave it an id, so the entry stays without one.
            if (id.empty()) continue;
            ojson withId = ojson::object();
            withId["id"] = id;
            for (auto& [key, v] : e.items()) withId[key] = std::move(v);
            e = std::move(withId);
        }

        ojson assets = ojson::array();
        // Writing an asset may name further assets (a material's texture): go on
        // until the list stops growing.
        for (size_t i = 0; i < assetOrder.size(); ++i) {
            // A copy of the pointer, not a reference into the list: the writer below may call
            // idOf, which appends to `assetOrder` and can move its storage.
            std::shared_ptr<Asset> a = assetOrder[i];
            const AssetKind* kind = AssetKinds::instance().find(*a);
            ojson e = ojson::object();
            e["id"] = assetIds[a.get()];
            e["type"] = kind ? kind->typeName : std::string("?");
            current = &e;
            if (kind && kind->write) kind->write(*a, *this);
            else log().warning("scene writer: asset '" + assetIds[a.get()] + "' has no writer; only its id is written");
            // Cleared before `e` is moved from and goes out of scope, so no pointer to it is left
            // behind.
            current = nullptr;
            assets.push_back(std::move(e));
        }
        if (!assets.empty()) doc["assets"] = std::move(assets);
        // Written even when empty, unlike the assets and templates around it.
        doc["objects"] = std::move(objects);
        if (!templates.empty()) doc["templates"] = std::move(templates);
        if (auto* s = scene->findData<RenderSettings>()) {
            RenderSettings defaults;
            // All or nothing: one visible setting that differs from a fresh RenderSettings causes
            // every visible setting to be written.
            if (!sameAsDefault(typeDesc<RenderSettings>(), s, &defaults)) doc["settings"] = value(typeDesc<RenderSettings>(), s);
        }
        return doc;
    }
};

}  // namespace

// Repeats until a round finishes without giveUp. Only kept instances can be given up and a marked
// one is not kept again, so the number of rounds is at most the number of instances plus one.
nlohmann::ordered_json writeScene(const Scene& scene) {
    std::vector<char> unpack;
    for (;;) {
        SceneWriter w(&scene, unpack);
        ojson doc = w.write();
        if (!w.redo) return doc;
        // Each round writes at least one more instance out object by object.
        unpack = std::move(w.unpack);
        log().warning("scene writer: an instance in '" + scene.name() +
                      "' changed in a way overrides cannot say; its objects are written out in full");
    }
}

// Works without a scene, so there are no file ids or instances to consult. Assets are written as
// ids only, and the list of assets to write is dropped with the writer.
nlohmann::ordered_json valueJson(const TypeDesc& type, const void* value) {
    SceneWriter w(nullptr);
    return w.value(type, value);
}

std::string writeSceneText(const Scene& scene) { return jsonText(writeScene(scene)); }

// Returns whether the write succeeded. `error` may be null and is left untouched on success.
bool saveScene(const Scene& scene, const std::filesystem::path& file, std::string* error) {
    std::string err;
    bool ok = writeTextFileAtomic(file, writeSceneText(scene), err);
    if (!ok && error) *error = err;
    return ok;
}

}  // namespace tap
