#pragma once
// Playing a level without a window: taps at music times from a tap list, a fixed
// frame rate, and a summary of how the run ended. This is how CI and level makers
// check a level end to end (`tapline run --headless LEVEL --taps FILE`).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "engine/math/Vec.h"
#include "game/core/TapList.h"

namespace tap {
class World;
}

namespace tap::game {

struct HeadlessRunOptions {
    double fps = 60;
    /// Gives up after this many seconds of game time.
    double maxSeconds = 600;
    /// On a death with the continue panel up: press Continue and tap to resume (at most
    /// this many times).
    int continues = 0;
    /// Every tap this many seconds late (negative: early).
    double tapOffset = 0;
    /// Each tap after the start moved by a normal error of this many seconds (0: none),
    /// drawn from `seed`: a player who taps well but not perfectly.
    double jitter = 0;
    uint64_t seed = 1;
    /// Frame times drawn at random (seeded by `seed`) between these two lengths in
    /// seconds, instead of 1 / fps: a machine whose frame rate wanders.
    double minFrameTime = 0, maxFrameTime = 0;
    /// With jitter: a player who watches the line instead of tapping to the music alone.
    /// Each tap after the start comes its error after the line reaches the point where
    /// the level's own taps turned it (corners[i] for tap i, from cornersOf), so the
    /// errors do not add up from turn to turn.
    const std::vector<Vec3>* corners = nullptr;
    /// One JSON line a frame written here when set.
    std::ostream* trace = nullptr;
    /// Called after every frame (a benchmark draws the frame here).
    std::function<void()> afterFrame;
};

/// Where and why a run died.
struct RunDeath {
    double musicTime = 0;
    std::string cause;  // "wall", "fall", "out of map"
    float x = 0, y = 0, z = 0;
};

struct RunSummary {
    enum class End { Won, Dead, TimeUp };
    End end = End::TimeUp;
    int percentage = 0;
    int diamonds = 0;
    int crowns = 0;
    /// The music's play time when the run ended (seconds): a death's own music time
    /// when it died.
    double musicTime = 0;
    uint64_t frames = 0;
    double simulatedSeconds = 0;
    double wallSeconds = 0;
    int continuesUsed = 0;
    uint64_t hookFailures = 0;
    /// The death that ended the run (set when it ended dead).
    std::optional<RunDeath> death;

    bool won() const { return end == End::Won; }
    std::string text() const;
    /// One JSON object (won, dead, percentage, diamonds, crowns, music_time, frames,
    /// simulated_seconds, wall_seconds, continues, hook_failures, death: null or
    /// {music_time, cause, position}).
    std::string json() const;
};

/// Plays the world's active scene (it must hold a MainLine) with the taps. Each tap
/// goes in with the frame whose stretch of music holds its time, stamped with that
/// time, so the line turns where it was at the tap's own time.
RunSummary playHeadless(World& world, const TapList& taps, const HeadlessRunOptions& options);

/// Where each tap turned the line when the world's scene is played with `taps` (the
/// corners a watching player aims at), one entry a tap (those that start the run have
/// the line's start). Empty when the run does not win or when the line's own turns by
/// taps do not pair one to one with the taps after the start; `why` then says which.
std::vector<Vec3> cornersOf(World& world, const TapList& taps, double fps, std::string* why = nullptr);

/// The taps a level takes before its run starts, for loops that feed the rest by music
/// time (scripted live runs, screenshots): the first tap, and those at its time after
/// it, which a level whose base carries the line down leaves for the start. The first
/// goes in at once; each next one once the runner is on again and still waits for its
/// start. Call feed() at the start of every frame.
class StartTaps {
public:
    StartTaps(const std::vector<double>& taps, World& world);
    /// How many of the taps are taken before the run (0 without a MainLine or taps).
    size_t count() const { return count_; }
    void feed(World& world);

private:
    size_t count_ = 0;
    size_t fed_ = 0;
};

/// The tap times a run plays: the start tap as it is, the others offset and, with
/// jitter, each moved by its seeded error (kept in order).
std::vector<double> playedTaps(const TapList& taps, const HeadlessRunOptions& options);

}  // namespace tap::game
