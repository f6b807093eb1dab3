#pragma once
// Playing a level without a window: taps at music times from a tap list, a fixed
// frame rate, and a summary of how the run ended. This is how CI and level makers
// check a level end to end (`tapline run --headless LEVEL --taps FILE`).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tap {
class World;
}

namespace tap::game {

/// Tap times in seconds of music, one a line; `#` starts a comment; blank lines are
/// skipped. The first tap starts the run.
struct TapList {
    std::vector<double> times;

    /// nullopt with `error` ("taps.txt:4: 'abc' is not a time in seconds") on a bad line.
    static std::optional<TapList> parse(std::string_view text, std::string_view label, std::string* error);
    static std::optional<TapList> read(const std::filesystem::path& file, std::string* error);
};

struct HeadlessRunOptions {
    double fps = 60;
    /// Gives up after this many seconds of game time.
    double maxSeconds = 600;
    /// On a death with the continue panel up: press Continue and tap to resume (at most
    /// this many times).
    int continues = 0;
    /// Every tap this many seconds late (negative: early).
    double tapOffset = 0;
};

struct RunSummary {
    enum class End { Won, Dead, TimeUp };
    End end = End::TimeUp;
    int percentage = 0;
    int diamonds = 0;
    int crowns = 0;
    /// The music's play time when the run ended (seconds).
    double musicTime = 0;
    uint64_t frames = 0;
    double simulatedSeconds = 0;
    double wallSeconds = 0;
    int continuesUsed = 0;
    uint64_t hookFailures = 0;

    bool won() const { return end == End::Won; }
    std::string text() const;
    /// One JSON object (won, dead, percentage, diamonds, crowns, music_time, frames,
    /// simulated_seconds, wall_seconds, continues).
    std::string json() const;
};

/// Plays the world's active scene (it must hold a MainLine) with the taps.
RunSummary playHeadless(World& world, const TapList& taps, const HeadlessRunOptions& options);

}  // namespace tap::game
