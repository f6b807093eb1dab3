#pragma once
// Builds a level's track from its timing: the line starts at the start tap, runs at
// its speed and turns at every tap of the tap list, so the track is laid where those
// taps put the line. Diamonds, crowns, camera and shake zones are placed by music
// time on that path, and the gate at the end. The rest of the level (the line, the
// camera, the interface, templates, assets, scenery pieces) lives in a base scene that
// the level places as an instance ("base"); the line's start is an override of it.
//
// A level plan (JSON; docs/level-plans.md explains it, docs/level-plan-reference.md lists every key):
//   {"base": "base.json", "taps": "taps.txt", "speed": 2, "end": 30.5,
//    "track": {"width": 1},
//    "diamonds": [3.1, 5.2, ...], "crowns": [8.0, 16.0, 24.0],
//    "cameras": [{"time": 10, "targetX": 50, "targetY": 30, "TargetDistance": 18}],
//    "shakes": [{"time": 20, "seconds": 0.6, "quake": 0.3}],
//    "drops": [{"time": 12.0, "depth": 2}],
//    "speeds": [{"time": 20.0, "speed": 2.6}], "teleports": [{"time": 25.0, "by": [10, 2, 0]}],
//    "walls": {"material": "wallMat", "clearance": 1.2, "thickness": 0.4, "width": 1.4, "height": 1.2},
//    "blocks": {"materials": [{"from": 0, "material": "groundMat"}, {"from": 12, "material": "groundMat2"}],
//               "pillarMaterial": "pillarMat", "pillarDepth": 10},
//    "scenery": {"seed": 7, "spacing": 4, "near": 3, "far": 14, "pieces": ["tree", "rock"]},
//    "ground": {"y": -8, "material": "floorMat"}}
// `base` and `taps` are relative to the plan's folder and must lie inside its project
// folder. `tapline build-level PLAN --out SCENE`.
//
// - A drop ends the track at its music time and carries it on `depth` lower, a little
//   further on, where the falling line lands; no tap may fall inside the fall.
// - A speed change sets the line's speed from its music time on: a ChangeSpeed zone
//   stands where the line's front is then, and the track is laid at the new speed.
// - A teleport ends the track where the line's front meets its zone and carries it on
//   `by` further, from where the line comes out.
// - Walls stand at the outer side of every turn, `clearance` past the corner, on an
//   extension of the block: a missed tap runs the line into one, a late tap does not.
// - Blocks are `track.width` wide and take the material of the last entry whose `from`
//   has passed; pillars stand under the corners. Scenery pieces (templates of the base
//   scene, copied with their children) stand beside the track, never nearer than `near`
//   to its centre line (nor on the track).
//
// LevelPlan is the plan's one table: its registration (TrackBuilder.cpp) is what the
// plan reader checks a plan against. Music times are floats there, as every number of
// a scene file is, and are taken as the decimal the plan wrote.

#include <filesystem>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/io/Problem.h"
#include "engine/math/Vec.h"

namespace tap::game {

struct LevelPlan {
    /// The base scene and the tap list, relative to the plan's folder.
    std::string base, tapList;
    /// Music times of the taps (read from the tap list); the first one starts the run (music time 0).
    std::vector<double> taps;
    /// MainLine.Speed: the line runs Speed x 5 units a second.
    float speed = 2;
    Vec3 start{0, 0.5f, 0};
    /// The two headings (Euler y in degrees) the taps alternate between.
    float heading1 = 0, heading2 = 90;
    /// Music time of the end zone; the track runs on past it for the win's wait.
    float end = 0;
    float runOut = 2.5f;
    /// Seconds the line starts after the music. The line keeps in step with the music
    /// from the start tap on, so a track is laid for 0; a plan may set it.
    float lead = 0;
    std::vector<float> diamonds, crowns;
    struct CameraZone {
        float time;
        nlohmann::json fields;  // ChangeFollowCamera fields
    };
    std::vector<CameraZone> cameras;
    /// Trigger zones on the line's path at a music time: fog, light, colour, camera and
    /// other zone components, written into the level as the plan gives them (their
    /// references name the level's objects: "base/sun").
    struct Zone {
        float time = 0;
        std::string name;
        Vec3 size{3, 3, 3};
        nlohmann::json components = nlohmann::json::array();
    };
    std::vector<Zone> zones;
    struct Shake {
        float time = 0, seconds = 0, quake = 0.2f;
    };
    std::vector<Shake> shakes;
    struct Drop {
        float time = 0, depth = 0;
    };
    std::vector<Drop> drops;
    /// The line's speed from a music time on (a ChangeSpeed zone where the line is then).
    struct SpeedChange {
        float time = 0, speed = 0;
    };
    std::vector<SpeedChange> speeds;
    /// The line moved by `by` at a music time (a Teleport zone where the line is then);
    /// the track carries on from there.
    struct Jump {
        float time = 0;
        Vec3 by{0, 0, 0};
    };
    std::vector<Jump> teleports;
    struct Track {
        /// The blocks' width across the line's way.
        float width = 1;
    } track;
    struct Walls {
        bool on = false;  // the plan has "walls"
        std::string material = "wallMat";
        float clearance = 1.2f, thickness = 0.4f, width = 1.4f, height = 1.2f;
    } walls;
    struct BlockLook {
        float from = 0;
        std::string material;
    };
    struct Blocks {
        /// Empty: every block is "groundMat".
        std::vector<BlockLook> materials;
        std::string pillarMaterial;  // empty: no pillars
        float pillarDepth = 10;
    } blocks;
    struct Scenery {
        int32_t seed = 1;
        float spacing = 4, near = 3, far = 14;
        std::vector<std::string> pieces;  // template ids of the base scene
    } scenery;
    /// A floor far below the track (render only): pillars reach down to it, scenery
    /// stands on it and the out-of-map zone lies on it.
    struct Ground {
        bool on = false;  // the plan has "ground"
        float y = -8;
        std::string material = "floorMat";
    } ground;
};

/// Markdown: every key a plan may hold, from the plan's table (`tapline docs` writes it
/// to docs/level-plan-reference.md).
std::string levelPlanReference();

/// A music time of the plan as a double: the decimal the plan wrote (43.3, not 43.2999992).
double planSeconds(float t);

/// Where the line is on its path: the path is a polyline of straights. Lookups take
/// a binary search over the corners' times.
class TrackPath {
public:
    explicit TrackPath(const LevelPlan& plan);
    /// The line's centre at a music time (the music starts with the run).
    Vec3 at(double musicTime) const;
    /// The heading (Euler y) at a music time.
    float headingAt(double musicTime) const;
    /// The height of the line's centre on the ground at a music time (drops lower it,
    /// teleports move it).
    float levelAt(double musicTime) const;
    /// Corners: the start, every turn, and the end of the run-out.
    const std::vector<Vec3>& corners() const { return corners_; }
    const std::vector<double>& cornerTimes() const { return times_; }
    /// Units a second at the start.
    float unitsPerSecond() const { return v_; }
    /// Units a second at a music time (speed changes change it).
    float unitsPerSecondAt(double musicTime) const;
    /// Units the line runs from the start to a music time (before the start: negative).
    double distanceAt(double musicTime) const;
    /// How far the teleports up to a music time (and at it) have moved the line.
    Vec3 movedAt(double musicTime) const;
    /// The teleports' music times, in time order.
    const std::vector<double>& teleportTimes() const { return teleportTimes_; }

private:
    size_t segmentAt(double musicTime) const;
    std::vector<double> speedTimes_;  // from 0, in time order
    std::vector<double> speedUnits_;  // units a second from each
    std::vector<double> speedDistance_;  // units run by each
    std::vector<double> teleportTimes_;  // in time order
    std::vector<Vec3> teleportMoved_;    // the sum of the moves up to each
    std::vector<Vec3> corners_;
    std::vector<double> times_;
    std::vector<float> headings_;
    std::vector<double> dropTimes_;  // in time order
    std::vector<float> levels_;      // the height after 0, 1, 2... drops
    float v_;
};

/// The plan played `times` times end to end, for long levels: the taps, pickups, zones
/// and drops of each round come the plan's end later than the round before (the start
/// tap of a later round turns the line), the end gate stands after the last round and
/// the floor lies lower by the drops of every round but the first.
LevelPlan repeatedPlan(const LevelPlan& plan, int times);

/// Problems of a plan that would make an unplayable track ("/drops/0: the tap at 12.1 s
/// falls inside this drop"), against `planFile`; empty when there are none.
Problems checkLevelPlan(const LevelPlan& plan, const std::string& planFile = "plan");

struct PlanReadResult {
    std::optional<LevelPlan> plan;  // empty when there were problems
    Problems problems;
    std::filesystem::path projectFolder;  // of the plan
    std::filesystem::path baseFile;       // resolved
    /// The base scene as the level names it: relative to the project folder.
    std::string baseInProject;
};

/// A plan as a plan file holds it, every key of the plan's table ("taps" names the tap
/// list's file); "walls" and "ground" only when they are on.
nlohmann::ordered_json planJson(const LevelPlan& plan);

/// Reads a plan file and its tap list, checks every key and value against the plan's
/// table and the paths against its project folder (a path out of it is never read).
PlanReadResult readLevelPlan(const std::filesystem::path& file);

struct LevelBase {
    /// The base scene's file as the level places it (relative to the project folder).
    std::string file;
    nlohmann::ordered_json scene;
};

struct BuiltLevel {
    nlohmann::ordered_json scene;
    /// For every object of scene["objects"], what in the plan made it: a JSON pointer
    /// into the plan, and the deeper pointers some of its fields came from.
    struct Origin {
        std::string at;
        std::map<std::string, std::string> fields;
    };
    std::vector<Origin> origins;
    /// What the base scene lacks for the plan (against the plan's JSON paths).
    Problems problems;
};

/// The level: the base placed as an instance with the line's start as an override, and
/// the generated track, pickups, zones and gate (objects with ids starting "track").
/// Problems carry `planFile`.
BuiltLevel buildLevel(const LevelBase& base, const LevelPlan& plan, const std::string& planFile = "plan");

/// Reads the plan, builds the level and reads the built scene through the scene reader:
/// the level's text, or problems that name the plan (or the base scene) and the JSON
/// path of the value that caused them. `out`, where the level will lie, must be in the
/// plan's project folder (empty: not checked).
Problems buildLevelText(const std::filesystem::path& planFile, std::string& levelText,
                        const std::filesystem::path& out = {});

/// buildLevelText, and the level written to `out` when nothing is wrong (else nothing is written).
Problems buildLevelFile(const std::filesystem::path& planFile, const std::filesystem::path& out);

}  // namespace tap::game
