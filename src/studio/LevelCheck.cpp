/*
 * Measures how much error a level forgives by playing it headless many times: at several frame
 * rates, with all taps shifted late or early, and with random tap errors. For each experiment
 * checkLevel builds a list of run options and hands it to playAll, whose threads call playOnce to
 * load the level into a fresh World and play it. The summaries gather in a LevelCheckReport, which
 * text() turns into readable lines. The threads share load and the tap list, so load must bear
 * being called from several threads at once.
 */
#include "studio/LevelCheck.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <exception>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "engine/world/World.h"
#include "game/core/ProgramState.h"

namespace tap::game {

namespace {

/// The cores this process may run on (taskset, a container's CPU set), which may be
/// fewer than the machine has.
int coresToUse() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // The call fails when the kernel's CPU mask is larger than cpu_set_t; the count below then
    // stands in.
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
    // hardware_concurrency may return 0 when it cannot tell, hence the floor of 1.
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

RunSummary playOnce(const std::function<bool(World&)>& load, const TapList& taps, HeadlessRunOptions o,
                    double maxSeconds) {
    // Every run starts as the program does: program-wide state too.
    ProgramState::reset();
    World world;
    // Turned into an exception so that playAll can carry the failure out of its thread.
    if (!load(world)) throw std::runtime_error("the level could not be loaded");
    o.maxSeconds = maxSeconds;
    return playHeadless(world, taps, o);
}

/// Plays every run of `runs` on up to `threads` threads, each in a world of its own,
/// and gives their summaries in the order of `runs`. A run that throws stops the others
/// from starting and its exception comes out here.
std::vector<RunSummary> playAll(const std::function<bool(World&)>& load, const TapList& taps,
                                const std::vector<HeadlessRunOptions>& runs, double maxSeconds, int threads) {
    // Sized up front: each run writes only its own element, so the threads need no lock for
    // results and the order of runs is kept.
    std::vector<RunSummary> out(runs.size());
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr error;
    std::mutex errorMutex;
    auto work = [&] {
        // next++ hands each index to exactly one thread. failed is tested first, so after a
        // failure no new index is taken, while runs already under way play to their end.
        for (size_t i; !failed && (i = next++) < runs.size();) {
            try {
                out[i] = playOnce(load, taps, runs[i], maxSeconds);
            } catch (...) {
                std::lock_guard lock(errorMutex);
                // Only the first exception is kept; later ones from runs still under way are
                // dropped.
                if (!error) error = std::current_exception();
                failed = true;
            }
        }
    };
    // No more threads than runs, and at least one when threads is zero or negative. With no runs n
    // is 0, and work returns at once on the calling thread.
    const size_t n = std::min(runs.size(), static_cast<size_t>(std::max(1, threads)));
    if (n <= 1) {
        work();
    } else {
        // The pool's destructor joins every thread at the end of this block, so error and out are
        // complete when they are read below.
        std::vector<std::jthread> pool;
        for (size_t t = 0; t < n; ++t) pool.emplace_back(work);
    }
    if (error) std::rethrow_exception(error);
    return out;
}

std::string ms(double seconds) {
    char b[32];
    std::snprintf(b, sizeof b, "%.0f ms", seconds * 1000);
    return b;
}

std::string deathText(const RunSummary& s) {
    // A run without a death either won or ran out of game time.
    if (!s.death) return s.won() ? "won" : "no death (time up)";
    char b[160];
    std::snprintf(b, sizeof b, "%s at music %.3f s at (%.2f, %.2f, %.2f)", s.death->cause.c_str(), s.death->musicTime,
                  s.death->x, s.death->y, s.death->z);
    return b;
}

}  // namespace

LevelCheckReport checkLevel(const std::function<bool(World&)>& load, const TapList& taps,
                            const LevelCheckOptions& options, const std::function<void(const std::string&)>& progress) {
    LevelCheckReport r;
    auto say = [&](const std::string& s) {
        if (progress) progress(s);
    };
    const int threads = options.threads > 0 ? options.threads : coresToUse();
    auto playRuns = [&](const std::vector<HeadlessRunOptions>& runs) {
        return playAll(load, taps, runs, options.maxSeconds, threads);
    };
    {
        std::vector<HeadlessRunOptions> runs;
        for (double fps : options.frameRates) {
            HeadlessRunOptions o;
            o.fps = fps;
            runs.push_back(o);
        }
        std::vector<RunSummary> played = playRuns(runs);
        for (size_t i = 0; i < runs.size(); ++i) r.rates.push_back({options.frameRates[i], played[i]});
    }
    say("frame rates: done");

    // The widest shift each way: the first loss ends the search. The shifts are played
    // a batch at a time (one a thread); the steps after the first loss are not counted.
    for (int sign : {1, -1}) {
        // Stays -1 when even the unshifted taps lose, which text() tells apart from 0, where only
        // the unshifted taps win.
        double widest = -1;
        // Left at its defaults (time up, no frames) when no shift loses; text() recognises that
        // state as a search that reached its limit.
        RunSummary loss;
        // The small addition keeps a whole quotient from being floored one too low: 0.3 / 0.1
        // comes out just under 3 in doubles and would give 2 steps instead of 3.
        const int steps = static_cast<int>(std::floor(options.maxShift / options.shiftStep + 1e-9));
        bool lost = false;
        for (int first = 0; first <= steps && !lost; first += threads) {
            std::vector<HeadlessRunOptions> runs;
            // With 4 threads and steps 0 to 10, the batches are 0 to 3, 4 to 7 and 8 to 10.
            for (int i = first; i <= steps && i < first + threads; ++i) {
                HeadlessRunOptions o;
                o.fps = options.fps;
                o.tapOffset = sign * i * options.shiftStep;
                runs.push_back(o);
            }
            std::vector<RunSummary> played = playRuns(runs);
            // Read in step order, so a win beyond the first loss in the same batch cannot widen
            // the result.
            for (size_t k = 0; k < played.size(); ++k) {
                if (!played[k].won()) {
                    loss = played[k];
                    lost = true;
                    break;
                }
                // k counts within the batch: with first = 4, k = 1 and a step of 0.01 s, this is
                // step 5, or 0.05 s.
                widest = (first + static_cast<int>(k)) * options.shiftStep;
            }
        }
        (sign > 0 ? r.widestLate : r.widestEarly) = widest;
        (sign > 0 ? r.firstLateLoss : r.firstEarlyLoss) = loss;
        say(std::string(sign > 0 ? "late" : "early") + " shifts: done");
    }

    // The watching runs point at this vector from several threads, so it has to outlive them and
    // stay unchanged while they play.
    std::vector<Vec3> corners;
    {
        ProgramState::reset();
        World world;
        if (load(world)) corners = cornersOf(world, taps, options.fps, &r.noWatching);
    }
    // All entries for tapping to the music come before those for watching, which lets text() print
    // each heading once, ahead of its group.
    for (bool watching : {false, true})
    for (double j : options.jitters) {
        // Also empty when the turns by taps do not pair with the taps; noWatching then holds the
        // reason.
        if (watching && corners.empty()) break;  // the level's own taps do not win
        LevelCheckReport::Jitter out{j, watching, 0, 0, {}, {}};
        std::vector<HeadlessRunOptions> runs;
        // Both ways of playing use the same seeds, so for one jitter a given seed draws the same
        // tap errors in each and the win counts compare like with like.
        for (int seed = 1; seed <= options.seeds; ++seed) {
            HeadlessRunOptions o;
            o.fps = options.fps;
            o.jitter = j;
            o.seed = static_cast<uint64_t>(seed);
            if (watching) o.corners = &corners;
            runs.push_back(o);
        }
        const std::vector<RunSummary> played = playRuns(runs);
        for (size_t k = 0; k < runs.size(); ++k) {
            const HeadlessRunOptions& o = runs[k];
            const RunSummary& s = played[k];
            ++out.runs;
            if (s.won()) {
                ++out.wins;
            } else {
                // A run that timed out counts as lost but has no death, so deaths can be shorter
                // than losingSeeds.
                out.losingSeeds.push_back(o.seed);
                if (s.death) out.deaths.push_back(*s.death);
            }
        }
        say(std::string(watching ? "watching the line, " : "to the music, ") + "error " + ms(j) + ": " + std::to_string(out.wins) + " of " + std::to_string(out.runs) + " won");
        r.jitter.push_back(std::move(out));
    }
    return r;
}

// Judges the frame rate runs alone; shifts and jitter have no say.
bool LevelCheckReport::winsEverywhere() const {
    for (const auto& a : rates)
        if (!a.run.won()) return false;
    // A report without any frame rate run does not count as a win.
    return !rates.empty();
}

std::string LevelCheckReport::text() const {
    std::string out = "Frame rates (the level's own taps):\n";
    char b[256];
    for (const auto& a : rates) {
        std::snprintf(b, sizeof b, "  %6.1f fps  %s\n", a.fps,
                      a.run.won() ? "won" : ("lost at " + std::to_string(a.run.percentage) + "%: " + deathText(a.run)).c_str());
        out += b;
    }
    out += "Every tap shifted (at the shift runs' frame rate):\n";
    // Tells three outcomes apart: a negative widest means the unshifted taps already lost, an
    // untouched default loss means no shift tried lost, and otherwise loss is the run one step
    // beyond widest.
    auto shift = [&](const char* way, double widest, const RunSummary& loss) {
        if (widest < 0) {
            std::snprintf(b, sizeof b, "  %s: the level's own taps do not win (%s)\n", way, deathText(loss).c_str());
        } else if (loss.end == RunSummary::End::TimeUp && !loss.death && loss.frames == 0) {
            std::snprintf(b, sizeof b, "  %s: wins up to %s and more (the widest tried)\n", way, ms(widest).c_str());
        } else {
            std::snprintf(b, sizeof b, "  %s: wins up to %s; one step more dies: %s\n", way, ms(widest).c_str(),
                          deathText(loss).c_str());
        }
        out += b;
    };
    shift("late", widestLate, firstLateLoss);
    shift("early", widestEarly, firstEarlyLoss);
    out += "Each tap off by a normal error (standard deviation), one run a seed:\n";
    // Indexed by the watching flag: 0 for tapping to the music, 1 for watching.
    bool heading[2] = {false, false};
    for (const auto& j : jitter) {
        if (!heading[j.watching]) {
            out += j.watching ? " watching the line (each tap aimed at its corner):\n"
                              : " tapping to the music alone (the errors add up):\n";
            heading[j.watching] = true;
        }
        // The share is guarded against zero runs, which happens when seeds is below 1; 7 wins of
        // 20 print as 35 %.
        std::snprintf(b, sizeof b, "  %s: %d of %d won (%.0f %%)\n", ms(j.jitter).c_str(), j.wins, j.runs,
                      j.runs ? 100.0 * j.wins / j.runs : 0.0);
        out += b;
        if (!j.losingSeeds.empty()) {
            out += "    losing seeds:";
            // Lists at most 20 seeds; the total follows when there are more.
            for (size_t i = 0; i < j.losingSeeds.size() && i < 20; ++i) {
                out += ' ';
                out += std::to_string(j.losingSeeds[i]);
            }
            if (j.losingSeeds.size() > 20) out += " ... (" + std::to_string(j.losingSeeds.size()) + " in all)";
            out += "\n";
        }
        // Where they die, by the second of music and the cause, most first.
        std::map<std::pair<int, std::string>, int> where;
        // Deaths are grouped by whole second and cause: a "wall" death at 12.7 s falls under 12
        // and prints as between 12 and 13 s.
        for (const auto& d : j.deaths) ++where[{static_cast<int>(std::floor(d.musicTime)), d.cause}];
        std::vector<std::pair<int, std::pair<int, std::string>>> sorted;
        for (auto& [k, n] : where) sorted.push_back({n, k});
        // Compares counts only, so groups with equal counts come in no promised order.
        std::sort(sorted.begin(), sorted.end(), [](auto& a, auto& b) { return a.first > b.first; });
        for (size_t i = 0; i < sorted.size() && i < 8; ++i) {
            std::snprintf(b, sizeof b, "    %d died (%s) between %d and %d s of music\n", sorted[i].first,
                          sorted[i].second.second.c_str(), sorted[i].second.first, sorted[i].second.first + 1);
            out += b;
        }
    }
    if (!noWatching.empty()) out += " watching the line: not measured: " + noWatching + "\n";
    return out;
}

}  // namespace tap::game
