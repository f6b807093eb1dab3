// The music delay: its panel's text, and the offset applied at the start of a run.
#include <gtest/gtest.h>

#include "engine/audio/MusicClock.h"
#include "engine/ui/UIGraphics.h"
#include "game/animation/BriefTimes.h"
#include "game/core/ProgramState.h"
#include "game/tools/MusicDelay.h"
#include "support/TestWorld.h"
#include "game/tools/ToolFiles.h"
#include "tools/TimingFixture.h"

namespace tap::test {
namespace {

using game::Music_Delay_UI;
using game::SynMusicDelay;

// The panel works in whole hundredths of a second. The cases below zero matter most: -5 / 100 is 0
// in integer arithmetic, so the minus sign of "-0.05" has to be written apart from the whole part.
TEST(MusicDelayPanel, ShowsTheOffsetWithTwoDecimalsFromWholeHundredths) {
    const std::pair<int, const char*> cases[] = {{0, "0.00"},   {5, "0.05"},   {123, "1.23"},
                                                 {1000, "10.00"}, {-5, "-0.05"}, {-120, "-1.20"}};
    for (auto [b, text] : cases) EXPECT_EQ(Music_Delay_UI::text(b), text) << b;

    auto w = makeWorld();
    SceneObject panel = w->create("Delay");
    auto& label = panel.add<UIText>();
    auto& ui = panel.add<Music_Delay_UI>();
    // The label is linked before the first step, because the panel fills it when it begins, ahead
    // of any click.
    ui.SynText = label;
    w->step(1.f / 60);
    EXPECT_EQ(label.text, "0.00") << "onBegin shows it";
    for (int i = 0; i < 10; ++i) ui.ClickRight();
    EXPECT_EQ(label.text, "0.10");
    // Ten presses of one hundredth make 0.10 s. The seconds are a float, which cannot hold 0.1
    // exactly, hence a tolerance here and an exact compare for the integer below.
    EXPECT_NEAR(SynMusicDelay::delay_second, 0.1f, 1e-6);
    // The value is static, not the panel's own, so it is put back to 0 here to give the left
    // presses a known start.
    Music_Delay_UI::setHundredths(0);
    for (int i = 0; i < 11; ++i) ui.ClickLeft();
    EXPECT_EQ(label.text, "-0.11") << "eleven presses from 0";
    EXPECT_EQ(game::ProgramState::MusicDelayBlast, -11);
}

class MusicDelay : public TimingFixture {
protected:
    void loadLevel(bool withDelay) {
        Json s = trackJson();
        wideFloor(s);
        // The static delay acts through this component: a level without it runs undelayed whatever
        // delay_second holds, which the last case of the next test checks.
        if (withDelay) s["objects"].push_back({{"name", "Music Delay"}, {"components", {{{"type", "SynMusicDelay"}}}}});
        s["objects"].push_back({{"id", "timeText"}, {"name", "Sound Time"}, {"parent", "canvas"},
                                {"components", {{{"type", "UIRect"}}, {{"type", "UIText"}},
                                                {{"type", "ShowSoundTime"}, {"line", "mainline"}, {"ShowText", "timeText"}}}}});
        load(s);
    }
    double playTime() { return line().start_audio->preciseTime(); }
    double z() { return lineObject().position().z; }
};

// A positive delay holds the music back while the line runs; a negative one holds the line back
// while the music plays. The line covers 10 units a second, so with a lead of 0.25 s and 0.6 s of
// music played it should be 8.5 units from its start.
TEST_F(MusicDelay, AnOffsetShiftsTheLineAgainstTheMusicFromTheStartOfTheRun) {
    struct Case {
        float delay;
        bool withComponent;
        double lead;  // where the line runs against the music's play time, in seconds
    } cases[] = {{0.25f, true, 0.25}, {-0.25f, true, -0.25}, {0, true, 0}, {0.25f, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE("delay " + std::to_string(c.delay) + (c.withComponent ? "" : " in a level without SynMusicDelay"));
        loadLevel(c.withComponent);
        // Set after the load and before start(), since the offset is applied as the run begins.
        SynMusicDelay::delay_second = c.delay;
        const double startZ = z();
        start();
        const double t0 = world->time();
        // The first 0.2 s of the run.
        while (world->time() - t0 < 0.2 - 1e-6) {
            frames(1);
            if (c.withComponent && c.delay > 0) {
                EXPECT_EQ(playTime(), 0) << "the music waits";
            }
            // The line may still move during the start frame itself, so up to one frame's travel,
            // 10 * kDt, is allowed from startZ.
            if (c.withComponent && c.delay < 0) {
                EXPECT_NEAR(z(), startZ + 10 * kDt, 1e-3) << "the line stands still after the start frame";
            }
        }
        if (c.delay < 0 && c.withComponent) {
            // The 0.2 s window ends before the 0.25 s wait does, so this tap still falls inside
            // the wait.
            world->input().tapPointer();
            frames(1);
            EXPECT_TRUE(line().NowForward == Vec3{}) << "a tap while the line waits does not turn it";
        }
        // Sixty more frames take the run past the wait, so line and music both move when their
        // distance is measured.
        frames(60);
        EXPECT_GT(playTime(), 0.5);
        EXPECT_NEAR(z() - startZ, 10 * (playTime() + c.lead), 10 * kDt + 1e-3);
        const double clockLead = world->service<MusicClock>().now() - playTime();
        EXPECT_NEAR(clockLead, c.lead, kDt + 1e-6) << "the clock runs with the line, ahead of the music or behind it";
    }
}

// Scenery timed by the music (MovingPos) and a brief entry keep their place against the
// line at any delay: each starts when the line is where it is without one.
TEST_F(MusicDelay, MusicTimedSceneryKeepsItsPlaceAgainstTheLineAtAnyDelay) {
    // Holds the pillar's and the cube's distances from the run without delay. Later runs are
    // compared with it, so 0 has to stay first in the list.
    std::vector<double> base;
    for (float delay : {0.f, 0.5f, -0.5f}) {
        SCOPED_TRACE("delay " + std::to_string(delay));
        Json s = trackJson();
        wideFloor(s);
        s["objects"].push_back({{"name", "Music Delay"}, {"components", {{{"type", "SynMusicDelay"}}}}});
        s["objects"].push_back({{"id", "pillar"}, {"name", "Pillar"}, {"position", {3, 0, 5}},
                                {"components", {{{"type", "MovingPos"}, {"waittime", 1.0}, {"needtime", 0.5}, {"NewPos", {3, 2, 5}}}}}});
        s["objects"].push_back({{"id", "cube"}, {"name", "Cube"}, {"position", {-3, 0, 5}}});
        s["objects"].push_back({{"name", "Script"},
                                {"components", {{{"type", "BriefAnimation"}, {"animations", {{{"Obj", "cube"}, {"Brief", "MoveY 4 0.5"}}}}}}}});
        load(s);
        // The entry's start time is not in the scene: it is stored in the prefs under the level's
        // id and the entry's index, 0 for the single entry here.
        world->prefs().setFloat(game::briefTimeKey(game::ProgramState::NowLevelId, 0), 1.5f);
        SynMusicDelay::delay_second = delay;
        const double startZ = z();
        start();
        // -1 means "has not risen yet". The asserts after the loop catch an object that never
        // moved within the 240 frames, which could otherwise match a base of -1.
        double pillar = -1, cube = -1;
        for (int i = 0; i < 240 && (pillar < 0 || cube < 0); ++i) {
            frames(1);
            if (pillar < 0 && find("Pillar").position().y > 0) pillar = z() - startZ;
            if (cube < 0 && find("Cube").position().y > 0) cube = z() - startZ;
        }
        ASSERT_GT(pillar, 0);
        ASSERT_GT(cube, 0);
        if (base.empty()) {
            base = {pillar, cube};
            continue;
        }
        // Within one frame's run: both are frame-timed, the line is not.
        EXPECT_NEAR(pillar, base[0], 10 * kDt + 1e-3) << "the pillar rises where it did without a delay";
        EXPECT_NEAR(cube, base[1], 10 * kDt + 1e-3) << "the brief entry plays where it did without a delay";
    }
    // Static state outlives the world, so the delay is cleared for whatever test runs next.
    SynMusicDelay::delay_second = 0;
}

TEST_F(MusicDelay, ShowSoundTimeShowsThePlayTimeAndTheLengthDuringARun) {
    loadLevel(false);
    auto& text = *find("Canvas/Sound Time").get<UIText>();
    frames(2);
    EXPECT_EQ(text.text, "") << "nothing before the run";
    start();
    runTo(0.5);
    // Read before the frame is stepped: the text written in that frame shows this time, not the
    // one reached after it.
    const float during = line().start_audio->time();  // the play time while the frame runs
    frames(1);
    EXPECT_EQ(text.text, "NowTime:" + game::timeText(during) + "\nAudioLength:100");
}

}  // namespace
}  // namespace tap::test
