#pragma once
// Descriptions of value types that fields can hold. Scene files, cloning, the
// editor panel and the component reference all walk these; nothing keeps a second list.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/math/Vec.h"
#include "engine/scene/Component.h"
#include "engine/scene/SceneObject.h"

namespace tap {

class ComponentType;
struct FieldDesc;

enum class Kind {
    Bool,
    Int,
    Float,
    String,
    Vec2,
    Vec3,
    Rgba,
    Enum,
    ObjectRef,     // SceneObject
    ComponentRef,  // Ref<T>
    AssetRef,      // std::shared_ptr<T> of an asset type
    Array,         // std::vector<E>
    Record,        // a plain struct with registered fields
};

std::string_view kindName(Kind k);

/// Base of every asset type (materials, clips, textures, meshes, fonts, animation clips).
struct Asset {
    virtual ~Asset() = default;
    std::string id;    // the id in the scene file
    std::string path;  // the file it came from, relative to the project folder (may be empty)
};

struct TypeDesc {
    Kind kind{};
    std::string name;  // "float", "Vec3", "QWQ", "Ref<MainLine>", "Material", "array<float>"
    size_t size = 0;

    void (*copy)(void* dst, const void* src) = nullptr;

    // Enum: names and values in declaration order; stored as the enum's own type.
    std::vector<std::pair<std::string, int>> enumValues{};
    int (*getEnum)(const void*) = nullptr;
    void (*setEnum)(void*, int) = nullptr;

    // ComponentRef: the target type.
    const ComponentType& (*target)() = nullptr;

    // AssetRef: the asset type name ("Material") and shared_ptr<Asset> access.
    std::shared_ptr<Asset> (*getAsset)(const void*) = nullptr;
    /// Stores the asset; false when it is not of the right type.
    bool (*setAsset)(void*, std::shared_ptr<Asset>) = nullptr;

    // Array
    const TypeDesc* element = nullptr;
    size_t (*arraySize)(const void*) = nullptr;
    void (*arrayResize)(void*, size_t) = nullptr;
    void* (*arrayAt)(void*, size_t) = nullptr;

    // Record
    std::vector<FieldDesc> fields;
    const FieldDesc* field(std::string_view name) const;

    /// The name an enum value goes by, or empty when the value is outside the enumeration.
    std::string_view enumName(int value) const;
    /// Looks a name up; false when it is not one of the enumeration's names.
    bool enumValue(std::string_view name, int& out) const;
};

/// Presentation of a field for the editor and the docs.
struct FieldMeta {
    bool isHidden = false;  // kept at its construction default; not set by scenes
    std::string helpText;
    std::string headerText;  // a heading shown before this field
    bool hasRange = false;
    float rangeMin = 0, rangeMax = 0;
    /// Context-menu items: label and the name of the method they call.
    std::vector<std::pair<std::string, std::string>> menuItems;

    // Chained from a registration: TAP_FIELD(x).help("...").range(0, 1);
    FieldMeta& hidden() { isHidden = true; return *this; }
    FieldMeta& help(std::string text) { helpText = std::move(text); return *this; }
    FieldMeta& header(std::string text) { headerText = std::move(text); return *this; }
    FieldMeta& range(float lo, float hi) { hasRange = true; rangeMin = lo; rangeMax = hi; return *this; }
    FieldMeta& menuItem(std::string label, std::string method) {
        menuItems.emplace_back(std::move(label), std::move(method));
        return *this;
    }
};

/// A field of a component or a record. The owner is the Component base of a component
/// (a component's fields may live on any of its registered base types) or the record.
///
/// A stored field is a member that is read and written in place. A property is a value
/// behind a getter and a setter: every write through the table (scene files, cloning,
/// editor commands) goes through the setter, so the component learns of the change.
struct FieldDesc {
    std::string name;
    const TypeDesc* type = nullptr;
    FieldMeta meta;

    using ReadFn = std::function<void(const void* value)>;
    using EditFn = std::function<void(void* value)>;

    bool isProperty() const { return !place; }
    /// Calls `fn` with the field's value (a property's: what its getter returns).
    void read(const void* owner, const ReadFn& fn) const {
        if (place) fn(place(const_cast<void*>(owner)));
        else getter(owner, fn);
    }
    /// Calls `fn` with the value to change; a property's setter then gets the result.
    void write(void* owner, const EditFn& fn) const {
        if (place) fn(place(owner));
        else setter(owner, fn);
    }
    /// A stored field's place in its owner. A property has none: use read() and write().
    void* at(void* owner) const;
    const void* at(const void* owner) const { return at(const_cast<void*>(owner)); }

    // Set by the builders.
    std::function<void*(void* owner)> place;  // stored fields
    std::function<void(const void* owner, const ReadFn&)> getter;  // properties
    std::function<void(void* owner, const EditFn&)> setter;        // properties
};

// ---------------------------------------------------------------- type lookup

template <class T, class = void>
struct TypeDescOf;  // specialised below and by TAP_ENUM / TAP_RECORD / TAP_ASSET

template <class T>
const TypeDesc& typeDesc() {
    return TypeDescOf<std::remove_cv_t<T>>::get();
}

namespace detail {
template <class T>
void copyValue(void* d, const void* s) {
    *static_cast<T*>(d) = *static_cast<const T*>(s);
}
template <class T>
TypeDesc makeSimple(Kind k, std::string name) {
    TypeDesc t;
    t.kind = k;
    t.name = std::move(name);
    t.size = sizeof(T);
    t.copy = &copyValue<T>;
    return t;
}
}  // namespace detail

#define TAP_SIMPLE_TYPE(T, K, N)                                    \
    template <>                                                     \
    struct TypeDescOf<T> {                                          \
        static const TypeDesc& get() {                              \
            static const TypeDesc d = detail::makeSimple<T>(K, N);  \
            return d;                                               \
        }                                                           \
    };
TAP_SIMPLE_TYPE(bool, Kind::Bool, "bool")
TAP_SIMPLE_TYPE(int32_t, Kind::Int, "int")
TAP_SIMPLE_TYPE(float, Kind::Float, "float")
TAP_SIMPLE_TYPE(std::string, Kind::String, "string")
TAP_SIMPLE_TYPE(Vec2, Kind::Vec2, "Vec2")
TAP_SIMPLE_TYPE(Vec3, Kind::Vec3, "Vec3")
TAP_SIMPLE_TYPE(Rgba, Kind::Rgba, "Rgba")
TAP_SIMPLE_TYPE(SceneObject, Kind::ObjectRef, "SceneObject")
#undef TAP_SIMPLE_TYPE

const std::string& componentTypeName(const ComponentType& t);

template <class T>
struct TypeDescOf<Ref<T>> {
    static const TypeDesc& get() {
        static const TypeDesc d = [] {
            TypeDesc t;
    t.kind = Kind::ComponentRef;
    t.name = "Ref";
            t.size = sizeof(Ref<T>);
            t.copy = &detail::copyValue<Ref<T>>;
            t.target = [] () -> const ComponentType& { return componentTypeOf<T>(); };
            return t;
        }();
        return d;
    }
};

template <class E>
struct TypeDescOf<std::vector<E>> {
    static const TypeDesc& get() {
        static const TypeDesc d = [] {
            const TypeDesc& e = typeDesc<E>();
            TypeDesc t;
    t.kind = Kind::Array;
    t.name = "array<" + e.name + ">";
            t.size = sizeof(std::vector<E>);
            t.copy = &detail::copyValue<std::vector<E>>;
            t.element = &e;
            t.arraySize = [](const void* v) { return static_cast<const std::vector<E>*>(v)->size(); };
            t.arrayResize = [](void* v, size_t n) { static_cast<std::vector<E>*>(v)->resize(n); };
            t.arrayAt = [](void* v, size_t i) -> void* { return &(*static_cast<std::vector<E>*>(v))[i]; };
            return t;
        }();
        return d;
    }
};

/// Asset references: std::shared_ptr<A> where A derives from Asset and was declared
/// with TAP_ASSET(A, "Name").
template <class A>
struct AssetName;

template <class A>
struct TypeDescOf<std::shared_ptr<A>, std::enable_if_t<std::is_base_of_v<Asset, A>>> {
    static const TypeDesc& get() {
        static const TypeDesc d = [] {
            TypeDesc t;
    t.kind = Kind::AssetRef;
    t.name = AssetName<A>::value;
            t.size = sizeof(std::shared_ptr<A>);
            t.copy = &detail::copyValue<std::shared_ptr<A>>;
            t.getAsset = [](const void* p) -> std::shared_ptr<Asset> {
                return *static_cast<const std::shared_ptr<A>*>(p);
            };
            t.setAsset = [](void* p, std::shared_ptr<Asset> a) {
                auto typed = std::dynamic_pointer_cast<A>(a);
                if (a && !typed) return false;
                *static_cast<std::shared_ptr<A>*>(p) = std::move(typed);
                return true;
            };
            return t;
        }();
        return d;
    }
};

#define TAP_ASSET(A, NAME)                         \
    template <>                                    \
    struct tap::AssetName<A> {                     \
        static constexpr const char* value = NAME; \
    };

/// TAP_ENUM(QWQ, {"a", QWQ::a}, {"b", QWQ::b}): an enumeration known by names.
#define TAP_ENUM(E, ...)                                                                     \
    template <>                                                                              \
    struct tap::TypeDescOf<E> {                                                              \
        static const tap::TypeDesc& get() {                                                  \
            static const tap::TypeDesc d = [] {                                              \
                tap::TypeDesc t = tap::detail::makeSimple<E>(tap::Kind::Enum, #E);           \
                std::initializer_list<std::pair<const char*, E>> values{__VA_ARGS__};        \
                for (auto& [n, v] : values) t.enumValues.emplace_back(n, static_cast<int>(v)); \
                t.getEnum = [](const void* p) { return static_cast<int>(*static_cast<const E*>(p)); }; \
                t.setEnum = [](void* p, int v) { *static_cast<E*>(p) = static_cast<E>(v); }; \
                return t;                                                                    \
            }();                                                                             \
            return d;                                                                        \
        }                                                                                    \
    };

/// Plain records: TAP_RECORD(Key, { TAP_FIELD(time); TAP_FIELD(at); }) after the struct.
template <class R>
class RecordBuilder {
public:
    using Type = R;
    explicit RecordBuilder(TypeDesc& t) : t_(t) {}
    template <class V>
    FieldMeta& field(V R::*member, std::string name) {
        FieldDesc f;
        f.name = std::move(name);
        f.type = &typeDesc<V>();
        f.place = [member](void* owner) -> void* { return &(static_cast<R*>(owner)->*member); };
        t_.fields.push_back(std::move(f));
        return t_.fields.back().meta;
    }

private:
    TypeDesc& t_;
};

#define TAP_RECORD(R, ...) TAP_RECORD_NAMED(R, #R, __VA_ARGS__)

/// A record that level makers know by a name of its own, where the C++ name would not
/// tell it from others: TAP_RECORD_NAMED(tap::game::ScaleMax::Max, "ScaleMax.Max", {...}).
#define TAP_RECORD_NAMED(R, NAME, ...)                                         \
    template <>                                                                \
    struct tap::TypeDescOf<R> {                                                \
        static const tap::TypeDesc& get() {                                    \
            static const tap::TypeDesc d = [] {                                \
                tap::TypeDesc desc = tap::detail::makeSimple<R>(tap::Kind::Record, NAME); \
                tap::RecordBuilder<R> t(desc);                                 \
                [[maybe_unused]] tap::RecordBuilder<R>& r = t;                 \
                __VA_ARGS__                                                    \
                return desc;                                                   \
            }();                                                               \
            return d;                                                          \
        }                                                                      \
    };

namespace detail {
template <class Builder>
using BuiltType = typename std::remove_cvref_t<Builder>::Type;
}  // namespace detail

/// A field whose scene name is its member's name, in a registration body (a component's
/// or a record's): TAP_FIELD(Speed).help("...") is t.field(&MainLine::Speed, "Speed").help("...").
/// A field whose scene name differs from the member keeps the explicit form.
#define TAP_FIELD(member) t.field(&::tap::detail::BuiltType<decltype(t)>::member, #member)

}  // namespace tap
