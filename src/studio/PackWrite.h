#pragma once
// Making a level pack (`tapline pack LEVELDIR --out NAME.tapline`): one zip file with
// the files the level uses and its manifest, that plays wherever it is unpacked.
//
// The files are those the level's scene names (its instances, their instances, the
// files of every asset) and its tap list. Each path is rewritten to point inside the
// pack: a file of the level's own folder keeps its place there, a file from elsewhere
// in the project (a shared base, pictures, sounds) goes under "shared/" with its path
// in the project. The packed level is written out, read back from its new folder and
// played from its tap list (a short check: a few frame rates and tap errors) before the
// pack is made, so a pack that is written plays.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "engine/io/LevelManifest.h"
#include "engine/io/Problem.h"
#include "studio/LevelCheck.h"

namespace tap::game {

struct PackOptions {
    /// The level's scene inside LEVELDIR, and its tap list (empty: taps.txt when there).
    std::string scene = "level.json";
    std::string taps;
    /// Names, author and music title; empty: from the folder's manifest.json when it has
    /// one, else the folder's name (and the music file's).
    std::string nameEn, nameZh, author, musicTitle;
    /// The reduced check run for the manifest; the full one is `tapline check-level`.
    LevelCheckOptions check = quickCheck();
    bool runCheck = true;
    std::function<void(const std::string&)> progress;

    static LevelCheckOptions quickCheck();
};

struct PackWriteResult {
    std::optional<LevelManifest> manifest;
    Problems problems;
    /// Every file in the pack, by its name there.
    std::vector<std::string> files;
    bool ok() const { return problems.empty(); }
};

PackWriteResult writePack(const std::filesystem::path& levelDir, const std::filesystem::path& out,
                          const PackOptions& options = {});

/// The short report of a check that a level's manifest carries.
nlohmann::ordered_json checkSummary(const LevelCheckReport& report, const LevelCheckOptions& options);

}  // namespace tap::game
