#pragma once
// A reflected value as it is written in scene files; references to objects and
// components come out as null (there is no scene to name them in), assets by id.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/reflect/Type.h"

namespace tap {

nlohmann::ordered_json valueJson(const TypeDesc& type, const void* value);

}  // namespace tap

namespace tap {

/// A type's name as level makers see it: "Projection", not "tap::Projection". A type
/// nested in a class keeps the class ("Set_Light_Type.shadowtype"): two classes may each
/// have a type of the same name, and the schema and the docs name them apart.
inline std::string displayName(const TypeDesc& t) {
    std::string_view n = t.name;
    for (std::string_view ns : {"tap::", "game::", "test::"})
        if (n.substr(0, ns.size()) == ns) n.remove_prefix(ns.size());
    std::string out;
    for (size_t i = 0; i < n.size(); ++i) {
        if (n.compare(i, 2, "::") == 0) {
            out += '.';
            ++i;
        } else {
            out += n[i];
        }
    }
    return out;
}

}  // namespace tap
