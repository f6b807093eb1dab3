#pragma once
// The ids a scene file gave its objects and components, kept with the scene so that
// writing it back keeps them (and diffs stay small).

#include <cstdint>
#include <string>
#include <unordered_map>

#include "engine/scene/Handle.h"

namespace tap {

struct SceneIds {
    static uint64_t key(Handle h) { return (uint64_t(h.slot) << 32) | h.gen; }
    std::unordered_map<uint64_t, std::string> objects, components;
};

}  // namespace tap
