#pragma once
// Font: a TrueType or OpenType file (a face of a collection) for UI text.
// Scene entry: {"id": "main", "type": "Font", "file": "fonts/main.ttc", "face": 0}.

#include <filesystem>
#include <memory>

#include "engine/reflect/Type.h"

namespace tap {

class Font : public Asset {
public:
    /// The resolved file on disk.
    std::filesystem::path file;
    int face = 0;
};

}  // namespace tap

TAP_ASSET(tap::Font, "Font")
