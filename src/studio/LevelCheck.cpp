#include "studio/LevelCheck.h"

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <map>
#include <stdexcept>

#include "engine/world/World.h"
#include "game/core/ProgramState.h"

namespace tap::game {

namespace {

RunSummary playOnce(const std::function<bool(World&)>& load, const TapList& taps, HeadlessRunOptions o,
                    double maxSeconds) {
    // Every run starts as the program does: program-wide state too.
    ProgramState::reset();
    World world;
    if (!load(world)) throw std::runtime_error("the level could not be loaded");
    o.maxSeconds = maxSeconds;
    return playHeadless(world, taps, o);
}

std::string ms(double seconds) {
    char b[32];
    std::snprintf(b, sizeof b, "%.0f ms", seconds * 1000);
    return b;
}

std::string deathText(const RunSummary& s) {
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
    for (double fps : options.frameRates) {
        HeadlessRunOptions o;
        o.fps = fps;
        r.rates.push_back({fps, playOnce(load, taps, o, options.maxSeconds)});
    }
    say("frame rates: done");

    // The widest shift each way: the first loss ends the search.
    for (int sign : {1, -1}) {
        double widest = -1;
        RunSummary loss;
        const int steps = static_cast<int>(std::floor(options.maxShift / options.shiftStep + 1e-9));
        for (int i = 0; i <= steps; ++i) {
            HeadlessRunOptions o;
            o.fps = options.fps;
            o.tapOffset = sign * i * options.shiftStep;
            RunSummary s = playOnce(load, taps, o, options.maxSeconds);
            if (!s.won()) {
                loss = s;
                break;
            }
            widest = i * options.shiftStep;
        }
        (sign > 0 ? r.widestLate : r.widestEarly) = widest;
        (sign > 0 ? r.firstLateLoss : r.firstEarlyLoss) = loss;
        say(std::string(sign > 0 ? "late" : "early") + " shifts: done");
    }

    std::vector<Vec3> corners;
    {
        ProgramState::reset();
        World world;
        if (load(world)) corners = cornersOf(world, taps, options.fps, &r.noWatching);
    }
    for (bool watching : {false, true})
    for (double j : options.jitters) {
        if (watching && corners.empty()) break;  // the level's own taps do not win
        LevelCheckReport::Jitter out{j, watching, 0, 0, {}, {}};
        for (int seed = 1; seed <= options.seeds; ++seed) {
            HeadlessRunOptions o;
            o.fps = options.fps;
            o.jitter = j;
            o.seed = static_cast<uint64_t>(seed);
            if (watching) o.corners = &corners;
            RunSummary s = playOnce(load, taps, o, options.maxSeconds);
            ++out.runs;
            if (s.won()) {
                ++out.wins;
            } else {
                out.losingSeeds.push_back(o.seed);
                if (s.death) out.deaths.push_back(*s.death);
            }
        }
        say(std::string(watching ? "watching the line, " : "to the music, ") + "error " + ms(j) + ": " + std::to_string(out.wins) + " of " + std::to_string(out.runs) + " won");
        r.jitter.push_back(std::move(out));
    }
    return r;
}

bool LevelCheckReport::winsEverywhere() const {
    for (const auto& a : rates)
        if (!a.run.won()) return false;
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
    bool heading[2] = {false, false};
    for (const auto& j : jitter) {
        if (!heading[j.watching]) {
            out += j.watching ? " watching the line (each tap aimed at its corner):\n"
                              : " tapping to the music alone (the errors add up):\n";
            heading[j.watching] = true;
        }
        std::snprintf(b, sizeof b, "  %s: %d of %d won (%.0f %%)\n", ms(j.jitter).c_str(), j.wins, j.runs,
                      j.runs ? 100.0 * j.wins / j.runs : 0.0);
        out += b;
        if (!j.losingSeeds.empty()) {
            out += "    losing seeds:";
            for (size_t i = 0; i < j.losingSeeds.size() && i < 20; ++i) out += " " + std::to_string(j.losingSeeds[i]);
            if (j.losingSeeds.size() > 20) out += " ... (" + std::to_string(j.losingSeeds.size()) + " in all)";
            out += "\n";
        }
        // Where they die, by the second of music and the cause, most first.
        std::map<std::pair<int, std::string>, int> where;
        for (const auto& d : j.deaths) ++where[{static_cast<int>(std::floor(d.musicTime)), d.cause}];
        std::vector<std::pair<int, std::pair<int, std::string>>> sorted;
        for (auto& [k, n] : where) sorted.push_back({n, k});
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
