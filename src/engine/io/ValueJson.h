#pragma once
// A reflected value as it is written in scene files; references to objects and
// components come out as null (there is no scene to name them in), assets by id.

#include <nlohmann/json.hpp>

#include "engine/reflect/Type.h"

namespace tap {

nlohmann::ordered_json valueJson(const TypeDesc& type, const void* value);

}  // namespace tap

namespace tap {

/// A type's name as level makers see it: "Projection", not "tap::Projection".
inline std::string displayName(const TypeDesc& t) {
    auto p = t.name.rfind("::");
    return p == std::string::npos ? t.name : t.name.substr(p + 2);
}

}  // namespace tap
