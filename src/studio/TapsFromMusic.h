#pragma once
// A first tap list for new music: the beats and onsets that aubio finds in it, on the
// grid a level maker chooses. The level tool builds a track from it as from any tap
// list; the maker refines it from there.

#include <limits>
#include <string>
#include <vector>

namespace tap {
class AudioClip;
}

namespace tap::game {

enum class TapGrid {
    Beats,       // every beat of a steady tempo fitted to the beats aubio follows
    OtherBeats,  // every other one of those
    Onsets,      // the onsets aubio finds, as they come
};
/// "beats", "other-beats", "onsets"; false for another name.
bool tapGridFromName(const std::string& name, TapGrid& out);

struct TapProposalOptions {
    TapGrid grid = TapGrid::Beats;
    /// No turn before this music time (seconds): the line needs a run-up.
    double from = 1.0;
    /// No turn after this music time (seconds; infinity: to the end of the music).
    double to = std::numeric_limits<double>::infinity();
    /// Onsets: one closer than this to the turn before it is left out (seconds).
    double minGap = 0.25;
};

struct TapProposal {
    /// The start tap (0) first, then the turns.
    std::vector<double> taps;
    /// The fitted tempo (beats a minute) and the beats and onsets aubio found.
    double bpm = 0;
    size_t beats = 0, onsets = 0;
    /// Empty when it worked; else why there is no proposal.
    std::string problem;
};

TapProposal proposeTaps(const AudioClip& music, const TapProposalOptions& options = {});

}  // namespace tap::game
