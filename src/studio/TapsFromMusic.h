#pragma once
// A first tap list for new music: the beats and onsets that aubio finds in it, on the
// grid a level maker chooses. The level tool builds a track from it as from any tap
// list; the maker refines it from there.
//
// The music is read a window at a time (ClipStream), however long it is: the analysis
// keeps the beats, the onsets and a loudness curve, never the samples.

#include <functional>
#include <limits>
#include <memory>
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

/// What aubio hears in a piece of music.
struct MusicAnalysis {
    /// Seconds of loudness each value of `loudness` covers.
    static constexpr double kLoudnessSeconds = 0.05;
    /// Below this loudness (RMS of full scale) the music is silent.
    static constexpr float kSilent = 0.003f;

    double length = 0;  // seconds
    std::vector<double> beats, onsets;
    /// RMS of every kLoudnessSeconds of the music (mono).
    std::vector<float> loudness;
    /// The first and last moment that is not silent (seconds); both -1 when none is.
    double firstSound = -1, lastSound = -1;
};

/// Hears `fraction` (0 to 1) of the music read so far, now and then.
using AnalysisProgress = std::function<void(double fraction)>;

/// Streams the music through aubio's beat tracker and onset detector.
MusicAnalysis analyseMusic(const std::shared_ptr<const AudioClip>& music, const AnalysisProgress& progress = {});

struct TapProposalOptions {
    TapGrid grid = TapGrid::Beats;
    /// No turn before this music time (seconds): the line needs a run-up.
    double from = 1.0;
    /// No turn after this music time (seconds; infinity: to the end of the music).
    double to = std::numeric_limits<double>::infinity();
    /// Onsets: one closer than this to the turn before it is left out (seconds).
    double minGap = 0.25;
};

/// Why the options do not fit music `length` seconds long ("--from 1e+18 s lies past
/// the end of the music (183.4 s)"), or empty when they do.
std::string tapOptionsProblem(const TapProposalOptions& options, double length);

struct TapProposal {
    /// The start tap (0) first, then the turns.
    std::vector<double> taps;
    /// The fitted tempo (beats a minute) and the beats and onsets aubio found.
    double bpm = 0;
    /// The fitted grid: beat k lies at phase + k * period (seconds; 0 for onsets).
    double period = 0, phase = 0;
    size_t beats = 0, onsets = 0;
    /// Empty when it worked; else why there is no proposal.
    std::string problem;
};

TapProposal proposeTaps(const MusicAnalysis& music, const TapProposalOptions& options = {});
/// analyseMusic, then proposeTaps.
TapProposal proposeTaps(const std::shared_ptr<const AudioClip>& music, const TapProposalOptions& options = {});

}  // namespace tap::game
