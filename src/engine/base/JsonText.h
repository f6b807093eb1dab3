#pragma once
// JSON text in and out for the files people write: a parse that refuses deep nesting
// and reports where it failed, whole-file reads and writes, and numbers written as
// the shortest text that reads back to the same float.

#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/base/Files.h"

namespace tap {

/// Nesting deeper than this is refused before parsing (no file of ours comes near).
inline constexpr int kMaxJsonDepth = 128;

/// false with `error` set ("line 3, column 7: ...") when the text is not JSON, is not
/// valid UTF-8, or nests deeper than kMaxJsonDepth.
bool parseJsonText(std::string_view text, nlohmann::json& out, std::string& error);
/// Scene, project and plan files are at most this big (a scene of our largest object
/// count is far smaller); a larger file is refused before it is read.
inline constexpr size_t kMaxTextFileBytes = file_caps::kScene;
/// readFile (engine/base/Files.h) for callers that keep a bool and a message: false
/// with `error` set when the file is not a regular file, cannot be opened or holds
/// more than `maxBytes`. New code calls readFile.
bool readTextFile(const std::filesystem::path& file, std::string& out, std::string& error,
                  size_t maxBytes = kMaxTextFileBytes);
/// writeFile (engine/base/Files.h) for callers that keep a bool and a message.
bool writeTextFileAtomic(const std::filesystem::path& file, std::string_view text, std::string& error);
/// A float as a JSON number with the fewest digits that read back to the same float.
nlohmann::ordered_json floatJson(float f);
/// Text of a document: two-space indent, short arrays of numbers kept on one line.
std::string jsonText(const nlohmann::ordered_json& doc);

}  // namespace tap
