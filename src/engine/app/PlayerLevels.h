#pragma once
// The player's own levels: one folder each in the data folder's levels/ (added from
// packs, made with `tapline new-level`, or put there by hand). Each is listed with the
// name its manifest gives (else the folder's), its preview music and, when it does not
// read, its first problem: a broken level is shown with why, never dropped.
//
// Its best results are kept under keys of its own ("player-level:NAME:per", ...): the
// folder names differ from each other, and no bundled level's key starts so.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/io/LevelManifest.h"

namespace tap {

struct PlayerLevel {
    /// The folder's name.
    std::string id;
    std::filesystem::path folder;
    /// The scene to play (the manifest's, else level.json).
    std::filesystem::path scene;
    std::optional<LevelManifest> manifest;
    /// The name shown in the menu.
    std::string name;
    /// The preview music; empty when there is none.
    std::filesystem::path music;
    /// The first thing wrong with the level; empty when it reads.
    std::string problem;

    bool playable() const { return problem.empty(); }
    static constexpr const char* kKeyPrefix = "player-level:";
    std::string perKey() const { return kKeyPrefix + id + ":per"; }
    std::string diaKey() const { return kKeyPrefix + id + ":dia"; }
    std::string croKey() const { return kKeyPrefix + id + ":cro"; }
};

/// The data folder's levels/ folder (where `tapline add` and `new-level` put levels).
std::filesystem::path playerLevelsFolder();

/// At most this many levels are listed (by name order).
inline constexpr size_t kMaxPlayerLevels = 500;

/// Every level folder in `folder` by name; hidden folders (an unpack under way) and
/// files are skipped. `check`: each scene is read as a load would read it (its
/// problems become the level's), else only the manifest and the scene file's presence.
std::vector<PlayerLevel> listPlayerLevels(const std::filesystem::path& folder, bool check = true);

/// The level in `folder` as listPlayerLevels gives it.
PlayerLevel readPlayerLevel(const std::filesystem::path& folder, bool check = true);

/// Deletes the level's folder and what is in it (links are removed, never followed).
/// false with `error` set when it could not.
bool deletePlayerLevel(const PlayerLevel& level, std::string& error);

}  // namespace tap
