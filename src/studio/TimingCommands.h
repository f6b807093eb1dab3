#pragma once
// The timing tools behind the command line:
//
//   tapline taps MUSIC --out taps.txt [--grid beats|other-beats|onsets] [--from S] [--to S]
//       proposes a tap list from the music's beats or onsets (aubio);
//   tapline play LEVEL --record taps.txt, tapline run ... --record taps.txt
//       writes the taps of the last run played as a tap list, each at its own music time.

#include <optional>
#include <string>

namespace tap {
class World;
}

namespace tap::game {

struct TapsRequest {
    std::string music, out;
    /// "beats", "other-beats" or "onsets".
    std::string grid = "beats";
    double from = 1.0;
    std::optional<double> to;
};

/// Proposes a tap list from `request.music` and writes it to `request.out`; says what it
/// wrote on standard output, or why not on standard error. Returns the exit code.
int writeTapsFromMusic(const TapsRequest& request);

struct TapProposal;
/// A proposal as a tap list file: a comment naming the music (quoted, its control
/// bytes escaped), then one time a line.
std::string tapListText(const std::string& musicName, const std::string& grid, const TapProposal& proposal);

/// Starts keeping the taps of every run of `world` when `file` is not empty.
void startRecording(World& world, const std::string& file);
/// Writes the last run's taps to `file` (when recording); false with a message on
/// standard error when it could not.
bool finishRecording(World& world, const std::string& file);

}  // namespace tap::game
