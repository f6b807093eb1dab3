// Every bundled level and demo plays the same at any frame rate: at each display rate
// check-level plays and with frames of wandering length, it wins, its path stays with
// the one a 1000 fps run takes and it turns, lands and enters zones at the same music
// times.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/io/SceneFile.h"
#include "level/LevelFiles.h"
#include "studio/LevelCheck.h"
#include "support/RunPath.h"
#include "support/TestWorld.h"

namespace tap::test {
namespace {

namespace fs = std::filesystem;

// The bundled levels and demos with a tap list, by folder under content/.
std::vector<std::string> levels() {
    std::vector<std::string> out;
    for (const char* group : {"levels", "demos"}) {
        if (!fs::is_directory(kContent / group)) continue;
        for (const auto& dir : fs::directory_iterator(kContent / group))
            if (fs::exists(dir.path() / "level.json") && fs::exists(dir.path() / "taps.txt"))
                out.push_back(std::string(group) + "/" + dir.path().filename().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The check's rates in two halves, and frames of 4 to 50 ms over five seeds: three
// tests a level, which ctest runs side by side.
enum class Frames { LowRates, HighRates, Wandering };

struct Case {
    std::string level;
    Frames frames;
};

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    std::string n = info.param.level;
    std::replace(n.begin(), n.end(), '/', '_');
    const char* f = info.param.frames == Frames::LowRates ? "_20to60fps" : info.param.frames == Frames::HighRates ? "_61to240fps" : "_4to50ms";
    return n + f;
}

std::vector<Case> cases() {
    std::vector<Case> out;
    for (const std::string& l : levels())
        for (Frames f : {Frames::LowRates, Frames::HighRates, Frames::Wandering}) out.push_back({l, f});
    return out;
}

class FrameRates : public ::testing::TestWithParam<Case> {
protected:
    RunPath play(const game::TapList& taps, const game::HeadlessRunOptions& o) {
        auto world = makeWorld();
        auto loaded = loadSceneFile(*world, kContent / GetParam().level / "level.json");
        EXPECT_TRUE(loaded.ok()) << problemsText(loaded.problems);
        if (!loaded.ok()) return {};
        world->setScene(std::move(loaded.scene));
        return playPath(*world, taps, o);
    }
};

constexpr double kAcross = 0.02, kUpDown = 0.02;

TEST_P(FrameRates, WinsOnThePathOfA1000FpsRun) {
    std::string error;
    auto taps = game::TapList::read(kContent / GetParam().level / "taps.txt", &error);
    ASSERT_TRUE(taps) << error;
    game::HeadlessRunOptions o;
    o.maxSeconds = 900;
    o.fps = 1000;
    const RunPath reference = play(*taps, o);
    ASSERT_TRUE(reference.summary.won()) << reference.summary.text();

    std::vector<game::HeadlessRunOptions> runs;
    const std::vector<double> rates = game::LevelCheckOptions{}.frameRates;
    for (double fps : rates) {
        const bool low = fps <= 60;
        if ((GetParam().frames == Frames::LowRates) != low || GetParam().frames == Frames::Wandering) continue;
        o.fps = fps;
        runs.push_back(o);
    }
    if (GetParam().frames == Frames::Wandering)
        for (uint64_t seed = 1; seed <= 5; ++seed) {
            o.minFrameTime = 0.004;
            o.maxFrameTime = 0.050;
            o.seed = seed;
            runs.push_back(o);
        }
    // Zone entries too: a spinning diamond's or crown's zone is where it was placed.
    const auto atTheirTime = [](const game::LineEvent& e) {
        return e.kind == game::LineEvent::Kind::Turn || e.kind == game::LineEvent::Kind::Land ||
               e.kind == game::LineEvent::Kind::Zone;
    };
    for (const game::HeadlessRunOptions& run : runs) {
        SCOPED_TRACE(run.maxFrameTime > 0 ? "frames of 4-50 ms, seed " + std::to_string(run.seed)
                                          : std::to_string(run.fps) + " fps");
        const RunPath p = play(*taps, run);
        EXPECT_TRUE(p.summary.won()) << p.summary.text();
        const PathGap gap = pathGap(reference, p);
        EXPECT_LE(gap.horizontal, kAcross) << gap.text();
        EXPECT_LE(gap.vertical, kUpDown) << gap.text();
        EXPECT_EQ(eventsDiffer(reference, p, 1e-3, atTheirTime), "");
    }
}

INSTANTIATE_TEST_SUITE_P(BundledLevels, FrameRates, ::testing::ValuesIn(cases()), caseName);

}  // namespace
}  // namespace tap::test
