#pragma once
// Builds a level's track from its timing: the line starts at the start tap, runs at
// its speed and turns at every tap of the tap list, so the track is laid where those
// taps put the line. Diamonds, crowns, camera and shake zones are placed by music
// time on that path, and the gate at the end. The rest of the level (the line, the
// camera, the interface, templates, assets, scenery) comes from a base scene.
//
// A level plan (JSON):
//   {"base": "base.json", "taps": "taps.txt", "speed": 2, "end": 30.5,
//    "diamonds": [3.1, 5.2, ...], "crowns": [8.0, 16.0, 24.0],
//    "cameras": [{"time": 10, "targetX": 50, "targetY": 30, "TargetDistance": 18}],
//    "shakes": [{"time": 20, "seconds": 0.6, "quake": 0.3}],
//    "drops": [{"time": 12.0, "depth": 2}],
//    "walls": {"material": "wallMat", "clearance": 1.2, "thickness": 0.4, "width": 1.4, "height": 1.2},
//    "blocks": {"materials": [{"from": 0, "material": "groundMat"}, {"from": 12, "material": "groundMat2"}],
//               "pillarMaterial": "pillarMat", "pillarDepth": 10},
//    "scenery": {"seed": 7, "spacing": 4, "near": 3, "far": 14, "pieces": ["tree", "rock"]},
//    "ground": {"y": -8, "material": "floorMat"}}
// Paths are relative to the plan's folder. `tapline build-level PLAN --out SCENE`.
//
// - A drop ends the track at its music time and carries it on `depth` lower, a little
//   further on, where the falling line lands; no tap may fall inside the fall.
// - Walls stand at the outer side of every turn, `clearance` past the corner, on an
//   extension of the block: a missed tap runs the line into one, a late tap does not.
// - Blocks take the material of the last entry whose `from` has passed; pillars stand
//   under the corners. Scenery pieces (templates of the base scene, copied with their
//   children) stand beside the track, never nearer than `near` to any part of it.

#include <filesystem>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/math/Vec.h"

namespace tap::game {

struct LevelPlan {
    /// Music times of the taps; the first one starts the run (music time 0).
    std::vector<double> taps;
    /// MainLine.Speed: the line runs Speed x 5 units a second.
    float speed = 2;
    Vec3 start{0, 0.5f, 0};
    /// Width of the track's blocks: the room a tap has to be early (a wider track keeps
    /// an early turn on the ground).
    float width = 1;
    /// The two headings (Euler y in degrees) the taps alternate between.
    float heading1 = 0, heading2 = 90;
    /// Music time of the end zone; the track runs on past it for the win's wait.
    double end = 0;
    double runOut = 2.5;
    /// Seconds the line starts after the music. The line keeps in step with the music
    /// from the start tap on, so a track is laid for 0; a plan may set it.
    double lead = 0;
    std::vector<double> diamonds, crowns;
    struct CameraZone {
        double time;
        nlohmann::json fields;  // ChangeFollowCamera fields
    };
    std::vector<CameraZone> cameras;
    struct Shake {
        double time;
        float seconds, quake;
    };
    std::vector<Shake> shakes;
    struct Drop {
        double time;
        float depth;
    };
    std::vector<Drop> drops;
    struct Walls {
        bool on = false;
        std::string material = "wallMat";
        float clearance = 1.2f, thickness = 0.4f, width = 1.4f, height = 1.2f;
    } walls;
    struct BlockLook {
        double from;
        std::string material;
    };
    /// Empty: every block is "groundMat".
    std::vector<BlockLook> blockMaterials;
    std::string pillarMaterial;  // empty: no pillars
    float pillarDepth = 10;
    struct Scenery {
        uint32_t seed = 1;
        float spacing = 4, near = 3, far = 14;
        std::vector<std::string> pieces;  // template ids of the base scene
    } scenery;
    /// A floor far below the track (render only): pillars reach down to it, scenery
    /// stands on it and the out-of-map zone lies on it.
    struct Ground {
        bool on = false;
        float y = -8;
        std::string material = "floorMat";
    } ground;
};

/// Where the line is on its path: the path is a polyline of straights.
class TrackPath {
public:
    explicit TrackPath(const LevelPlan& plan);
    /// The line's centre at a music time (the music starts with the run).
    Vec3 at(double musicTime) const;
    /// The heading (Euler y) at a music time.
    float headingAt(double musicTime) const;
    /// The height of the line's centre on the ground at a music time (drops lower it).
    float levelAt(double musicTime) const;
    /// Corners: the start, every turn, and the end of the run-out.
    const std::vector<Vec3>& corners() const { return corners_; }
    const std::vector<double>& cornerTimes() const { return times_; }
    float unitsPerSecond() const { return v_; }

private:
    std::vector<Vec3> corners_;
    std::vector<double> times_;
    std::vector<float> headings_;
    std::vector<LevelPlan::Drop> drops_;
    float startY_;
    float v_;
};

/// Problems of a plan that would make an unplayable track ("the tap at 12.1 s falls
/// inside the drop at 11.8 s"); empty when there are none.
std::vector<std::string> checkLevelPlan(const LevelPlan& plan);

/// Reads a plan file and its tap list; nullopt with `error` when something is wrong.
std::optional<LevelPlan> readLevelPlan(const std::filesystem::path& file, std::filesystem::path* base,
                                       std::string* error);

/// The base scene with the generated track, pickups, zones and gate added (objects
/// with ids starting "track-"); the line starts at the plan's start and speed.
nlohmann::ordered_json buildLevel(nlohmann::ordered_json base, const LevelPlan& plan);

/// Reads the plan, builds the level and writes it; false with `error`.
bool buildLevelFile(const std::filesystem::path& planFile, const std::filesystem::path& out, std::string* error);

}  // namespace tap::game
