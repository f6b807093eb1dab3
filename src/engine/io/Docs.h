#pragma once
// The component reference and the JSON Schema of scene files, both made from the
// reflection table alone (`tapline docs`).

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tap {

struct FieldDesc;

/// Markdown: every component with its fields (type, default, help), methods,
/// commands and menu path; every asset kind; the scene settings.
std::string componentReference();
/// Markdown: a table of `fields` (name, type, default, help), the defaults read from
/// `defaults` (an object of the type that has them; null: none shown).
std::string fieldReference(const std::vector<FieldDesc>& fields, const void* defaults);
/// A JSON Schema (draft 2020-12) of scene files.
nlohmann::json sceneSchema();

}  // namespace tap
