#pragma once
// The one way the program reads a file and the one way it writes one. Every file may
// come from a stranger: a reader takes only a regular file (never a folder, a pipe or a
// device, which could block or never end), at most the bytes its kind may hold, and,
// when given the folder the file must be in, only a file whose real path (links
// followed) is inside it. A writer never follows a link: the new text goes to a fresh
// temporary file made in the target's folder, is flushed to the disk and renamed over
// the target, so a crash leaves the old file or the new one and a link planted at the
// target is replaced rather than written through.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/base/Result.h"

namespace tap {

/// The most bytes a file of each kind may hold; a larger file is refused unread.
namespace file_caps {
inline constexpr size_t kScene = size_t(64) << 20;  // scenes, projects, level plans
inline constexpr size_t kPrefs = size_t(16) << 20;
inline constexpr size_t kTapList = size_t(16) << 20;
inline constexpr size_t kToolFile = size_t(16) << 20;  // lists a level tool reads or writes
inline constexpr size_t kPicture = size_t(128) << 20;
inline constexpr size_t kFont = size_t(32) << 20;
}  // namespace file_caps

/// The file's bytes. Fails ("is a folder, not a file", "is not a regular file", "is
/// larger than 16 MB, the most a file of this kind may hold", "is outside <folder>",
/// "cannot be opened: <why>") without reading past `maxBytes`. `within` empty: anywhere.
Result<std::string> readFile(const std::filesystem::path& file, size_t maxBytes,
                             const std::filesystem::path& within = {});

/// The checks of readFile without the read, for a library that opens the file itself
/// (sounds, fonts): a regular file, at most `maxBytes` (0: any size), inside `within`.
Result<void> checkReadable(const std::filesystem::path& file, size_t maxBytes,
                           const std::filesystem::path& within = {});

/// `text` in place of `file` as described above, with the permissions `mode` (less the
/// umask). The folder must exist. Fails with what went wrong and leaves no temporary
/// file behind.
Result<void> writeFile(const std::filesystem::path& file, std::string_view text, unsigned mode = 0644);

/// Whether `file`'s real path lies inside `folder`'s real path.
bool isInside(const std::filesystem::path& file, const std::filesystem::path& folder);

}  // namespace tap
