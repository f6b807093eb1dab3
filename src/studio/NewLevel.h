#pragma once
// A playable level from a song in one step (`tapline new-level SONG --name NAME`): the
// song's beats and onsets make the tap list, the difficulty the track's speed, width
// and wall clearance, the song's breaks its falls; diamonds, crowns, camera zones and
// the gate are spread along the run, and one of the bundled styles gives the look.
// The level folder holds a copy of the song, taps.txt, plan.json, the styled base and
// the built level.json: an ordinary level, refined from there in the editor or by
// editing the plan and the taps (`tapline build-level plan.json --watch`).
//
// A song without a beat to tap to (silence, noise, speech) is refused with the reason,
// and nothing is written.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "studio/LevelCheck.h"
#include "studio/TapsFromMusic.h"
#include "studio/TrackBuilder.h"

namespace tap::game {

enum class Difficulty { Easy, Normal, Hard };
/// "easy", "normal", "hard"; false for another name.
bool difficultyFromName(const std::string& name, Difficulty& out);

/// What a difficulty asks of the player.
struct DifficultyRules {
    float speed;        // MainLine.Speed
    float width;        // the track's width
    float clearance;    // the walls' distance past a corner
    double minGap;      // the least time between two turns (seconds)
    float dropDepth;    // how far the track falls at a break
};
DifficultyRules rulesOf(Difficulty d);

/// A stretch where the music all but stops (seconds).
struct MusicBreak {
    double from, to;
};
/// The breaks of a song: at least `least` seconds far quieter than the song around
/// them, neither at its start nor at its end.
std::vector<MusicBreak> breaksOf(const MusicAnalysis& music, double least);

/// Why a song has no beat a level can follow, or empty when it has one.
std::string beatProblem(const MusicAnalysis& music, const TapProposal& grid);

/// The timing of a level for a song: its tap list and the plan's timed parts.
struct LevelDesign {
    std::vector<double> taps;
    std::vector<MusicBreak> breaks;
    LevelPlan plan;  // taps, speed, track, walls, end, drops, shakes, diamonds, crowns, cameras
};
/// From the proposed taps: turns thinned to the difficulty's least gap, none in a
/// break nor in the second before the end of the music, a fall at every break.
LevelDesign designLevel(const MusicAnalysis& music, const std::vector<double>& proposed, Difficulty difficulty);

/// A bundled look: the base scene it dresses and what it changes in it.
struct LevelStyle {
    std::string name;
    std::filesystem::path file;
    nlohmann::ordered_json doc;
};
/// The styles in `content`/styles, by name.
std::vector<LevelStyle> bundledStyles(const std::filesystem::path& content, std::string* error);
/// The style for a song of `bpm` when none is asked for: the one whose tempo range holds it.
const LevelStyle* styleForTempo(const std::vector<LevelStyle>& styles, double bpm);

struct NewLevelRequest {
    std::filesystem::path song;
    std::string name;
    std::string difficulty = "normal";
    std::string grid = "beats";
    std::string style;  // empty: from the song's tempo
    /// The level folder; empty: the player's data folder, levels/<folder name of name>.
    std::filesystem::path out;
    /// The bundled game (styles and their base scene).
    std::filesystem::path content;
    /// The check of the new level; empty frame rates: no check.
    LevelCheckOptions check;
};

struct NewLevelResult {
    /// Empty when the level was made.
    std::string problem;
    std::filesystem::path folder, level, plan, taps;
    std::string style;
    double bpm = 0;
    size_t turns = 0, breaks = 0;
    std::optional<LevelCheckReport> report;
};

/// Hears what is being done ("analysing", "building", "checking") and how far (0 to 1,
/// or -1 with a line of its own).
using NewLevelProgress = std::function<void(const std::string& stage, double fraction, const std::string& line)>;

/// The folder name a level's name gives: lower-case letters, digits and dashes.
std::string levelFolderName(const std::string& name);

NewLevelResult makeNewLevel(const NewLevelRequest& request, const NewLevelProgress& progress = {});

}  // namespace tap::game
