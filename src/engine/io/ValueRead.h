#pragma once
// The scene reader's value reader, for files that keep a schema of their own (level
// plans): a value of a reflected type (a record, an array, a number...) is read from
// JSON with the checks and messages of scene files, and every problem carries the file
// and the JSON pointer of the bad value.
//
//   ValueReader r("plan.json");
//   r.read(doc["walls"], plan.walls, "/walls");   // "plan.json: /walls/width: expected a number, found a string"
//
// Such files have no objects, components or assets: a reference in one is refused.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/io/Problem.h"
#include "engine/reflect/Type.h"

namespace tap {

namespace detail {
struct ValueReading;
}

class ValueReader {
public:
    explicit ValueReader(std::string fileLabel);
    ~ValueReader();
    ValueReader(const ValueReader&) = delete;
    ValueReader& operator=(const ValueReader&) = delete;

    /// Reads `value` into `out`, a value of `type`; false when it had a problem (what
    /// could be read is kept).
    bool read(const TypeDesc& type, const nlohmann::json& value, void* out, std::string_view pointer);
    template <class T>
    bool read(const nlohmann::json& value, T& out, std::string_view pointer) {
        return read(typeDesc<T>(), value, &out, pointer);
    }

    void problem(std::string_view pointer, std::string message);
    /// "unknown key 'diamods' of a level plan (did you mean 'diamonds'?)", the nearest of `known`.
    void unknownKey(std::string_view pointer, std::string_view key, std::string_view of,
                    const std::vector<std::string_view>& known);
    /// "expected a number, found a string".
    void expected(std::string_view pointer, std::string_view what, const nlohmann::json& found);

    const std::string& fileLabel() const;
    const Problems& problems() const;
    Problems takeProblems();

private:
    std::unique_ptr<detail::ValueReading> r_;
};

/// The JSON pointer of a key or an index under `parent` ("/walls" and "width": "/walls/width").
std::string jsonPointer(std::string_view parent, std::string_view key);
std::string jsonPointer(std::string_view parent, size_t index);

/// What a JSON value is, as problems name it: "a number", "a string", "null".
std::string jsonKindName(const nlohmann::json& value);

}  // namespace tap
