#pragma once
// The card of a level that travels (a .tapline pack, or a level in the player's levels
// folder): its name in both languages, its author, its music, the scene to play, the
// tap list that wins it and a short report of how fair it is.
//
//   {"format": 1, "level": "first",
//    "name": {"en": "First Light", "zh": "初光"}, "author": "Mira",
//    "music": {"title": "Dawn Run", "file": "music.ogg"},
//    "scene": "level.json", "taps": {"file": "taps.txt", "count": 96},
//    "check": {"rates": [30, 60, 144], "winsAt": [30, 60, 144], "widestEarly": 0.045,
//              "widestLate": 0.06, "jitter": 0.02, "runs": 12, "wins": 11}}
//
// Every path in it is relative to the level's own folder and stays inside it. A
// manifest comes from strangers: reading it checks every key and bounds every text.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/io/Problem.h"

namespace tap {

struct LevelManifest {
    /// The manifest's own file name inside a pack and a level folder.
    static constexpr const char* kFileName = "manifest.json";
    static constexpr int kFormat = 1;
    /// Longest name, author or title, in bytes.
    static constexpr size_t kMaxText = 200;

    int format = kFormat;
    /// The level's folder name among the player's levels; its results are kept under it.
    std::string level;
    std::string nameEn, nameZh;
    std::string author;
    std::string musicTitle;
    std::string musicFile;  // empty: none given
    std::string scene = "level.json";
    std::string tapsFile;  // empty: none given
    int tapCount = 0;
    /// A short report of a check of the level (kept as written; numbers and lists).
    nlohmann::ordered_json check = nlohmann::ordered_json::object();

    /// The name shown: the English one, else the Chinese one, else the folder's.
    std::string shownName() const;
    nlohmann::ordered_json toJson() const;
};

struct LevelManifestResult {
    std::optional<LevelManifest> manifest;  // empty when there were problems
    Problems problems;
};

/// Reads a manifest's text; `fileLabel` names it in problems.
LevelManifestResult readLevelManifest(std::string_view text, const std::string& fileLabel = LevelManifest::kFileName);

/// A path inside a level's folder as packs and manifests write it: '/'-separated parts,
/// none empty, "." or "..", no '\\', no control character, not absolute, at most 255
/// bytes. The one form that can be unpacked anywhere and never lands outside.
bool isSafeLevelPath(std::string_view path);

/// A folder name for a level among the player's levels: 1 to 64 of a-z, 0-9, '-' and
/// '_', not starting with '-' (so it is never a hidden file, an option or a path).
bool isSafeLevelId(std::string_view id);
/// The nearest safe id to `text` (lower case, other characters as '-'); "level" when
/// nothing is left.
std::string levelIdFrom(std::string_view text);

}  // namespace tap
