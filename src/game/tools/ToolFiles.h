#pragma once
// Files the kit's tools read and write by a path a scene field names (a transcript, a
// list of tap times). The path resolves inside the project folder of the component's
// scene; an absolute path or one that climbs out of it is refused with a log line and
// never touched. Writes go through a temporary file renamed over the old one, so a
// crash never leaves half a file.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tap {
class Component;
}

namespace tap::game {

/// The project folder of the component's scene: the one its file was read against,
/// else the world's, else the working folder.
std::filesystem::path projectFolderOf(const Component& c);

/// `path` (the value of the component's field `field`) resolved inside the project
/// folder; nullopt with a log line when it is empty, absolute or leaves the folder.
std::optional<std::filesystem::path> toolPath(const Component& c, std::string_view field, std::string_view path);

/// Reads the whole file; false with a log line when it is refused or cannot be read.
bool readToolFile(const Component& c, std::string_view field, std::string_view path, std::string& text);

/// Replaces the file with `text` (making missing folders inside the project); false with
/// a log line when it is refused or cannot be written.
bool writeToolFile(const Component& c, std::string_view field, std::string_view path, std::string_view text);

/// A time as the tools write it: at most 7 significant digits, no trailing zeros
/// (12.5 s gives "12.5", 3 s gives "3").
std::string timeText(float seconds);

}  // namespace tap::game
