#pragma once
// The names a scene file gives a component type and its fields, taken from their
// registration, for tools that write scene JSON: a field renamed in the code fails the
// build (the member is gone) and one renamed in its registration changes the tools'
// output with it, never a level.
//
//   componentName<MainLine>()              // "MainLine"
//   fieldName(&MainLine::Speed)            // "Speed", as MainLine registers it
//   propertyName<BoxCollider>("size")      // a field read and written through calls

#include <stdexcept>
#include <string>

#include "engine/reflect/ComponentType.h"

namespace tap::game {

template <class C>
const std::string& componentName() {
    return componentTypeOf<C>().name();
}

/// The registered name of a stored field of component C; throws std::logic_error when C
/// does not register it (a tool that writes it would write a key no reader knows).
template <class C, class M>
const std::string& fieldName(M C::*member) {
    const ComponentType& type = componentTypeOf<C>();
    const auto* proto = dynamic_cast<const C*>(type.prototype());
    if (!proto) throw std::logic_error("component " + type.name() + " has no prototype");
    const void* want = &(proto->*member);
    for (const FieldDesc& f : type.fields())
        if (!f.isProperty() && f.at(static_cast<const void*>(proto)) == want) return f.name;
    throw std::logic_error("a field of " + type.name() + " that it does not register");
}

/// `name`, checked to be a field (or property) that component C registers; throws
/// std::logic_error when it is not (for fields written through setters, which have no
/// member to point at).
template <class C>
const std::string& propertyName(const std::string& name) {
    const ComponentType& type = componentTypeOf<C>();
    for (const FieldDesc& f : type.fields())
        if (f.name == name) return f.name;
    throw std::logic_error("component " + type.name() + " registers no field '" + name + "'");
}

}  // namespace tap::game
