#pragma once
// One registration per component type: what the rest of the system knows of it by
// name. Fields (name, type, default, hidden, help, header, range, menu items),
// properties (a getter and a setter), methods that timers and buttons call by name,
// editor commands (label -> method) and the add-component menu path.
//
//   // MainLine.cpp
//   TAP_REGISTER(MainLine, tap::Behaviour) {
//       t.menu("Tapline/Line/MainLine");
//       TAP_FIELD(tail).help("template of every body segment");
//       t.method("setPercentage", &MainLine::setPercentage);
//   }
//
// and, in the class body, TAP_COMPONENT(MainLine).
//
// A family shares a base type that registers the common fields, methods and commands
// once (TAP_REGISTER(Trigger, tap::Behaviour)); each member registers with that base
// (TAP_REGISTER(SpeedTrigger, Trigger)) and lists the base's fields first. The base may
// be abstract. When the registry is finished, every command and field menu item must
// name a registered method without an argument, or the registration is refused with
// the type and the label.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "engine/reflect/Type.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/Component.h"

namespace tap {

/// The argument a button binding or a command may pass to a method.
using MethodArg = std::variant<std::monostate, bool, int32_t, float, std::string>;

struct MethodDesc {
    std::string name;
    Kind argKind = Kind::Bool;  // meaningful when hasArg
    bool hasArg = false;
    std::function<void(Component&, const MethodArg&)> call;
};

struct CommandDesc {
    std::string label;   // "To TXT File"
    std::string method;  // the registered method it calls
};

class ComponentType {
public:
    const std::string& name() const { return name_; }
    const ComponentType* base() const { return base_; }
    bool isAbstract() const { return !factory_; }
    bool derivesFrom(const ComponentType& other) const;
    /// A new component with its construction defaults.
    std::unique_ptr<Component> create() const;

    /// Every field, base type's first, in declaration order.
    const std::vector<FieldDesc>& fields() const { return ready().fields_; }
    const FieldDesc* field(std::string_view name) const;
    /// The methods registered on this type itself (method() also finds the base's).
    const std::vector<MethodDesc>& methods() const { return methods_; }
    const MethodDesc* method(std::string_view name) const;
    /// Every editor command, base type's first.
    const std::vector<CommandDesc>& commands() const { return ready().commands_; }
    const std::string& menuPath() const { return menu_; }
    const std::string& help() const { return help_; }
    /// Editor-only components (tools that run in the editor too).
    bool runsInEditor() const { return runsInEditor_; }
    /// Whether the type (or a base between it and Behaviour) has its own onFrame or
    /// onLateFrame: the world calls these hooks only on behaviours whose type has them.
    bool hasOwnFrame() const { return (hooks_ & kOwnFrame) != 0; }
    bool hasOwnLateFrame() const { return (hooks_ & kOwnLateFrame) != 0; }
    static constexpr unsigned kOwnFrame = 1, kOwnLateFrame = 2;
    /// A prototype holding the construction defaults of every field.
    const Component* prototype() const { return prototype_.get(); }
    /// Types deriving from this one, itself included (for lookups by base type).
    const std::vector<const ComponentType*>& family() const { return ready().family_; }

    /// Calls a registered method by name; false when there is none.
    bool call(Component& c, std::string_view method, const MethodArg& arg = {}) const;

    // --- registration (used by TAP_REGISTER)
    ComponentType(std::string name) : name_(std::move(name)) {}
    void setBase(const ComponentType* base);
    void setFactory(std::function<std::unique_ptr<Component>()> f);
    FieldMeta& addField(FieldDesc f);
    void addMethod(MethodDesc m);
    void addCommand(CommandDesc c) { commands_.push_back(std::move(c)); }
    void setMenu(std::string path) { menu_ = std::move(path); }
    void setHelp(std::string help) { help_ = std::move(help); }
    void setRunsInEditor(bool b) { runsInEditor_ = b; }
    void setHooks(unsigned mask) { hooks_ = mask; }
    /// Joins the base type's fields and commands and the families, and checks that
    /// commands and menu items name methods; done once all types registered. Throws
    /// std::logic_error naming the type and what is wrong.
    void finish();
    void setRegistered() { registered_ = true; }

private:
    /// This type, finished (the registry is finished on first use).
    const ComponentType& ready() const;
    void join();
    void check() const;

    std::string name_;
    const ComponentType* base_ = nullptr;
    std::function<std::unique_ptr<Component>()> factory_;
    std::unique_ptr<Component> prototype_;
    std::vector<FieldDesc> fields_;
    std::vector<MethodDesc> methods_;
    std::vector<CommandDesc> commands_;
    std::vector<const ComponentType*> family_;
    std::string menu_, help_;
    bool runsInEditor_ = false;
    unsigned hooks_ = kOwnFrame | kOwnLateFrame;  // until registered: called as before
    bool registered_ = false;
    bool finished_ = false;
    std::string error_;  // why the registration was refused
};

/// Every registered component type, by name.
class ComponentRegistry {
public:
    static ComponentRegistry& instance();
    const ComponentType* find(std::string_view name) const;
    /// The registered name closest to `name` (for "did you mean" in error reports).
    std::string closest(std::string_view name) const;
    std::vector<const ComponentType*> all() const;
    void add(ComponentType* t);
    /// Joins every type with its base (registration order across files is free). The
    /// first world of a program does it; worlds made at once on several threads (a
    /// level check's runs) wait for the one that does.
    void finishAll() const;

private:
    std::map<std::string, ComponentType*, std::less<>> types_;
    mutable std::atomic<bool> finished_{false};
    mutable std::mutex finishing_;
};

/// Edit distance, for "did you mean" suggestions.
size_t editDistance(std::string_view a, std::string_view b);
/// The candidate closest to `name`, or empty when none is close.
std::string closestName(std::string_view name, const std::vector<std::string_view>& candidates);

template <class T>
ComponentType& mutableComponentType();

template <class T>
const ComponentType& componentTypeOf() {
    return mutableComponentType<T>();
}

/// Builder handed to a registration body.
template <class T>
class TypeBuilder {
public:
    using Type = T;
    explicit TypeBuilder(ComponentType& t) : t_(t) {}

    /// A stored field: TAP_FIELD(Speed), or t.field(&T::member, "scene name") where
    /// the scene's name differs from the member's. The member may belong to a base class.
    template <class V, class Owner>
    FieldMeta& field(V Owner::*member, std::string name) {
        static_assert(std::is_base_of_v<Owner, T> || std::is_same_v<Owner, T>);
        FieldDesc f;
        f.name = std::move(name);
        f.type = &typeDesc<V>();
        // The owner is the Component base of a T, or of any type deriving from T.
        f.place = [member](void* owner) -> void* { return &(self(owner).*member); };
        return t_.addField(std::move(f));
    }
    /// A property: a value that scenes, cloning and commands read through `getter`
    /// and write through `setter`, so the component learns of every change:
    ///   t.property("size", &BoxCollider::size, &BoxCollider::setSize);
    /// `getter` is called on a const T (member function or callable), `setter` with
    /// the new value. The setter also runs on components that are not attached yet (a
    /// clone being filled, a scene being read, maybe off the world's thread).
    template <class G, class S>
    FieldMeta& property(std::string name, G getter, S setter) {
        using V = std::remove_cvref_t<std::invoke_result_t<G, const T&>>;
        static_assert(std::is_invocable_v<S, T&, V>, "the setter takes the getter's value type");
        FieldDesc f;
        f.name = std::move(name);
        f.type = &typeDesc<V>();
        f.getter = [getter](const void* owner, const FieldDesc::ReadFn& fn) {
            const V v = std::invoke(getter, std::as_const(self(const_cast<void*>(owner))));
            fn(&v);
        };
        f.setter = [getter, setter](void* owner, const FieldDesc::EditFn& fn) {
            T& c = self(owner);
            V v = std::invoke(getter, std::as_const(c));
            fn(&v);
            std::invoke(setter, c, std::move(v));
        };
        return t_.addField(std::move(f));
    }
    template <class Owner>
    void method(std::string name, void (Owner::*m)()) {
        MethodDesc d;
        d.name = std::move(name);
        d.call = [m](Component& c, const MethodArg&) { (static_cast<T&>(c).*m)(); };
        t_.addMethod(std::move(d));
    }
    template <class Owner, class A>
    void method(std::string name, void (Owner::*m)(A)) {
        using V = std::remove_cvref_t<A>;
        MethodDesc d;
        d.name = std::move(name);
        d.hasArg = true;
        d.argKind = typeDesc<V>().kind;
        d.call = [m](Component& c, const MethodArg& a) {
            const V* v = std::get_if<V>(&a);
            (static_cast<T&>(c).*m)(v ? *v : V{});
        };
        t_.addMethod(std::move(d));
    }
    void command(std::string label, std::string method) { t_.addCommand({std::move(label), std::move(method)}); }
    void menu(std::string path) { t_.setMenu(std::move(path)); }
    void help(std::string text) { t_.setHelp(std::move(text)); }
    void runsInEditor() { t_.setRunsInEditor(true); }

private:
    static T& self(void* owner) { return static_cast<T&>(*static_cast<Component*>(owner)); }
    ComponentType& t_;
};

namespace detail {
struct Registration {
    template <class F>
    explicit Registration(F&& f) { f(); }
};
}  // namespace detail

}  // namespace tap

template <class T>
::tap::ComponentType& tap::mutableComponentType() {
    static ::tap::ComponentType type(T::kTypeName);
    return type;
}

namespace tap::detail {
/// A hook the type inherits from Behaviour untouched is a pointer to a member of
/// Behaviour; one that the type or a base in between declares is not.
template <class F, class L>
constexpr unsigned hooksOf(F, L) {
    return (std::is_same_v<F, void (Behaviour::*)()> ? 0u : ComponentType::kOwnFrame) |
           (std::is_same_v<L, void (Behaviour::*)()> ? 0u : ComponentType::kOwnLateFrame);
}
}  // namespace tap::detail

/// In the class body: names the type for the engine and declares its registration.
#define TAP_COMPONENT(T)                                                     \
public:                                                                      \
    const ::tap::ComponentType& componentType() const override {             \
        return ::tap::componentTypeOf<T>();                                  \
    }                                                                        \
    static constexpr const char* kTypeName = #T;                             \
    static void reflect(::tap::TypeBuilder<T>& t);                           \
    template <class Self = T>                                                \
    static constexpr unsigned tapHooks() {                                   \
        if constexpr (std::is_base_of_v<::tap::Behaviour, Self>)             \
            return ::tap::detail::hooksOf(&Self::onFrame, &Self::onLateFrame); \
        else                                                                 \
            return 0;                                                        \
    }                                                                        \
                                                                             \
private:

#define TAP_CONCAT_INNER(a, b) a##b
#define TAP_CONCAT(a, b) TAP_CONCAT_INNER(a, b)

/// At global scope in the component's source, followed by the registration body
/// (a member function, so private methods can be named), with a TypeBuilder `t`.
/// BASE is the registered base component type (tap::Behaviour, tap::Component, ...).
///
///   TAP_REGISTER(tap::game::MainLine, tap::Behaviour) {
///       TAP_FIELD(Speed);
///   }
#define TAP_REGISTER(T, BASE)                                                        \
    static ::tap::detail::Registration TAP_CONCAT(tapRegistration_, __COUNTER__){[] { \
        ::tap::detail::registerType<T, BASE>();                                      \
    }};                                                                              \
    void T::reflect([[maybe_unused]] ::tap::TypeBuilder<T>& t)

namespace tap::detail {
void registerRoot(ComponentType& type, const ComponentType* base,
                  std::function<std::unique_ptr<Component>()> factory);

template <class T, class Base>
void registerType() {
    static_assert(std::is_base_of_v<Base, T>);
    auto& type = mutableComponentType<T>();
    std::function<std::unique_ptr<Component>()> factory;
    if constexpr (!std::is_abstract_v<T>) factory = [] { return std::unique_ptr<Component>(new T()); };
    const ComponentType* base = nullptr;
    if constexpr (!std::is_same_v<Base, Component> && !std::is_same_v<Base, Behaviour>)
        base = &mutableComponentType<Base>();
    registerRoot(type, base, std::move(factory));
    type.setHooks(T::tapHooks());
    TypeBuilder<T> t(type);
    T::reflect(t);
}
}  // namespace tap::detail
