/*
 * Polls the modification time and size of the plan and the files it names, and builds the level
 * again when one differs. Each build reads the plan afresh for its list of files, so a newly named
 * tap list is watched from then on. Builds and callbacks run on the caller's thread.
 */
#include "studio/PlanWatch.h"

#include <chrono>
#include <system_error>
#include <thread>
#include <vector>

#include "studio/TrackBuilder.h"

namespace tap::game {

namespace fs = std::filesystem;

namespace {
struct Stamp {
    fs::file_time_type time{};
    uintmax_t size = 0;
    bool present = false;
    bool operator==(const Stamp&) const = default;
};

// A file that can't be read gives the default stamp, so it counts as unchanged while missing and
// as changed once it appears.
Stamp stampOf(const fs::path& file) {
    std::error_code ec;
    Stamp s;
    s.time = fs::last_write_time(file, ec);
    if (ec) return {};
    s.size = fs::file_size(file, ec);
    s.present = !ec;
    return s;
}

/// The plan and what it names: the tap list and the base scene (as far as it reads).
std::vector<fs::path> filesOf(const fs::path& plan) {
    // The plan is listed even when it doesn't parse, so that correcting it starts a build.
    std::vector<fs::path> files{plan};
    PlanReadResult read = readLevelPlan(plan);
    if (!read.baseFile.empty()) files.push_back(read.baseFile);
    if (read.plan && !read.plan->tapList.empty()) files.push_back(plan.parent_path() / read.plan->tapList);
    return files;
}
}  // namespace

void watchLevelPlan(const fs::path& plan, const fs::path& out, const PlanWatchOptions& o) {
    std::vector<std::pair<fs::path, Stamp>> watched;
    auto build = [&] {
        watched.clear();
        // Stamped before the build: a file saved while the build runs differs at the next look.
        for (const fs::path& f : filesOf(plan)) watched.push_back({f, stampOf(f)});
        Problems problems = buildLevelFile(plan, out);
        if (o.built) o.built(problems);
    };
    build();
    while (!o.keepGoing || o.keepGoing()) {
        std::this_thread::sleep_for(std::chrono::duration<double>(o.pollSeconds));
        bool changed = false;
        for (auto& [file, stamp] : watched) changed = changed || stampOf(file) != stamp;
        if (changed) build();
    }
}

}  // namespace tap::game
