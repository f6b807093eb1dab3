#pragma once
// Builds a level's track from its timing: the line starts at the start tap, runs at
// its speed and turns at every tap of the tap list, so the track is laid where those
// taps put the line. Diamonds, crowns, camera and shake zones are placed by music
// time on that path, and the gate at the end. The rest of the level (the line, the
// camera, the interface, templates, assets, scenery) comes from a base scene.
//
// A level spec (JSON):
//   {"base": "base.json", "taps": "taps.txt", "speed": 2, "end": 30.5,
//    "diamonds": [3.1, 5.2, ...], "crowns": [8.0, 16.0, 24.0],
//    "cameras": [{"time": 10, "targetX": 50, "targetY": 30, "TargetDistance": 18}],
//    "shakes": [{"time": 20, "seconds": 0.6, "quake": 0.3}],
//    "drops": [{"time": 12.0, "depth": 2}]}
// Paths are relative to the spec's folder. `tapline build-level SPEC --out SCENE`.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/math/Vec.h"

namespace tap::game {

struct TrackSpec {
    /// Music times of the taps; the first one starts the run (music time 0).
    std::vector<double> taps;
    /// MainLine.Speed: the line runs Speed x 5 units a second.
    float speed = 2;
    Vec3 start{0, 0.5f, 0};
    /// The two headings (Euler y in degrees) the taps alternate between.
    float heading1 = 0, heading2 = 90;
    /// Music time of the end zone; the track runs on past it for the win's wait.
    double end = 0;
    double runOut = 2.5;
    /// Seconds the line starts after the music (one frame at 60 frames a second).
    double lead = 1.0 / 60;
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
};

/// Where the line is on its path: the path is a polyline of straights.
class TrackPath {
public:
    explicit TrackPath(const TrackSpec& spec);
    /// The line's centre at a music time (the music starts with the run).
    Vec3 at(double musicTime) const;
    /// The heading (Euler y) at a music time.
    float headingAt(double musicTime) const;
    /// Corners: the start, every turn, and the end of the run-out.
    const std::vector<Vec3>& corners() const { return corners_; }
    const std::vector<double>& cornerTimes() const { return times_; }
    float unitsPerSecond() const { return v_; }

private:
    std::vector<Vec3> corners_;
    std::vector<double> times_;
    std::vector<float> headings_;
    float v_;
};

/// Reads a spec file and its tap list; nullopt with `error` when something is wrong.
std::optional<TrackSpec> readTrackSpec(const std::filesystem::path& file, std::filesystem::path* base,
                                       std::string* error);

/// The base scene with the generated track, pickups, zones and gate added (objects
/// with ids starting "track-"); the line starts at the spec's start and speed.
nlohmann::ordered_json buildLevel(nlohmann::ordered_json base, const TrackSpec& spec);

/// Reads the spec, builds the level and writes it; false with `error`.
bool buildLevelFile(const std::filesystem::path& specFile, const std::filesystem::path& out, std::string* error);

}  // namespace tap::game
