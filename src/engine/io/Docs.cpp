// The component reference and the scene schema, made from the reflection table.
#include "engine/io/Docs.h"

#include <algorithm>

#include "engine/assets/AssetKinds.h"
#include "engine/base/JsonText.h"
#include "engine/io/ValueJson.h"
#include "engine/reflect/ComponentType.h"
#include "engine/render/RenderSettings.h"

namespace tap {

namespace {

using ojson = nlohmann::ordered_json;

std::string typeName(const TypeDesc& t) {
    switch (t.kind) {
        case Kind::ComponentRef: return "Ref<" + t.target().name() + ">";
        case Kind::Array: return "array<" + typeName(*t.element) + ">";
        case Kind::AssetRef: return "asset " + t.name;
        default: return displayName(t);
    }
}

std::string cell(std::string s) {
    std::string out;
    for (char c : s) {
        if (c == '|') out += "\\|";
        else if (c == '\n') out += ' ';
        else out += c;
    }
    return out;
}

std::string enumValues(const TypeDesc& t) {
    std::string s;
    for (auto& [n, v] : t.enumValues) s += (s.empty() ? "" : ", ") + n;
    return s;
}

void collectTypes(const TypeDesc& t, std::vector<const TypeDesc*>& enums, std::vector<const TypeDesc*>& records) {
    if (t.kind == Kind::Enum && std::find(enums.begin(), enums.end(), &t) == enums.end()) enums.push_back(&t);
    if (t.kind == Kind::Array) collectTypes(*t.element, enums, records);
    if (t.kind == Kind::Record && std::find(records.begin(), records.end(), &t) == records.end()) {
        records.push_back(&t);
        for (auto& f : t.fields) collectTypes(*f.type, enums, records);
    }
}

// A default as JSON text; a long array is told by its length and first values.
std::string defaultText(const ojson& v) {
    auto dump = [](const ojson& j) { return j.dump(-1, ' ', false, ojson::error_handler_t::replace); };
    constexpr size_t kShown = 4;
    if (!v.is_array() || v.size() <= 2 * kShown) return dump(v);
    bool same = std::all_of(v.begin(), v.end(), [&](const ojson& e) { return e == v.front(); });
    if (same) return std::to_string(v.size()) + " x " + dump(v.front());
    std::string s = "[";
    for (size_t i = 0; i < kShown; ++i) s += dump(v[i]) + ",";
    return s + "... " + std::to_string(v.size()) + " values]";
}

std::string fieldRows(const std::vector<FieldDesc>& fields, const void* proto) {
    std::string s = "| field | type | default | help |\n|---|---|---|---|\n";
    for (auto& f : fields) {
        std::string help = f.meta.helpText;
        if (f.meta.hasRange) {
            ojson lo = floatJson(f.meta.rangeMin), hi = floatJson(f.meta.rangeMax);
            help += (help.empty() ? "" : "; ") + std::string("range ") + lo.dump() + " to " + hi.dump();
        }
        if (f.meta.isHidden) help = "(hidden: keeps its default; not set by scenes) " + help;
        if (!f.meta.headerText.empty()) help = "**" + f.meta.headerText + "** " + help;
        for (auto& [label, method] : f.meta.menuItems) help += " · menu item \"" + label + "\" → `" + method + "`";
        std::string def;
        if (proto)
            f.read(proto, [&](const void* v) { def = defaultText(valueJson(*f.type, v)); });
        s += "| `" + cell(f.name) + "` | " + cell(typeName(*f.type)) + " | `" + cell(def) + "` | " + cell(help) + " |\n";
    }
    return s;
}

ojson schemaOf(const TypeDesc& t) {
    switch (t.kind) {
        case Kind::Bool: return {{"type", "boolean"}};
        case Kind::Int: return {{"type", "integer"}, {"minimum", INT32_MIN}, {"maximum", INT32_MAX}};
        case Kind::Float: return {{"type", "number"}};
        case Kind::String: return {{"type", "string"}};
        case Kind::Vec2: return {{"$ref", "#/$defs/Vec2"}};
        case Kind::Vec3: return {{"$ref", "#/$defs/Vec3"}};
        case Kind::Rgba: return {{"$ref", "#/$defs/Rgba"}};
        case Kind::Enum:
        case Kind::Record: return {{"$ref", "#/$defs/" + displayName(t)}};
        case Kind::ObjectRef: return {{"$ref", "#/$defs/ref"}, {"description", "the id of an object"}};
        case Kind::ComponentRef:
            return {{"$ref", "#/$defs/ref"},
                    {"description", "the id of a " + t.target().name() + " component, or of an object (its first " +
                                        t.target().name() + ")"}};
        case Kind::AssetRef: return {{"$ref", "#/$defs/ref"}, {"description", "the id of a " + t.name + " asset"}};
        case Kind::Array: return {{"type", "array"}, {"items", schemaOf(*t.element)}};
    }
    return ojson::object();
}

ojson recordSchema(const TypeDesc& t) {
    ojson props = ojson::object();
    for (auto& f : t.fields)
        if (!f.meta.isHidden) props[f.name] = schemaOf(*f.type);
    return {{"type", "object"}, {"properties", props}, {"additionalProperties", false}};
}

ojson vecSchema(int min, int max, const char* what) {
    return {{"type", "array"}, {"items", {{"type", "number"}}}, {"minItems", min}, {"maxItems", max}, {"description", what}};
}

std::vector<const ComponentType*> placeable() {
    std::vector<const ComponentType*> out;
    for (auto* t : ComponentRegistry::instance().all()) out.push_back(t);
    return out;
}

}  // namespace

std::string fieldReference(const std::vector<FieldDesc>& fields, const void* defaults) { return fieldRows(fields, defaults); }

std::string componentReference() {
    std::string s =
        "# Component reference\n\n"
        "Made by `tapline docs` from the reflection table; do not edit by hand. Every field is written in a\n"
        "scene file by its name beside the component's `type` (see scene-format.md); fields left out keep\n"
        "the default shown here. References are written as ids.\n\n";
    std::vector<const TypeDesc*> enums, records;
    auto types = placeable();
    s += "## Contents\n\n";
    for (auto* t : types) s += "- [" + t->name() + "](#" + t->name() + ")" + (t->isAbstract() ? " (abstract)" : "") + "\n";
    s += "- [Scene settings](#scene-settings)\n- [Asset kinds](#asset-kinds)\n- [Enumerations](#enumerations)\n\n";
    for (auto* t : types) {
        s += "<a id=\"" + t->name() + "\"></a>\n## " + t->name() + "\n\n";
        if (!t->help().empty()) s += t->help() + "\n\n";
        if (t->base()) s += "- Base: [" + t->base()->name() + "](#" + t->base()->name() + ")\n";
        if (!t->menuPath().empty()) s += "- Add-component menu: `" + t->menuPath() + "`\n";
        if (t->isAbstract()) s += "- Abstract: only types deriving from it can be placed\n";
        if (t->runsInEditor()) s += "- Runs in the editor too\n";
        s += "\n";
        if (!t->fields().empty()) s += fieldRows(t->fields(), t->prototype()) + "\n";
        for (auto& f : t->fields()) collectTypes(*f.type, enums, records);
        if (!t->methods().empty()) {
            s += "Methods that timers and buttons call by name: ";
            bool first = true;
            for (auto& m : t->methods()) {
                s += std::string(first ? "" : ", ") + "`" + m.name + "(" + (m.hasArg ? std::string(kindName(m.argKind)) : "") + ")`";
                first = false;
            }
            s += "\n\n";
        }
        if (!t->commands().empty()) {
            s += "Commands: ";
            bool first = true;
            for (auto& c : t->commands()) {
                s += std::string(first ? "" : ", ") + "\"" + c.label + "\" → `" + c.method + "`";
                first = false;
            }
            s += "\n\n";
        }
    }
    s += "## Scene settings\n\nThe `settings` of a scene file.\n\n";
    RenderSettings defaults;
    s += fieldRows(typeDesc<RenderSettings>().fields, &defaults) + "\n";
    collectTypes(typeDesc<RenderSettings>(), enums, records);
    s += "## Asset kinds\n\nEntries of a scene's `assets`, each with an `id` and a `type`.\n\n| type | what |\n|---|---|\n";
    for (auto* k : AssetKinds::instance().all()) s += "| `" + k->typeName + "` | " + cell(k->help) + " |\n";
    s += "\n## Records\n\nValues written as JSON objects with these fields.\n\n";
    std::sort(records.begin(), records.end(), [](auto* a, auto* b) { return a->name < b->name; });
    for (auto* r : records) {
        if (r == &typeDesc<RenderSettings>()) continue;
        s += "### " + displayName(*r) + "\n\n";
        s += "| field | type |\n|---|---|\n";
        for (auto& f : r->fields)
            s += "| `" + f.name + "` | " + cell(typeName(*f.type)) +
                 (f.meta.isHidden ? " (hidden: keeps its default; not set by scenes)" : "") + " |\n";
        s += "\n";
    }
    s += "## Enumerations\n\nWritten by name.\n\n| enumeration | values |\n|---|---|\n";
    std::sort(enums.begin(), enums.end(), [](auto* a, auto* b) { return a->name < b->name; });
    for (auto* e : enums) s += "| `" + displayName(*e) + "` | " + cell(enumValues(*e)) + " |\n";
    return s;
}

nlohmann::json sceneSchema() {
    std::vector<const TypeDesc*> enums, records;
    auto types = placeable();
    ojson components = ojson::array();
    for (auto* t : types) {
        if (t->isAbstract()) continue;
        ojson props = ojson::object();
        props["type"] = {{"const", t->name()}};
        props["id"] = {{"type", "string"}, {"minLength", 1}};
        props["enabled"] = {{"type", "boolean"}};
        for (auto& f : t->fields()) {
            collectTypes(*f.type, enums, records);
            if (f.meta.isHidden) continue;
            ojson fs = schemaOf(*f.type);
            if (!f.meta.helpText.empty()) fs["description"] = f.meta.helpText;
            props[f.name] = fs;
        }
        ojson c = {{"type", "object"}, {"title", t->name()}, {"properties", props}, {"required", {"type"}},
                   {"additionalProperties", false}};
        if (!t->help().empty()) c["description"] = t->help();
        components.push_back(c);
    }
    collectTypes(typeDesc<RenderSettings>(), enums, records);
    ojson defs = ojson::object();
    defs["ref"] = {{"type", {"string", "null"}}};
    defs["Vec2"] = vecSchema(2, 2, "x, y");
    defs["Vec3"] = vecSchema(3, 3, "x, y, z");
    defs["Rgba"] = vecSchema(3, 4, "r, g, b and optional a, 0..1");
    for (auto* e : enums) {
        ojson names = ojson::array();
        for (auto& [n, v] : e->enumValues) names.push_back(n);
        defs[displayName(*e)] = {{"enum", names}};
    }
    for (auto* r : records) defs[displayName(*r)] = recordSchema(*r);
    defs["component"] = {{"oneOf", components}};
    ojson kinds = ojson::array();
    for (auto* k : AssetKinds::instance().all()) kinds.push_back(k->typeName);
    defs["asset"] = {{"type", "object"},
                     {"properties", {{"id", {{"type", "string"}, {"pattern", "^[^/]+$"}}}, {"type", {{"enum", kinds}}}}},
                     {"required", {"id", "type"}}};
    defs["object"] = {
        {"type", "object"},
        {"properties",
         {{"id", {{"type", "string"}, {"pattern", "^[^/]+$"}}},
          {"name", {{"type", "string"}}},
          {"tag", {{"type", "string"}}},
          {"active", {{"type", "boolean"}}},
          {"layer", {{"type", "integer"}, {"minimum", 0}, {"maximum", 31}}},
          {"parent", {{"$ref", "#/$defs/ref"}}},
          {"position", {{"$ref", "#/$defs/Vec3"}}},
          {"rotation", {{"$ref", "#/$defs/Vec3"}, {"description", "Euler angles in degrees, applied about z, then x, then y"}}},
          {"scale", {{"$ref", "#/$defs/Vec3"}}},
          {"components", {{"type", "array"}, {"items", {{"$ref", "#/$defs/component"}}}}},
          {"instance", {{"type", "string"}, {"minLength", 1},
                        {"description", "a scene file placed here (relative to the project folder); its objects come in under this one"}}},
          {"overrides", {{"type", "array"}, {"items", {{"$ref", "#/$defs/override"}}}}}}},
        {"additionalProperties", false}};
    defs["override"] = {
        {"type", "object"},
        {"description", "changes to an object inside the instance, named by its id there (\"ui/panel\" inside a nested instance)"},
        {"properties",
         {{"object", {{"type", "string"}, {"minLength", 1}}},
          {"name", {{"type", "string"}}},
          {"tag", {{"type", "string"}}},
          {"active", {{"type", "boolean"}}},
          {"layer", {{"type", "integer"}, {"minimum", 0}, {"maximum", 31}}},
          {"position", {{"$ref", "#/$defs/Vec3"}}},
          {"rotation", {{"$ref", "#/$defs/Vec3"}}},
          {"scale", {{"$ref", "#/$defs/Vec3"}}},
          {"components", {{"type", "array"},
                          {"description", "the k-th entry of a type changes the object's k-th component of that type"},
                          {"items", {{"$ref", "#/$defs/component"}}}}}}},
        {"required", {"object"}},
        {"additionalProperties", false}};
    ojson schema = ojson::object();
    schema["$schema"] = "https://json-schema.org/draft/2020-12/schema";
    schema["title"] = "Tapline scene";
    schema["type"] = "object";
    schema["properties"] = {{"objects", {{"type", "array"}, {"items", {{"$ref", "#/$defs/object"}}}}},
                            {"templates", {{"type", "array"}, {"items", {{"$ref", "#/$defs/object"}}}}},
                            {"assets", {{"type", "array"}, {"items", {{"$ref", "#/$defs/asset"}}}}},
                            {"settings", {{"$ref", "#/$defs/RenderSettings"}}}};
    schema["required"] = {"objects"};
    schema["additionalProperties"] = false;
    schema["$defs"] = defs;
    return nlohmann::json::parse(schema.dump());
}

}  // namespace tap
