#pragma once
// A headless run's path for comparing runs at different frame rates: where the line
// stood at the end of every frame by the music clock, and what it did (turns, landings,
// zone entries) with their own music times.

#include <functional>
#include <string>
#include <vector>

#include "engine/world/World.h"
#include "game/line/MainLine.h"
#include "studio/HeadlessRun.h"

namespace tap::test {

struct RunPath {
    struct Sample {
        double music;
        Vec3 position;
    };
    std::vector<Sample> samples;  // from the run's start on
    std::vector<game::LineEvent> events;
    game::RunSummary summary;

    /// The line's position at music time t, between the samples around it (and the
    /// corners of the turns between them, so that a corner is not cut; a teleport
    /// between them is not bridged).
    Vec3 at(double t) const;
};

/// Plays the world's scene with `taps` and keeps its path.
RunPath playPath(World& world, const game::TapList& taps, const game::HeadlessRunOptions& options);

struct PathGap {
    double horizontal = 0, vertical = 0;  // the widest, over the run's samples
    double at = 0;                        // the music time of the widest horizontal one
    std::string text() const;
};
/// How far `run` strays from `reference` (sampled at the run's frames, up to the end of both).
PathGap pathGap(const RunPath& reference, const RunPath& run);

/// The first event of `run` whose kind or music time (beyond `tolerance`) differs from
/// the event at its place in `reference`; empty when they agree, one line saying so otherwise.
std::string eventsDiffer(const RunPath& reference, const RunPath& run, double tolerance,
                         const std::function<bool(const game::LineEvent&)>& counts = {});

}  // namespace tap::test
