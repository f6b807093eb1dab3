#pragma once
// Reading a level pack (a .tapline file: a zip of a level's folder with its manifest)
// that may come from anyone. Before anything is written every entry is checked: a name
// that leaves the pack's folder (an absolute path, ".."), a link or other special file,
// a name given twice, more than kMaxEntries entries, more than kMaxUnpackedBytes in
// all, a pack that unpacks to far more than its own size, an encrypted or unreadable
// entry, a missing or bad manifest. The files are then written into a new temporary
// folder beside the target, the level's scene and taps are read there, and only a
// level that passes is renamed into place: a refused pack leaves nothing behind.
//
//   PackUnpack r = unpackPack("friend.tapline", Prefs::defaultFolder() / "levels");
//   if (!r.ok()) for (auto& p : r.problems) std::puts(p.text().c_str());

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "engine/io/LevelManifest.h"
#include "engine/io/Problem.h"

namespace tap::game {

struct PackLimits {
    static constexpr size_t kMaxEntries = 2000;
    static constexpr uint64_t kMaxUnpackedBytes = uint64_t(256) << 20;
    /// A pack may unpack to this many times its own size; levels (text and music that
    /// is already compressed) stay far below it, a zip bomb far above.
    static constexpr uint64_t kMaxRatio = 100;
    /// Below this many unpacked bytes no ratio is refused (a tiny pack of text).
    static constexpr uint64_t kRatioFloorBytes = uint64_t(8) << 20;

    size_t maxEntries = kMaxEntries;
    uint64_t maxUnpackedBytes = kMaxUnpackedBytes;
    uint64_t maxRatio = kMaxRatio;
    uint64_t ratioFloorBytes = kRatioFloorBytes;
};

/// What a check of a pack found: its manifest when it passed.
struct PackCheck {
    std::optional<LevelManifest> manifest;
    Problems problems;
    size_t entries = 0;
    uint64_t unpackedBytes = 0;
    bool ok() const { return problems.empty() && manifest.has_value(); }
};

/// Checks a pack held in memory (entries, sizes and manifest) and reads every entry
/// through to its end, writing nothing. `label` names the pack in problems.
PackCheck checkPackBytes(std::span<const uint8_t> bytes, const std::string& label, const PackLimits& limits = {});

struct UnpackOptions {
    PackLimits limits;
    /// Put the level in place of one of the same name (its results stay theirs).
    bool replace = false;
    /// The folder's name under the target; empty: the manifest's level name.
    std::string folderName;
};

struct PackUnpack {
    std::optional<LevelManifest> manifest;
    Problems problems;
    /// The level's folder, once it is in place.
    std::filesystem::path folder;
    bool ok() const { return problems.empty() && !folder.empty(); }
};

/// Checks `pack` and unpacks it as `levels/<name>/` (see the top of this file).
PackUnpack unpackPack(const std::filesystem::path& pack, const std::filesystem::path& levels,
                      const UnpackOptions& options = {});

/// Reads the unpacked level in `folder` as the game will: the scene with its instances
/// and assets, everything inside the folder, and the tap list the manifest names.
Problems checkLevelFolder(const std::filesystem::path& folder, const LevelManifest& manifest);

}  // namespace tap::game
