#pragma once
// The component reference and the JSON Schema of scene files, both made from the
// reflection table alone (`tapline docs`).

#include <string>

#include <nlohmann/json.hpp>

namespace tap {

/// Markdown: every component with its fields (type, default, help), methods,
/// commands and menu path; every asset kind; the scene settings.
std::string componentReference();
/// A JSON Schema (draft 2020-12) of scene files.
nlohmann::json sceneSchema();

}  // namespace tap
