#pragma once
// The text of a level-sized scene, made the same way by every benchmark that reads one.

#include <string>

namespace tap::bench {

// A level-sized scene: 10,000 objects in 100 groups, each with a transform, a mesh
// renderer naming shared assets and a behaviour with a few fields.
inline const std::string& levelText() {
    static const std::string text = [] {
        std::string s = R"({"assets": [{"id": "box", "type": "Mesh", "primitive": "cube"},
            {"id": "floor", "type": "Material", "color": [0.8, 0.8, 0.9, 1]}], "objects": [)";
        for (int i = 0; i < 10000; ++i) {
            if (i) s += ",\n";
            bool group = i % 100 == 0;
            s += R"({"id": "o)" + std::to_string(i) + R"(", "name": "Block )" + std::to_string(i) + "\"";
            if (!group) s += R"(, "parent": "o)" + std::to_string(i / 100 * 100) + "\"";
            s += R"(, "position": [)" + std::to_string(i % 100) + R"(.5, 0, )" + std::to_string(i / 100) +
                 R"(], "rotation": [0, 90, 0], "scale": [1, 0.5, 1], "components": [)"
                 R"({"type": "MeshRenderer", "mesh": "box", "sharedMaterial": "floor"},)"
                 R"({"type": "DemoRunner", "Speed": 3.25}]})";
        }
        return s + "]}";
    }();
    return text;
}

}  // namespace tap::bench
