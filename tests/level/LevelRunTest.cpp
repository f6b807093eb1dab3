// The first level played headless with its own tap list: the list wins perfectly, a
// late hand still wins, a missed tap kills at the turn it missed, and a death after
// the second crown can be continued there and still won.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioPlayer.h"
#include "engine/base/JsonText.h"
#include "engine/io/Project.h"
#include "engine/io/SceneFile.h"
#include "game/line/Crown.h"
#include "game/line/MainLine.h"
#include "studio/TrackBuilder.h"
#include "level/LevelFiles.h"
#include "support/TestWorld.h"

namespace tap::test {

bool loadFirstLevel(World& world) {
    SceneReadOptions o;
    o.projectFolder = kContent;
    auto loaded = loadSceneFile(world, kLevel / "level.json", o);
    if (!loaded.ok()) {
        ADD_FAILURE() << problemsText(loaded.problems);
        return false;
    }
    world.setScene(std::move(loaded.scene));
    return true;
}

game::TapList firstLevelTaps() {
    std::string error;
    auto taps = game::TapList::read(kLevel / "taps.txt", &error);
    if (!taps) ADD_FAILURE() << error;
    return taps ? *taps : game::TapList{};
}

namespace {

using game::RunSummary;

struct Played {
    std::unique_ptr<World> world;
    RunSummary summary;
};

Played play(const game::TapList& taps, double lateSeconds = 0, double fps = 60) {
    Played p{makeWorld(), {}};
    if (!loadFirstLevel(*p.world)) return p;
    game::HeadlessRunOptions o;
    o.fps = fps;
    o.tapOffset = lateSeconds;
    o.maxSeconds = 120;
    p.summary = game::playHeadless(*p.world, taps, o);
    return p;
}

TEST(FirstLevel, ItsSceneIsWhatTheBuilderMakesFromItsTimingAndItIsPlayedFirst) {
    // Changing the taps or the plan means building the scene again.
    std::string fresh;
    Problems problems = game::buildLevelText(kLevel / "plan.json", fresh, kLevel / "level.json");
    ASSERT_TRUE(problems.empty()) << problemsText(problems);
    std::ifstream in(kLevel / "level.json", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string committed = ss.str();
    EXPECT_TRUE(fresh == committed) << "content/levels/first/level.json is stale: run `tapline build-level "
                                       "content/levels/first/plan.json --out content/levels/first/level.json`";

    auto project = readProject(kContent / "project.json");
    ASSERT_TRUE(project.project) << problemsText(project.problems);
    EXPECT_EQ(project.project->scenePath(1), kContent / "levels/first/level.json") << "scene 0 is the menu";
}

TEST(FirstLevel, WrittenBackItStillPlacesItsBaseAndSaysTheSame) {
    auto world = makeWorld();
    ASSERT_TRUE(loadFirstLevel(*world));
    nlohmann::ordered_json doc = writeScene(world->scene());
    std::ifstream in(kLevel / "level.json", std::ios::binary);
    nlohmann::ordered_json committed = nlohmann::ordered_json::parse(in);
    ASSERT_EQ(doc["objects"].size(), committed["objects"].size()) << "the base's objects stay in base.json";
    EXPECT_EQ(doc["objects"][0]["instance"], "levels/first/base.json");
    EXPECT_FALSE(doc.contains("assets")) << "the base's assets stay in base.json";
    SceneReadOptions o;
    o.projectFolder = kContent;
    auto again = loadScene(*world, jsonText(doc), o);
    ASSERT_TRUE(again.ok()) << problemsText(again.problems);
    EXPECT_EQ(jsonText(writeScene(*again.scene)), jsonText(doc));
}

TEST(FirstLevel, ItsTapListWinsPerfectlyAndIsStoredAndALateHandStillWins) {
    const auto taps = firstLevelTaps();
    ASSERT_GT(taps.times.size(), 60u);
    // A human hand is off by some tens of milliseconds either way.
    for (double late : {0.0, 0.040, -0.030}) {
        SCOPED_TRACE("every tap " + std::to_string(static_cast<int>(late * 1000)) + " ms late");
        Played p = play(taps, late);
        EXPECT_TRUE(p.summary.won()) << p.summary.text();
        EXPECT_EQ(p.summary.percentage, 100);
        EXPECT_EQ(p.summary.diamonds, 10);
        EXPECT_EQ(p.summary.crowns, 3);
        EXPECT_EQ(p.summary.hookFailures, 0u);
        // The music runs on to the gate: the level is at least a minute long.
        EXPECT_GT(p.summary.musicTime, 60);
        Prefs& prefs = p.world->prefs();
        EXPECT_EQ(prefs.getInt("first_level_per"), 100);
        EXPECT_EQ(prefs.getInt("first_level_dia"), 10);
        EXPECT_EQ(prefs.getInt("first_level_cro"), 3);
    }
}

// Played again in the same world (as a tool plays level after level, or after a
// reload): the new scene's run starts at its first tap, not as a revival part way in.
TEST(FirstLevel, PlayedAgainInTheSameWorldItWinsTheSame) {
    const auto taps = firstLevelTaps();
    Played first = play(taps, 0);
    ASSERT_TRUE(first.summary.won()) << first.summary.text();
    ASSERT_TRUE(loadFirstLevel(*first.world));
    game::HeadlessRunOptions o;
    o.maxSeconds = 120;
    const game::RunSummary again = game::playHeadless(*first.world, taps, o);
    EXPECT_TRUE(again.won()) << again.text();
    EXPECT_EQ(again.percentage, 100);
    EXPECT_NEAR(again.musicTime, first.summary.musicTime, 0.05);
}

// The clock runs on past the music's end: a level longer than its music still ends at
// its gate, and the same taps win it, with the percentage on its own timer.
TEST(FirstLevel, WithItsMusicCutTo10SecondsItStillWinsAtItsGate) {
    const auto taps = firstLevelTaps();
    Played whole = play(taps, 0);
    ASSERT_TRUE(whole.summary.won()) << whole.summary.text();
    auto world = makeWorld();
    ASSERT_TRUE(loadFirstLevel(*world));
    auto line = world->findFirst<game::MainLine>();
    line->start_audio->setClip(AudioClip::fromSamples(1000, 1, std::vector<float>(10000, 0.f)));
    game::HeadlessRunOptions o;
    o.maxSeconds = 120;
    const RunSummary cut = game::playHeadless(*world, taps, o);
    EXPECT_TRUE(cut.won()) << cut.text();
    EXPECT_EQ(cut.percentage, 100);
    EXPECT_NEAR(cut.musicTime, whole.summary.musicTime, 0.02) << "the clock ran on from the music's end";
}

TEST(FirstLevel, AMissedTapKillsAtTheTurnItMissedAndTheSummarySaysWhere) {
    const auto all = firstLevelTaps();
    // A turn of the opening, one of the tune, one just after the drop's landing, one near the end.
    for (double missed : {4.0, 15.5, 44.5, 59.0}) {
        SCOPED_TRACE("without the tap at " + std::to_string(missed) + " s");
        game::TapList taps;
        for (double t : all.times)
            if (std::abs(t - missed) > 1e-9) taps.times.push_back(t);
        ASSERT_EQ(taps.times.size() + 1, all.times.size());
        Played p = play(taps);
        const RunSummary& s = p.summary;
        ASSERT_EQ(s.end, RunSummary::End::Dead) << s.text();
        // The line runs into the wall past the corner within a few tenths of a second.
        EXPECT_GE(s.musicTime, missed);
        EXPECT_LT(s.musicTime, missed + 0.35);
        EXPECT_LT(s.percentage, 100);
        EXPECT_GT(s.percentage, 0);
        char where[64];
        std::snprintf(where, sizeof where, "dead at %d%% (music %.3f s)", s.percentage, s.musicTime);
        EXPECT_NE(s.text().find(where), std::string::npos) << s.text();
    }
}

TEST(FirstLevel, ADeathAfterTheSecondCrownContinuesThereAndCanStillWinWithTheCrownSpent) {
    const auto all = firstLevelTaps();
    const double missed = 39.0;  // after the second crown (36.5 s), before the third (55.5 s)
    game::TapList firstTry;
    for (double t : all.times)
        if (std::abs(t - missed) > 1e-9) firstTry.times.push_back(t);
    Played p = play(firstTry);
    World& world = *p.world;
    ASSERT_EQ(p.summary.end, RunSummary::End::Dead) << p.summary.text();
    auto line = world.findFirst<game::MainLine>();
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->ContinueTab.activeSelf()) << "the continue panel shows";
    EXPECT_FALSE(line->OverTab.activeSelf()) << "the result screen waits";
    ASSERT_TRUE(line->Crown2);
    Ref<game::Crown> second = line->Crown2.get<game::Crown>();
    ASSERT_TRUE(second);

    auto cont = world.findFirst<game::Continue>();
    ASSERT_TRUE(cont);
    cont->Click();
    const double resumeAt = line->start_audio->preciseTime();
    EXPECT_NEAR(resumeAt, second->resurrectionAudioTime(), 1e-3);
    EXPECT_NEAR(resumeAt, 36.5, 0.3) << "the music waits at the second crown";
    Vec3 at = line->object().position(), crownAt = second->resurrectionPosition();
    EXPECT_LT((at - crownAt).length(), 1e-3);
    EXPECT_EQ(line->PickCrown, 1) << "the crown is spent";
    EXPECT_FALSE(line->ContinueTab.activeSelf());

    // A tap resumes the run; the taps after the crown fall on the same music as before.
    game::TapList rest;
    rest.times.push_back(resumeAt);
    for (double t : all.times)
        if (t > resumeAt) rest.times.push_back(t);
    game::HeadlessRunOptions o;
    o.maxSeconds = 60;
    RunSummary s = game::playHeadless(world, rest, o);
    EXPECT_TRUE(s.won()) << s.text();
    EXPECT_EQ(s.percentage, 100);
    EXPECT_EQ(s.crowns, 2) << "two of three: the second was spent on the revival";
    EXPECT_EQ(s.diamonds, 3) << "the diamonds before the revival no longer count";
    EXPECT_EQ(world.prefs().getInt("first_level_cro"), 2);
}

game::TapList without(const game::TapList& all, std::initializer_list<double> dropped) {
    game::TapList taps;
    for (double t : all.times)
        if (std::none_of(dropped.begin(), dropped.end(), [&](double d) { return std::abs(t - d) < 1e-9; }))
            taps.times.push_back(t);
    EXPECT_EQ(taps.times.size() + dropped.size(), all.times.size());
    return taps;
}

TEST(FirstLevel, ThePercentageAtADeathAndAtACrownIsTheMusicTimeInHundredthsAtAnyFrameRate) {
    // Hundredths of the music's length, whole ones, up to the instant itself.
    auto hundredths = [](const game::MainLine& line, double t) {
        return static_cast<int>(std::floor(100 * t / line.start_audio->clip()->length()));
    };
    const auto all = firstLevelTaps();
    // Without the tap at 17 s the line dies at 17.09 s: in the frame in which the 24th
    // hundredth of the music falls at 30 fps, in a later one at higher rates.
    std::vector<int> shown;
    for (double fps : {30.0, 1000.0}) {
        SCOPED_TRACE(std::to_string(fps) + " fps");
        Played p = play(without(all, {17.0}), 0, fps);
        const RunSummary& s = p.summary;
        ASSERT_EQ(s.end, RunSummary::End::Dead) << s.text();
        ASSERT_TRUE(s.death);
        auto line = p.world->findFirst<game::MainLine>();
        EXPECT_EQ(s.percentage, hundredths(*line, s.death->musicTime)) << s.text();
        EXPECT_EQ(s.percentage, 24);
        EXPECT_EQ(p.world->prefs().getInt(line->PerSet), s.percentage) << "the best stored";
        shown.push_back(s.percentage);
    }
    EXPECT_EQ(shown[0], shown[1]);

    // Past both crowns, a death; each crown holds the hundredths up to its entry, and the
    // run continued from the second counts on from there to its next death.
    std::vector<std::vector<int>> runs;
    for (double fps : {30.0, 1000.0}) {
        SCOPED_TRACE(std::to_string(fps) + " fps");
        Played p = play(without(all, {39.0}), 0, fps);
        World& world = *p.world;
        ASSERT_EQ(p.summary.end, RunSummary::End::Dead) << p.summary.text();
        auto line = world.findFirst<game::MainLine>();
        ASSERT_TRUE(line->Crown1 && line->Crown2);
        std::vector<int> seen{p.summary.percentage};
        EXPECT_EQ(p.summary.percentage, hundredths(*line, p.summary.death->musicTime));
        for (SceneObject c : {line->Crown1, line->Crown2}) {
            auto crown = c.get<game::Crown>();
            EXPECT_EQ(crown->resurrectionPercentage(), hundredths(*line, crown->resurrectionAudioTime()));
            seen.push_back(crown->resurrectionPercentage());
        }
        Ref<game::Crown> second = line->Crown2.get<game::Crown>();
        world.findFirst<game::Continue>()->Click();
        EXPECT_EQ(line->NowPercentage, second->resurrectionPercentage()) << "restored";
        const double resumeAt = line->start_audio->preciseTime();
        game::TapList rest;
        rest.times.push_back(resumeAt);
        for (double t : without(all, {44.5}).times)
            if (t > resumeAt + 1e-9) rest.times.push_back(t);
        game::HeadlessRunOptions o;
        o.fps = fps;
        o.maxSeconds = 60;
        const RunSummary s = game::playHeadless(world, rest, o);
        ASSERT_EQ(s.end, RunSummary::End::Dead) << s.text();
        EXPECT_GT(s.death->musicTime, 44.5);
        EXPECT_EQ(s.percentage, hundredths(*line, s.death->musicTime)) << s.text();
        seen.push_back(s.percentage);
        runs.push_back(seen);
    }
    EXPECT_EQ(runs[0], runs[1]);
}

}  // namespace
}  // namespace tap::test
