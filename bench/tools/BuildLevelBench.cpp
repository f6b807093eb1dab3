// Building long levels: the first level's plan and taps repeated N times end to end
// (N = 50 is a level of 53 minutes, 4,150 taps), laid in memory, and the whole
// `tapline build-level` (read the plan, build, read the built scene back, write it).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "engine/base/JsonText.h"
#include "studio/TrackBuilder.h"

namespace {

namespace fs = std::filesystem;
using tap::game::LevelPlan;

// Only read from: the file benchmark writes to a temporary copy of the content folder, so the real
// level stays as it is.
const fs::path kFirst = fs::path(TAPLINE_CONTENT_DIR) / "levels/first";

// Read on the first call and kept for the whole run. The plan inside is empty if reading failed,
// so a benchmark checks it before calling repeated(), which dereferences it.
const tap::game::PlanReadResult& firstPlan() {
    static const tap::game::PlanReadResult r = tap::game::readLevelPlan(kFirst / "plan.json");
    return r;
}

/// The first level played `n` times in a row (the level tool's repeatedPlan).
LevelPlan repeated(int n) { return tap::game::repeatedPlan(*firstPlan().plan, n); }

const tap::game::LevelBase& firstBase() {
    static const tap::game::LevelBase base = [] {
        std::string text, error;
        tap::readTextFile(firstPlan().baseFile, text, error);
        return tap::game::LevelBase{firstPlan().baseInProject, nlohmann::ordered_json::parse(text)};
    }();
    return base;
}

void BM_BuildLevel(benchmark::State& state) {
    if (!firstPlan().plan) return state.SkipWithError(tap::problemsText(firstPlan().problems).c_str());
    LevelPlan plan = repeated(static_cast<int>(state.range(0)));
    size_t objects = 0;
    for (auto _ : state) {
        tap::game::BuiltLevel built = tap::game::buildLevel(firstBase(), plan);
        objects = built.scene["objects"].size();
        benchmark::DoNotOptimize(built);
    }
    // The fit is made against the number of taps, not the repeat count: 50 repeats count as 4,150.
    state.SetComplexityN(static_cast<int64_t>(plan.taps.size()));
    state.counters["taps"] = static_cast<double>(plan.taps.size());
    state.counters["objects"] = static_cast<double>(objects);
}
BENCHMARK(BM_BuildLevel)->Arg(1)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond)->Complexity();

/// `tapline build-level` on a copy of the first level whose plan and taps are `n` times as long.
void BM_BuildLevelFile(benchmark::State& state) {
    if (!firstPlan().plan) return state.SkipWithError(tap::problemsText(firstPlan().problems).c_str());
    const int n = static_cast<int>(state.range(0));
    // The process id and n keep runs side by side out of each other's folder, and anything left
    // under the same name is cleared before the copy.
    fs::path dir = fs::temp_directory_path() / ("tapline-bench-" + std::to_string(::getpid()) + "-" + std::to_string(n));
    fs::remove_all(dir);
    fs::copy(fs::path(TAPLINE_CONTENT_DIR), dir, fs::copy_options::recursive);
    LevelPlan plan = repeated(n);
    std::ostringstream taps;
    // 17 significant digits bring every double back unchanged when the text is read.
    taps.precision(17);
    for (double t : plan.taps) taps << t << "\n";
    // The temporary stream closes at the end of the statement, so the taps are on disk before the
    // build reads them.
    std::ofstream(dir / "levels/first/taps.txt") << taps.str();
    nlohmann::ordered_json doc;
    // Starting from the original plan keeps every setting that repeating does not touch; only the
    // end, ground height and timed lists are replaced below.
    std::ifstream(kFirst / "plan.json") >> doc;
    auto times = [](const std::vector<float>& v) {
        // An explicit array makes an empty list come out as [] and not null.
        nlohmann::ordered_json a = nlohmann::ordered_json::array();
        for (float t : v) a.push_back(tap::floatJson(t));
        return a;
    };
    doc["end"] = tap::floatJson(plan.end);
    // Checked first because indexing a missing key would add a ground to a plan that has none.
    if (doc.contains("ground")) doc["ground"]["y"] = tap::floatJson(plan.ground.y);
    doc["diamonds"] = times(plan.diamonds);
    doc["crowns"] = times(plan.crowns);
    doc["cameras"] = nlohmann::ordered_json::array();
    for (auto& z : plan.cameras) {
        nlohmann::ordered_json c = {{"time", tap::floatJson(z.time)}};
        for (auto& [k, v] : z.fields.items()) c[k] = v;
        doc["cameras"].push_back(c);
    }
    doc["shakes"] = nlohmann::ordered_json::array();
    for (auto& s : plan.shakes) doc["shakes"].push_back({{"time", tap::floatJson(s.time)}, {"seconds", s.seconds}, {"quake", s.quake}});
    doc["drops"] = nlohmann::ordered_json::array();
    for (auto& d : plan.drops) doc["drops"].push_back({{"time", tap::floatJson(d.time)}, {"depth", d.depth}});
    std::ofstream(dir / "levels/first/plan.json") << doc.dump(1);
    for (auto _ : state) {
        // Each pass overwrites the same level.json, and the file reading and writing are part of
        // the measured time.
        tap::Problems p = tap::game::buildLevelFile(dir / "levels/first/plan.json", dir / "levels/first/level.json");
        if (!p.empty()) {
            state.SkipWithError(tap::problemsText(p).substr(0, 500).c_str());
            break;
        }
    }
    state.counters["taps"] = static_cast<double>(plan.taps.size());
    // Also reached after a failed build, since the loop is left with break and not return.
    fs::remove_all(dir);
}
BENCHMARK(BM_BuildLevelFile)->Arg(1)->Arg(50)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
