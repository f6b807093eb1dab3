#pragma once
// `tapline build-level PLAN --out LEVEL --watch`: the level is built again each time
// the plan, its tap list or its base scene is saved, so that a game playing the level
// (which reloads its scene file when it changes) shows the change at once.

#include <filesystem>
#include <functional>

#include "engine/io/Problem.h"

namespace tap::game {

struct PlanWatchOptions {
    /// Seconds between two looks at the files.
    double pollSeconds = 0.25;
    /// Asked before every look: false ends the watch.
    std::function<bool()> keepGoing;
    /// Hears every build: its problems (empty when the level was written).
    std::function<void(const Problems&)> built;
};

/// Builds the level once, then again on every change of the files it was built from,
/// until keepGoing says no. A build that fails leaves the level as it was.
void watchLevelPlan(const std::filesystem::path& plan, const std::filesystem::path& out, const PlanWatchOptions& options);

}  // namespace tap::game
