// A level from a song in one step: songs of drums and bass made with sox become levels
// that win from their own taps, whose music (as aubio hears it) lies on those taps and
// that a player who watches the line wins; songs without a beat are refused and leave
// nothing behind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/base/JsonText.h"
#include "studio/NewLevel.h"
#include "support/TestWorld.h"

namespace tap::test {
namespace {

namespace fs = std::filesystem;
const fs::path kSource = TAPLINE_SOURCE_DIR;

/// The output of a shell command, or nullopt when it fails.
std::optional<std::string> shell(const std::string& command) {
    FILE* p = popen((command + " 2>/dev/null").c_str(), "r");
    if (!p) return std::nullopt;
    std::string out;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    if (pclose(p) != 0) return std::nullopt;
    return out;
}

/// A song of `bars` bars at `bpm` with a two-bar break at `breakAt` (make-song.sh).
fs::path song(const fs::path& dir, const std::string& name, int bpm, int bars, int breakAt, bool swung, int quiet = 0) {
    const fs::path file = dir / name;
    std::ostringstream cmd;
    cmd << "sh '" << (kSource / "tests/tools/make-song.sh").string() << "' '" << file.string() << "' " << bpm << " " << bars
        << " " << breakAt << " " << (swung ? 1 : 0) << " 22050 " << quiet;
    EXPECT_TRUE(shell(cmd.str())) << "sox could not make the song (scripts/setup installs sox): " << cmd.str();
    return file;
}

game::NewLevelRequest request(const fs::path& songFile, const fs::path& out) {
    game::NewLevelRequest r;
    r.song = songFile;
    r.name = "A Song";
    r.out = out;
    r.content = kSource / "content";
    // The level's own taps at two frame rates and twenty players who watch the line.
    r.check.frameRates = {60, 144};
    r.check.maxShift = 0;
    r.check.jitters = {0.020};
    r.check.seeds = 20;
    return r;
}

/// The median distance (ms) from each turn to the nearest onset aubioonset hears.
double medianToOnset(const fs::path& music, const std::vector<double>& taps) {
    auto text = shell("aubioonset -i '" + music.string() + "' -O hfc -t 0.3");
    if (!text) {
        ADD_FAILURE() << "aubioonset failed on " << music;
        return 1e9;
    }
    std::vector<double> onsets;
    std::istringstream in(*text);
    for (double t; in >> t;) onsets.push_back(t);
    std::vector<double> d;
    for (size_t i = 1; i < taps.size(); ++i) {
        auto it = std::lower_bound(onsets.begin(), onsets.end(), taps[i]);
        double best = 1e9;
        if (it != onsets.end()) best = *it - taps[i];
        if (it != onsets.begin() && std::abs(*(it - 1) - taps[i]) < std::abs(best)) best = *(it - 1) - taps[i];
        d.push_back(std::abs(best) * 1000);
    }
    if (d.empty()) return 1e9;
    std::nth_element(d.begin(), d.begin() + static_cast<long>(d.size() / 2), d.end());
    return d[d.size() / 2];
}

void expectAGoodLevel(const game::NewLevelResult& r) {
    ASSERT_TRUE(r.problem.empty()) << r.problem;
    for (const char* f : {"taps.txt", "plan.json", "level.json", "base.json"}) EXPECT_TRUE(fs::exists(r.folder / f)) << f;
    ASSERT_TRUE(r.report);
    EXPECT_TRUE(r.report->winsEverywhere()) << r.report->text();
    for (const auto& j : r.report->jitter)
        if (j.watching) {
            EXPECT_GE(j.wins * 10, j.runs * 9) << r.report->text();
        }
    std::string error;
    auto taps = game::TapList::read(r.taps, &error);
    ASSERT_TRUE(taps) << error;
    EXPECT_LE(medianToOnset(r.folder / "music.wav", taps->times), 20) << "the music is off its taps";
    std::string text;
    nlohmann::json plan;
    ASSERT_TRUE(readTextFile(r.plan, text, error) && parseJsonText(text, plan, error)) << error;
    EXPECT_EQ(plan["diamonds"].size(), 10u);
    EXPECT_EQ(plan["crowns"].size(), 3u);
    EXPECT_EQ(plan["drops"].size(), 1u) << "a fall at the two-bar break";
    EXPECT_FALSE(plan["cameras"].empty());
}

TEST(NewLevel, ASongAt128BeatsAMinuteBecomesALevelItsOwnTapsAndAWatchingPlayerWin) {
    const fs::path dir = uniqueTempDir("tapline-new-level");
    auto rq = request(song(dir, "drums.wav", 128, 96, 48, false), dir / "level");
    rq.difficulty = "easy";
    game::NewLevelResult r = game::makeNewLevel(rq);
    expectAGoodLevel(r);
    EXPECT_NEAR(r.bpm, 128, 0.2);
    EXPECT_EQ(r.style, "sunset") << "chosen by the tempo";
    fs::remove_all(dir);
}

TEST(NewLevel, ASwungSongAt90BeatsAMinuteTurnsOnItsOnsetsOffTheStraightGrid) {
    const fs::path dir = uniqueTempDir("tapline-new-level");
    auto rq = request(song(dir, "swing.wav", 90, 48, 24, true), dir / "level");
    rq.grid = "onsets";
    game::NewLevelResult r = game::makeNewLevel(rq);
    expectAGoodLevel(r);
    std::string error;
    auto taps = game::TapList::read(r.taps, &error);
    ASSERT_TRUE(taps) << error;
    // A swung off-beat lies two thirds into the beat (0.444 s of 0.667 s), a sixth of a
    // beat past the straight eighth.
    const double beat = 60.0 / 90;
    size_t swung = 0;
    for (double t : taps->times) swung += std::abs(std::fmod(t, beat) - beat * 2 / 3) < 0.03;
    EXPECT_GT(swung, taps->times.size() / 4) << "no turn on a swung off-beat";
    fs::remove_all(dir);
}

TEST(NewLevel, SilenceAtBothEndsHasNoTurnsAndTheGateWhereTheMusicStops) {
    const fs::path dir = uniqueTempDir("tapline-new-level");
    auto rq = request(song(dir, "quiet.wav", 128, 24, 12, false, 6), dir / "level");
    rq.check.frameRates = {60};
    rq.check.jitters.clear();
    rq.style = "neon";
    game::NewLevelResult r = game::makeNewLevel(rq);
    ASSERT_TRUE(r.problem.empty()) << r.problem;
    EXPECT_TRUE(r.report->winsEverywhere()) << r.report->text();
    std::string error, text;
    auto taps = game::TapList::read(r.taps, &error);
    ASSERT_TRUE(taps) << error;
    EXPECT_GE(taps->times[1], 6.0) << "a turn in the silence before the music";
    const double musicEnds = 6 + 24 * 4 * 60.0 / 128;
    EXPECT_LE(taps->times.back(), musicEnds);
    nlohmann::json plan;
    ASSERT_TRUE(readTextFile(r.plan, text, error) && parseJsonText(text, plan, error)) << error;
    EXPECT_NEAR(plan["end"].get<double>(), musicEnds, 0.5) << "the gate at the end of the music, not of the file";
    // The night style's dark sky: the run's texts over it take the style's light colour.
    nlohmann::json style, base;
    ASSERT_TRUE(readTextFile(kSource / "content/styles/neon.json", text, error) && parseJsonText(text, style, error));
    ASSERT_TRUE(readTextFile(r.folder / "base.json", text, error) && parseJsonText(text, base, error)) << error;
    int lit = 0;
    for (auto& o : base["objects"])
        if (o.value("id", "") == "pctText" || o.value("id", "") == "hudDiamonds")
            for (auto& c : o["components"])
                if (c.value("type", "") == "UIText") {
                    EXPECT_EQ(c["color"], style["hud"]["color"]) << o["id"];
                    ++lit;
                }
    EXPECT_EQ(lit, 2);
    fs::remove_all(dir);
}

TEST(NewLevel, ASongWithoutABeatIsRefusedWithTheReasonAndLeavesNothing) {
    const fs::path dir = uniqueTempDir("tapline-new-level");
    ASSERT_TRUE(shell("sox -n -r 22050 -c 1 '" + (dir / "silence.wav").string() + "' trim 0 30"));
    ASSERT_TRUE(shell("sox -n -r 22050 -c 1 '" + (dir / "noise.wav").string() + "' synth 30 whitenoise"));
    std::ofstream(dir / "notes.wav") << "not a sound\n";
    struct Case {
        const char* file;
        const char* says;
    } cases[] = {{"silence.wav", "silent"}, {"noise.wav", "no beat to tap to"}, {"notes.wav", "notes.wav"},
                 {"missing.wav", "is not a file"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        game::NewLevelResult r = game::makeNewLevel(request(dir / c.file, dir / "level"));
        EXPECT_NE(r.problem.find(c.says), std::string::npos) << r.problem;
        EXPECT_FALSE(fs::exists(dir / "level")) << "a refused song left a folder";
    }
    // A folder that is there already is never written into.
    fs::create_directory(dir / "taken");
    std::ofstream(dir / "taken" / "mine.txt") << "keep\n";
    game::NewLevelResult r = game::makeNewLevel(request(dir / "silence.wav", dir / "taken"));
    EXPECT_FALSE(r.problem.empty());
    EXPECT_TRUE(fs::exists(dir / "taken" / "mine.txt"));
    fs::remove_all(dir);
}

}  // namespace
}  // namespace tap::test
