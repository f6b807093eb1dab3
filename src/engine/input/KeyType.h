#pragma once
// Keys as a reflected enumeration, by their names ("Space", "R", "Alpha1"), so that
// components can have key fields that scenes set by name.

#include "engine/input/Input.h"
#include "engine/reflect/Type.h"

template <>
struct tap::TypeDescOf<tap::Key> {
    static const tap::TypeDesc& get() {
        static const tap::TypeDesc d = [] {
            tap::TypeDesc t = tap::detail::makeSimple<tap::Key>(tap::Kind::Enum, "Key");
            for (int k = 0; k < static_cast<int>(tap::Key::Count); ++k)
                t.enumValues.emplace_back(std::string(tap::keyName(static_cast<tap::Key>(k))), k);
            t.getEnum = [](const void* p) { return static_cast<int>(*static_cast<const tap::Key*>(p)); };
            t.setEnum = [](void* p, int v) { *static_cast<tap::Key*>(p) = static_cast<tap::Key>(v); };
            return t;
        }();
        return d;
    }
};
