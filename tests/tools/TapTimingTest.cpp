// A level timed by its taps: a recorded run played back by the AutoClicker wins; a
// player's late taps show on the result screen, calibrate the music delay, and the next
// run with the same late hand turns on the corners.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/io/SceneFile.h"
#include "engine/ui/UIGraphics.h"
#include "engine/ui/UIRect.h"
#include "game/core/ProgramState.h"
#include "game/line/MainLine.h"
#include "studio/HeadlessRun.h"
#include "game/tools/MusicDelay.h"
#include "game/tools/TapRecording.h"
#include "game/tools/TapTiming.h"
#include "support/TestWorld.h"

namespace tap::test {
namespace {

namespace fs = std::filesystem;
// The root of the source tree, set by the build, so that the tests find the levels from any
// working directory.
const fs::path kSource = TAPLINE_SOURCE_DIR;

/// The level in `w`, begun: a scene loaded again into a world reads the clock of its
/// music only once its line has begun.
void loadLevel(World& w, const fs::path& file) {
    auto r = loadSceneFile(w, file);
    ASSERT_TRUE(r.ok()) << problemsText(r.problems);
    w.setScene(std::move(r.scene));
    w.step(1.f / 60);
}

// EXPECT is used because ASSERT can't return a value from here. A failed read marks the test as
// failed and gives an empty list.
game::TapList tapsOf(const fs::path& file) {
    std::string error;
    auto t = game::TapList::read(file, &error);
    EXPECT_TRUE(t) << error;
    return t ? *t : game::TapList{};
}

TEST(TapErrors, EachTapIsMatchedToTheNearestListTimeAndTheMedianSetsTheDelay) {
    const std::vector<double> list = {0, 1, 2, 3, 4};
    // The start tap is not judged, so five taps give four errors. In the second case 0.98 is 0.02
    // early, 2.05 is 0.05 late and 3.0 is exact, while 2.6 is 0.4 from its nearest time and counts
    // as unmatched; the median of -0.02, 0 and 0.05 is 0.
    struct Case {
        std::vector<double> taps;
        std::vector<double> errors;
        size_t unmatched;
        double median;
    } cases[] = {
        {{0, 1.03, 2.03, 3.03, 4.03}, {0.03, 0.03, 0.03, 0.03}, 0, 0.03},
        {{0.01, 0.98, 2.05, 2.6, 3.0}, {-0.02, 0.05, 0}, 1, 0},  // 2.6 is near no list time
        {{0}, {}, 0, NAN},
    };
    for (const Case& c : cases) {
        auto e = game::tapErrors(c.taps, list);
        ASSERT_EQ(e.errors.size(), c.errors.size());
        for (size_t i = 0; i < e.errors.size(); ++i) EXPECT_NEAR(e.errors[i], c.errors[i], 1e-9);
        EXPECT_EQ(e.unmatched, c.unmatched);
        // NAN compares unequal to everything, itself included, so the case with no errors needs
        // its own check.
        if (std::isnan(c.median)) {
            EXPECT_TRUE(std::isnan(e.median));
        } else {
            EXPECT_NEAR(e.median, c.median, 1e-9);
        }
    }
    // Late taps want the line later (a negative delay); a positive delay ran the clock,
    // and the taps' times, ahead of the music by itself.
    const std::tuple<double, float, int> delays[] = {{0.03, 0, -3}, {-0.02, 0, 2}, {0.03, -0.03f, -3}, {0.05, 0.02f, -3}};
    // With a median of 0.05 and 0.02 applied, 0.02 of the lateness comes from the delay and 0.03
    // from the hand, giving -3. A negative applied delay is not counted this way: 0.03 with -0.03
    // applied still gives -3.
    for (auto [median, applied, want] : delays) EXPECT_EQ(game::calibratedHundredths(median, applied), want);
}

TEST(TapRoundTrip, ARunRecordedByTheClickRecorderIsPlayedBackByTheAutoClickerAndWins) {
    const fs::path level = kSource / "tests/fixtures/level/level.json";
    const game::TapList taps = tapsOf(kSource / "tests/fixtures/level/taps.txt");
    // Two frame rates, because the recorded times must be those of the taps whatever frame they
    // fall in.
    for (double fps : {60.0, 144.0}) {
        SCOPED_TRACE(std::to_string(static_cast<int>(fps)) + " fps");
        auto w = makeWorld();
        loadLevel(*w, level);
        // Added after loadLevel, which would otherwise have thrown the recorder away with the old
        // scene.
        auto& recorder = w->create("Tap Recorder").add<game::ClickRecorder>();
        recorder.SaveFile = "";
        recorder.SaveClicking = true;
        game::HeadlessRunOptions o;
        o.fps = fps;
        ASSERT_TRUE(game::playHeadless(*w, taps, o).won());
        ASSERT_EQ(recorder.click, static_cast<int>(taps.times.size())) << "every tap, the start tap first";
        // Records count from 1 and the list from 0, so tap n is compared with times[n - 1]. The
        // prefs hold floats, hence the cast.
        for (size_t n = 1; n <= taps.times.size(); ++n)
            EXPECT_FLOAT_EQ(w->prefs().getFloat(game::clickRecordKey(static_cast<int>(n))),
                            static_cast<float>(taps.times[n - 1]))
                << "tap " << n << " at its own music time";

        // The same level again, with only the start tap: the records drive the line.
        loadLevel(*w, level);
        auto line = w->findFirst<game::MainLine>();
        auto& player = line.object().add<game::AutoClicker>();
        player.UsingTimeAutoPlay = true;
        game::RunSummary s = game::playHeadless(*w, game::TapList{{0}}, o);
        EXPECT_TRUE(s.won()) << s.text();
        // nextRecord is the number of the record to play next. With the last one numbered
        // times.size(), one more than that means none is left.
        EXPECT_EQ(player.nextRecord(), static_cast<int>(taps.times.size()) + 1) << "every record was played";
    }
}

/// The first level with its result screen's timing panel.
struct FirstLevel {
    // One world serves all the plays of a test, and each play loads the scene again.
    std::unique_ptr<World> world = makeWorld();
    const fs::path file = kSource / "content/levels/first/level.json";
    const game::TapList taps = tapsOf(kSource / "content/levels/first/taps.txt");

    /// Plays it with every tap `late` seconds late; returns where the line turned.
    std::vector<Vec3> play(double late, game::RunSummary* summary = nullptr) {
        loadLevel(*world, file);
        auto line = world->findFirst<game::MainLine>();
        // Switched on after each load, since every load brings a new line. Without it there would
        // be no turns to collect.
        line->recordEvents(true);
        game::HeadlessRunOptions o;
        o.tapOffset = late;
        o.maxSeconds = 120;
        game::RunSummary s = game::playHeadless(*world, taps, o);
        if (summary) *summary = s;
        std::vector<Vec3> out;
        for (const auto& e : line->takeEvents())
            if (e.kind == game::LineEvent::Kind::Turn) out.push_back(e.position);
        return out;
    }
    template <class T>
    T& only() {
        auto c = world->findFirst<T>();
        EXPECT_TRUE(c) << "no " << componentTypeOf<T>().name();
        return *c;
    }
};

// Pairs the turns by index and gives the largest distance in a pair. Different counts fail the
// test, and then the common part is still compared.
float worst(const std::vector<Vec3>& a, const std::vector<Vec3>& b) {
    EXPECT_EQ(a.size(), b.size());
    float w = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) w = std::max(w, distance(a[i], b[i]));
    return w;
}

TEST(TapTiming, LateTapsShowOnTheResultScreenCalibrateTheDelayAndThenTurnOnTheCorners) {
    FirstLevel level;
    // The run with no lateness supplies the true corners that both later runs are measured
    // against.
    const auto corners = level.play(0);
    ASSERT_EQ(corners.size(), level.taps.times.size() - 1);

    game::RunSummary s;
    const auto late = level.play(0.03, &s);
    ASSERT_TRUE(s.won()) << s.text();
    // 0.03 s at 10 units a second is 0.3 units; the limit of 0.25 leaves room for small
    // differences between turns.
    EXPECT_GT(worst(late, corners), 0.25f) << "30 ms late is 0.3 units past each corner";
    for (int i = 0; i < 3; ++i) level.world->step(1.f / 60);  // the result screen's panel begins

    auto& bar = level.only<game::TapErrorBar>();
    ASSERT_TRUE(bar.hasTapList()) << "the tap list beside the level";
    const game::TapErrors& e = bar.shown();
    EXPECT_EQ(e.errors.size(), level.taps.times.size() - 1);
    EXPECT_NEAR(e.median, 0.03, 1e-4);
    EXPECT_EQ(bar.Strip.object().childCount(), static_cast<int>(e.errors.size()) + 1) << "a tick a tap and the centre line";
    const SceneObject tick = bar.Strip.object().child(1);
    // Half the strip's width stands for 100 ms, so a tap 30 ms late has its tick at 0.3 of that
    // half, to the right of the centre.
    EXPECT_NEAR(tick.get<UIRect>()->anchorPosition.x, 0.3f * bar.Strip->size.x / 2, 0.5f) << "30 ms of 100 to the right";
    EXPECT_EQ(bar.Summary->text, "median +30 ms · spread 0 ms · " + std::to_string(e.errors.size()) + " taps");

    auto& calibrate = level.only<game::CalibrateFromRun>();
    // The label already names the value before the button is used; Calibrate then applies it, and
    // the delay's own display and the stored delay must both follow.
    EXPECT_EQ(calibrate.Label->text, "Calibrate from this run: -0.03");
    calibrate.Calibrate();
    EXPECT_EQ(level.only<game::Music_Delay_UI>().SynText->text, "-0.03");
    EXPECT_NEAR(game::SynMusicDelay::delay_second, -0.03f, 1e-6);

    // The next run (the scene loaded again) holds the line 30 ms: the same late taps now
    // turn it on the corners.
    const auto calibrated = level.play(0.03, &s);
    EXPECT_TRUE(s.won()) << s.text();
    EXPECT_LT(worst(calibrated, corners), 0.05f);
}

}  // namespace
}  // namespace tap::test

namespace tap::test {
namespace {

TEST(TimingDemo, EveryToolDoesItsJobWhileTheDemosOwnTapsWinIt) {
    const fs::path dir = kSource / "content/demos/timing";
    // The first list holds what the player taps, the second every turn of the track. The second
    // also covers the turns made by the demo's own tools, so the two are not interchangeable.
    const game::TapList taps = tapsOf(dir / "taps.txt");
    const game::TapList turns = tapsOf(dir / "track-taps.txt");
    for (double fps : {60.0, 144.0}) {
        SCOPED_TRACE(std::to_string(static_cast<int>(fps)) + " fps");
        auto w = makeWorld();
        loadLevel(*w, dir / "level.json");
        auto line = w->findFirst<game::MainLine>();
        line->recordEvents(true);
        game::HeadlessRunOptions o;
        o.fps = fps;
        game::RunSummary s = game::playHeadless(*w, taps, o);
        ASSERT_TRUE(s.won()) << s.text();
        size_t turned = 0;
        // The comparison adds 1 for a turn and 0 for any other event.
        for (const auto& e : line->takeEvents()) turned += e.kind == game::LineEvent::Kind::Turn;
        // The first entry of the list is the start, which makes no turn, hence the minus 1.
        EXPECT_EQ(turned, turns.times.size() - 1) << "the taps, the turn marker and the time list";

        auto count = [&](const std::string& name) {
            size_t n = 0;
            for (SceneObject obj : w->scene().objects())
                if (obj.name() == name) ++n;
            return n;
        };
        auto& recorder = *w->findFirst<game::ClickRecorder>();
        EXPECT_EQ(recorder.click, static_cast<int>(taps.times.size()));
        // The recorder's count is also the number of the last tap, so this key must hold the last
        // time in the list.
        EXPECT_FLOAT_EQ(w->prefs().getFloat(game::clickRecordKey(recorder.click)), static_cast<float>(taps.times.back()));
        // Building mode leaves nothing at the start tap, so blocks and guide lines are one fewer
        // than the taps, while the markers and head notes counted below match them all.
        EXPECT_EQ(count("Auto Block"), taps.times.size() - 1) << "building mode: a block at every turn the player tapped";
        EXPECT_EQ(count("Guide Line"), taps.times.size() - 1);
        EXPECT_EQ(count("Tap Marker"), taps.times.size()) << "TaperMaker: the start tap too";
        EXPECT_EQ(count("Head Note"), taps.times.size());
        // These markers must have been removed from the scene by the end of the run, so finding
        // one by its path means that its tool did not act.
        for (const char* marker : {"Tap Marker 9 s", "Tap Marker 10 s", "Tap Marker 11 s", "Tap Marker 12 s", "Turn Marker 13 s"})
            EXPECT_FALSE(w->scene().find("Corner Markers/" + std::string(marker))) << marker << " is still there";
        EXPECT_EQ(w->findFirst<game::readCTime>()->times().size(), 4u);
    }
}

}  // namespace
}  // namespace tap::test
