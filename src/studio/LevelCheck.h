#pragma once
// A level maker's report on how fair a level is to its players (`tapline check-level`):
// the outcome of the level's own taps at each frame rate of a table, the widest
// early and late shift of every tap that still wins, the win rate when each tap is
// off by a normal error, and where the losing runs die.

#include <functional>
#include <string>
#include <vector>

#include "studio/HeadlessRun.h"

namespace tap {
class World;
}

namespace tap::game {

struct LevelCheckOptions {
    /// The displays' frame rates the level is played at.
    std::vector<double> frameRates{20, 24, 25, 30, 35, 40, 45, 48, 50, 55, 60, 61, 70, 72, 75, 85, 90, 100, 120, 144, 165, 240};
    /// The frame rate of the shift and jitter runs.
    double fps = 60;
    /// Shifts are tried in these steps up to `maxShift` (seconds) each way.
    double shiftStep = 0.005, maxShift = 0.150;
    /// Standard deviations of the tap error (seconds), each over seeds 1..seeds.
    std::vector<double> jitters{0.010, 0.020, 0.030};
    int seeds = 100;
    double maxSeconds = 900;
    /// Runs played at once, each in a world of its own on a thread of its own (0: one
    /// a core it may use). The report is the same however many.
    int threads = 0;
};

struct LevelCheckReport {
    struct AtRate {
        double fps;
        RunSummary run;
    };
    std::vector<AtRate> rates;
    /// The widest shift (seconds) of every tap that still wins; -1 when not even the
    /// level's own taps win.
    double widestLate = -1, widestEarly = -1;
    RunSummary firstLateLoss, firstEarlyLoss;  // the first shift past the widest (TimeUp when none lost)
    struct Jitter {
        double jitter;
        /// A player who watches the line (errors do not add up) rather than one who taps
        /// to the music alone (each error stays in the line's path).
        bool watching = false;
        int runs = 0, wins = 0;
        std::vector<uint64_t> losingSeeds;
        std::vector<RunDeath> deaths;
    };
    std::vector<Jitter> jitter;
    /// Why there are no runs of a watching player (empty when there are).
    std::string noWatching;

    /// The level's own taps win at every frame rate.
    bool winsEverywhere() const;
    std::string text() const;
};

/// `load` puts the level's scene into a fresh world (false: it could not); it is called
/// once a run, on the thread that plays the run, so it must be safe to call from several
/// threads at once. `progress` hears a line now and then on long work (on the calling
/// thread).
LevelCheckReport checkLevel(const std::function<bool(World&)>& load, const TapList& taps,
                            const LevelCheckOptions& options, const std::function<void(const std::string&)>& progress = {});

}  // namespace tap::game
