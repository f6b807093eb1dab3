// The brief player on a small stage (tests/fixtures/brief/stage.json): a line on a long
// straight ground with 30 s of silent music, a pillar at (3, 1, 10), a pillar turned a
// quarter about y at (-3, 1, 10), a gate with an animation player, a crate with a rigid
// body that floats, and the Script object with the BriefAnimation. Each test writes its
// own entries and trigger times.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/anim/AnimationPlayer.h"
#include "engine/audio/AudioPlayer.h"
#include "engine/io/SceneFile.h"
#include "engine/log/Log.h"
#include "engine/physics/RigidBody.h"
#include "game/animation/BriefAnimation.h"
#include "game/core/ProgramState.h"
#include "game/line/MainLine.h"
#include "support/LineFixture.h"
#include "support/TestWorld.h"
#include "support/Near.h"

namespace tap::game {
namespace {

constexpr float kDt = 1.f / 60;

struct Entry {
    std::string object;  // empty: no object
    std::string line;
    float time = 0;
};

class BriefPlayer : public ::testing::Test {
protected:
    void SetUp() override { load(); }

    void load() {
        brief = {};
        world = test::makeWorld();
        auto r = loadSceneFile(*world, test::fixturePath("brief/stage.json"));
        ASSERT_TRUE(r.ok()) << problemsText(r.problems);
        world->setScene(std::move(r.scene));
        brief = world->findFirst<BriefAnimation>();
        line = world->findFirst<MainLine>();
        ASSERT_TRUE(brief && line);
    }
    SceneObject obj(std::string_view name) { return world->scene().find(name); }
    /// The entries, with their trigger times stored for the level chosen now.
    void script(const std::vector<Entry>& entries) {
        for (size_t k = 0; k < entries.size(); ++k) {
            Animations a;
            if (!entries[k].object.empty()) a.Obj = obj(entries[k].object);
            a.Brief = entries[k].line;
            brief->animations.push_back(a);
            world->prefs().setFloat(briefTimeKey(ProgramState::NowLevelId, static_cast<int32_t>(k)), entries[k].time);
        }
    }
    void step(float dt = kDt) { world->step(dt); }
    void startRun(float dt = kDt) {
        world->input().tapPointer();
        step(dt);
    }
    float music() const { return line->start_audio->time(); }
    /// Frames of `dt` until the music has reached `t`.
    void runTo(float t, float dt = kDt) {
        for (int i = 0; i < 100000 && music() < t; ++i) step(dt);
    }

    std::unique_ptr<World> world;
    Ref<BriefAnimation> brief;
    Ref<MainLine> line;
};

// ---------------------------------------------------------------- timing

TEST_F(BriefPlayer, EachEntryPlaysOnTheFirstFrameWithinATenthOfItsTimeOneAFrameInListOrder) {
    for (float fps : {60.f, 75.f, 144.f}) {
        SCOPED_TRACE(std::to_string(static_cast<int>(fps)) + " fps");
        load();
        const float dt = 1.f / fps;
        script({{"Pillar", "MoveY 2 0", 0.5f},
                {"Pillar", "MoveY 3 0", 1.0f},
                {"Pillar", "MoveY 4 0", 1.0f},  // the same time: the next frame
                {"Pillar", "MoveY 5 0", 2.25f}});
        step(dt);
        startRun(dt);
        std::vector<float> playedAt;  // the music time each entry saw when it played
        while (music() < 3) {
            const float t = music();
            const int32_t before = brief->playPosition();
            step(dt);
            ASSERT_LE(brief->playPosition(), before + 1) << "two entries in one frame";
            if (brief->playPosition() > before) playedAt.push_back(t);
        }
        // The music moves in whole samples, so a frame's stretch is within a sample of dt.
        const float sample = 1.f / 44100;
        ASSERT_EQ(playedAt.size(), 4u);
        for (size_t k : {0u, 1u, 3u}) {
            const float T = brief->Times[k];
            EXPECT_LE(std::abs(static_cast<double>(T - playedAt[k])), 0.1) << "entry " << k;
            EXPECT_LT(playedAt[k], T - 0.1f + dt + sample) << "entry " << k << " waited a frame too long";
        }
        EXPECT_NEAR(playedAt[2] - playedAt[1], dt, 2 * sample);
        EXPECT_EQ(obj("Pillar").position().y, 5);
    }
}

TEST_F(BriefPlayer, NothingPlaysBeforeTheRunStartsAndTheReadingHappensOnTheFirstFrameAnyway) {
    script({{"Pillar", "MoveY 2 0", 0}, {"Pillar", "MoveX+ 1 0", 0}});
    step();
    EXPECT_TRUE(brief->hasRead());
    EXPECT_EQ(obj("Pillar").position().x, 2);  // undone at load, run or not
    for (int i = 0; i < 30; ++i) step();
    EXPECT_EQ(brief->playPosition(), 0);
    startRun();
    EXPECT_EQ(brief->playPosition(), 1);  // music time 0: within the window
    step();
    EXPECT_EQ(brief->playPosition(), 2);
    EXPECT_TRUE(near(obj("Pillar").position(), {3, 2, 10}, 1e-4f));
}

TEST_F(BriefPlayer, AnEntryWhoseWindowTheMusicSkipsBlocksTheRestUntilTheMusicComesBack) {
    script({{"Pillar", "MoveY 2 0", 1.0f}, {"Pillar", "MoveY 3 0", 1.5f}});
    step();
    startRun();
    runTo(0.85f);
    ASSERT_LT(music(), 0.9f);
    step(0.35f);  // a stall: the frames see 0.85 s, then 1.2 s
    ASSERT_GT(music(), 1.1f);
    runTo(3.0f);
    EXPECT_EQ(brief->playPosition(), 0) << "1.5 s went by, but entry 0 waits first";
    EXPECT_EQ(obj("Pillar").position().y, 1);
    // A run continued from an earlier time brings the music back over entry 0.
    line->start_audio->setTime(0.95f);
    step();
    EXPECT_EQ(brief->playPosition(), 1);
    EXPECT_EQ(obj("Pillar").position().y, 2);
    runTo(1.5f);
    EXPECT_EQ(brief->playPosition(), 2);
    EXPECT_EQ(obj("Pillar").position().y, 3);
}

TEST_F(BriefPlayer, EntriesOutOfTimeOrderWaitForTheMusicToReturn) {
    script({{"Pillar", "MoveY 2 0", 1.0f}, {"Pillar", "MoveY 3 0", 0.5f}, {"Pillar", "MoveY 4 0", 1.2f}});
    step();
    startRun();
    runTo(2.0f);
    EXPECT_EQ(brief->playPosition(), 1);
    line->start_audio->setTime(0.45f);
    runTo(1.3f);
    EXPECT_EQ(brief->playPosition(), 3);
}

TEST_F(BriefPlayer, WithoutStoredTimesEntriesPlayOnlyWhileTheMusicIsWithinItsFirstTenth) {
    std::vector<Entry> entries;
    for (int k = 0; k < 10; ++k) entries.push_back({"Pillar", "MoveY " + std::to_string(k + 2) + " 0", 0});
    script(entries);
    world->prefs().deleteAll();  // no key: every time reads 0
    step();
    startRun();
    runTo(1);
    // The frames at 0, 1/60, ..., 5/60 s: six entries, one a frame. At 6/60 s the
    // difference taken in floats, 0 - 0.1f, is a hair more than a tenth: the seventh
    // entry is never played and blocks the rest.
    EXPECT_EQ(brief->playPosition(), 6);
    EXPECT_EQ(obj("Pillar").position().y, 7);
    for (float t : brief->Times) ASSERT_EQ(t, 0);
}

TEST_F(BriefPlayer, TriggerTimesAreReadFromTheKeysOfTheLevelChosenNow) {
    ProgramState::NowLevelId = 3;
    script({{"Pillar", "MoveY 2 0", 0.5f}, {"Pillar", "MoveY 3 0", 0.75f}});
    world->prefs().setFloat("SaveClick0:0", 9);  // another level's
    step();
    EXPECT_EQ(world->prefs().getFloat("SaveClick3:1"), 0.75f);
    EXPECT_EQ(brief->Times[0], 0.5f);
    EXPECT_EQ(brief->Times[1], 0.75f);
    EXPECT_EQ(brief->Times.size(), BriefAnimation::kTimes);
}

// ---------------------------------------------------------------- the undo at load

TEST_F(BriefPlayer, MovePlusIsUndoneAtLoadAndItsPlayBringsTheObjectBack) {
    script({{"Pillar", "Move+ 0 0 2 1", 0.5f}});
    step();
    EXPECT_TRUE(near(obj("Pillar").position(), {3, 1, 8}, 1e-4f));
    startRun();
    runTo(0.35f);  // it plays from 0.4 s: a tenth early is inside its window
    EXPECT_TRUE(near(obj("Pillar").position(), {3, 1, 8}, 1e-4f));
    runTo(0.9f);
    const float mid = obj("Pillar").position().z;
    EXPECT_GT(mid, 8.5f);  // eased out: fast at the start
    EXPECT_LT(mid, 10);
    runTo(1.6f);
    EXPECT_TRUE(near(obj("Pillar").position(), {3, 1, 10}, 1e-4f));
}

struct Relative {
    std::string line;
    Vec3 position, euler, scale;  // the pillar after the undo at load
};

TEST_F(BriefPlayer, EveryRelativeCommandIsUndoneAtLoadAndPlayedBackToThePlacedTransform) {
    const std::vector<Relative> cases = {
        {"Move+ 1 2 3 0", {2, -1, 7}, {0, 0, 0}, {1, 1, 1}},
        {"MoveX+ 2 0", {1, 1, 10}, {0, 0, 0}, {1, 1, 1}},
        {"MoveY+ 2 0", {3, -1, 10}, {0, 0, 0}, {1, 1, 1}},
        {"MoveZ+ -2 0", {3, 1, 12}, {0, 0, 0}, {1, 1, 1}},
        {"Rot+ 0 90 0 0", {3, 1, 10}, {0, 270, 0}, {1, 1, 1}},
        {"RotX+ 30 0", {3, 1, 10}, {330, 0, 0}, {1, 1, 1}},
        {"RotY+ 45 0", {3, 1, 10}, {0, 315, 0}, {1, 1, 1}},
        {"RotZ+ 10 0", {3, 1, 10}, {0, 0, 350}, {1, 1, 1}},
        {"Scale+ 1 2 3 0", {3, 1, 10}, {0, 0, 0}, {0, -1, -2}},
        {"ScaleX+ 0.5 0", {3, 1, 10}, {0, 0, 0}, {0.5f, 1, 1}},
        {"ScaleY+ 0.5 0", {3, 1, 10}, {0, 0, 0}, {1, 0.5f, 1}},
        {"ScaleZ+ 0.5 0", {3, 1, 10}, {0, 0, 0}, {1, 1, 0.5f}},
        {"Wait+ 1 2 3 4", {3, 1, 10}, {0, 0, 0}, {1, 1, 1}},  // ends in "+", not a command: no undo
    };
    for (const Relative& c : cases) {
        SCOPED_TRACE(c.line);
        load();
        script({{"Pillar", c.line, 0.2f}});
        step();
        SceneObject p = obj("Pillar");
        EXPECT_TRUE(near(p.position(), c.position, 1e-4f));
        EXPECT_TRUE(near(p.eulerAngles(), c.euler, 1e-3f));
        EXPECT_TRUE(near(p.localScale(), c.scale, 1e-4f));
        startRun();
        runTo(0.5f);
        EXPECT_EQ(brief->playPosition(), 1);
        EXPECT_TRUE(near(p.position(), {3, 1, 10}, 1e-4f));
        Vec3 e = p.eulerAngles();
        EXPECT_NEAR(std::min(e.x, 360 - e.x) + std::min(e.y, 360 - e.y) + std::min(e.z, 360 - e.z), 0, 1e-3f);
        EXPECT_TRUE(near(p.localScale(), {1, 1, 1}, 1e-4f));
    }
}

TEST_F(BriefPlayer, TheUndoMovesInTheObjectsOwnAxesAndThePlayInTheWorlds) {
    // The turned pillar's own z is the world's x: undo and play do not cancel.
    script({{"Turned Pillar", "MoveZ+ 2 0", 0.2f}});
    step();
    EXPECT_TRUE(near(obj("Turned Pillar").position(), {-5, 1, 10}, 1e-4f));
    startRun();
    runTo(0.5f);
    EXPECT_TRUE(near(obj("Turned Pillar").position(), {-5, 1, 12}, 1e-4f));
}

TEST_F(BriefPlayer, RotPlusAFullTurnMakesNoTurn) {
    script({{"Pillar", "Rot+ 0 360 0 1", 0.2f}});
    step();
    startRun();
    for (int i = 0; i < 90; ++i) {
        step();
        Vec3 e = obj("Pillar").eulerAngles();
        ASSERT_NEAR(std::min(e.y, 360 - e.y), 0, 1e-3f) << "frame " << i;
    }
    EXPECT_EQ(brief->playPosition(), 1);
}

TEST_F(BriefPlayer, StartaniPlusKeepsTheAnimationOffFromLoadUntilItsTime) {
    script({{"Gate", "Startani+ 0", 1.0f}});
    auto player = obj("Gate").get<AnimationPlayer>();
    ASSERT_TRUE(player->enabled());
    step();
    EXPECT_FALSE(player->enabled());
    startRun();
    runTo(0.85f);
    EXPECT_FALSE(player->enabled());
    runTo(1.0f);
    EXPECT_TRUE(player->enabled());
}

// ---------------------------------------------------------------- the commands

TEST_F(BriefPlayer, AbsoluteCommandsTweenFromWhereTheObjectIsWhenTheyPlay) {
    // Each plays a tenth before its time and takes half a second.
    script({{"Pillar", "Move 1 2 3 0.5", 0.3f},
            {"Pillar", "MoveX 7 0.5", 1},
            {"Pillar", "Rot 10 20 30 0.5", 2},
            {"Pillar", "RotY 90 0.5", 3},
            {"Pillar", "Scale 2 0.5", 4},
            {"Pillar", "ScaZ 4 0.5", 5},
            {"Pillar", "Tp 0 9 0", 6}});
    step();
    startRun();
    SceneObject p = obj("Pillar");
    runTo(0.75f);
    EXPECT_TRUE(near(p.position(), {1, 2, 3}, 1e-4f));
    runTo(1.45f);
    EXPECT_TRUE(near(p.position(), {7, 2, 3}, 1e-4f));
    runTo(2.45f);
    EXPECT_TRUE(near(p.eulerAngles(), {10, 20, 30}, 1e-3f));
    runTo(3.45f);
    EXPECT_TRUE(near(p.eulerAngles(), {10, 90, 30}, 1e-3f));
    runTo(4.45f);
    EXPECT_TRUE(near(p.localScale(), {2, 2, 2}, 1e-4f));  // "Scale": every axis to its one value
    runTo(5.45f);
    EXPECT_TRUE(near(p.localScale(), {2, 2, 4}, 1e-4f));
    runTo(5.85f);
    EXPECT_TRUE(near(p.position(), {7, 2, 3}, 1e-4f));
    runTo(5.92f);
    EXPECT_TRUE(near(p.position(), {0, 9, 0}, 1e-4f));  // at once
}

TEST_F(BriefPlayer, ActiveHidesAndShowsAndHidingTheScriptsOwnObjectStopsIt) {
    script({{"Pillar", "Active 0", 0.2f},
            {"Pillar", "Active 0.5", 0.4f},
            {"Gate", "Active -1", 0.6f},
            {"Script", "Active 0", 0.8f},
            {"Gate", "Active 1", 1.0f}});
    step();
    startRun();
    runTo(0.3f);
    EXPECT_FALSE(obj("Pillar").activeSelf());
    runTo(0.5f);
    EXPECT_TRUE(obj("Pillar").activeSelf());
    runTo(0.7f);
    EXPECT_FALSE(obj("Gate").activeSelf());
    runTo(2.0f);
    EXPECT_FALSE(brief.object().activeSelf());
    EXPECT_EQ(brief->playPosition(), 4);
    EXPECT_FALSE(obj("Gate").activeSelf()) << "no entry plays while the script is hidden";
}

TEST_F(BriefPlayer, ForceChangesTheVelocityOfABodyAndStartaniSwitchesThePlayerOn) {
    auto player = obj("Gate").get<AnimationPlayer>();
    player->setEnabled(false);
    script({{"Crate", "Force 0 2 -1", 0.2f},
            {"Pillar", "Force 5 5 5", 0.3f},  // no body: nothing, and it counts as played
            {"Gate", "Startani 0", 0.4f},
            {"Pillar", "Startani 0", 0.5f}});
    step();
    startRun();
    runTo(0.25f);
    auto body = obj("Crate").get<RigidBody>();
    EXPECT_TRUE(near(body->velocity(), {0, 2, -1}, 1e-4f));
    runTo(0.6f);
    EXPECT_EQ(brief->playPosition(), 4);
    EXPECT_TRUE(player->enabled());
    EXPECT_TRUE(near(obj("Pillar").position(), {3, 1, 10}, 1e-4f));
}

TEST_F(BriefPlayer, EntriesWithoutAnObjectOrWithTooFewNumbersAreLoggedAndSkipped) {
    LogCapture log;
    script({{"Pillar", "MoveY 4", 0.2f},      // MoveY uses two numbers
            {"", "Tp 1 2 3", 0.3f},            // no object
            {"Pillar", "Move+ 1 2 1", 0.4f},  // three of four: neither undone nor played
            {"Pillar", "Mvoe 1 2 3 0", 0.5f},  // not a command
            {"Pillar", "MoveY 7 0", 0.6f}});
    step();
    EXPECT_EQ(log.count("entry 2 \"Move+ 1 2 1\": Move+ uses 4 numbers, the line gives 3; its undo at load is skipped"), 1)
        << ::testing::PrintToString(log.lines());
    EXPECT_TRUE(near(obj("Pillar").position(), {3, 1, 10}, 1e-4f));
    startRun();
    runTo(1);
    EXPECT_EQ(brief->playPosition(), 5);
    EXPECT_TRUE(near(obj("Pillar").position(), {3, 7, 10}, 1e-4f));
    EXPECT_EQ(log.count("entry 0 \"MoveY 4\": MoveY uses 2 numbers, the line gives 1; skipped"), 1);
    EXPECT_EQ(log.count("entry 1 \"Tp 1 2 3\": it has no object; skipped"), 1);
    EXPECT_EQ(log.count("entry 2 \"Move+ 1 2 1\": Move+ uses 4 numbers, the line gives 3; skipped"), 1);
    EXPECT_EQ(log.count("no command is named \"Mvoe\" (did you mean 'Move'?); it does nothing"), 1);
}

TEST_F(BriefPlayer, AnObjectDestroyedBeforeItsEntryIsSkipped) {
    LogCapture log;
    script({{"Pillar", "MoveY 4 0", 0.2f}, {"Crate", "MoveY 4 0", 0.3f}});
    step();
    obj("Pillar").destroyNow();
    startRun();
    runTo(0.5f);
    EXPECT_EQ(brief->playPosition(), 2);
    EXPECT_EQ(log.count("entry 0 \"MoveY 4 0\": it has no object; skipped"), 1);
    EXPECT_EQ(obj("Crate").position().y, 4);
}

TEST_F(BriefPlayer, DoaniAndRewindActOnTheEntryAtThePlayPositionOnly) {
    script({{"Pillar", "MoveX+ 2 0", 5}});
    step();
    EXPECT_EQ(obj("Pillar").position().x, 1);
    brief->Rewind();
    EXPECT_EQ(obj("Pillar").position().x, -1);
    brief->doani();
    brief->doani();
    EXPECT_EQ(obj("Pillar").position().x, 3);
    EXPECT_EQ(brief->playPosition(), 0);
}

// ---------------------------------------------------------------- failures

TEST_F(BriefPlayer, ALineThatDoesNotReadStopsEverythingAndIsLoggedOnceWithItsCount) {
    LogCapture log;
    script({{"Pillar", "MoveY 5 0", 0}, {"Pillar", "Rot  90", 0}, {"Gate", "MoveY 5 0", 0}});
    step();
    startRun();
    for (int i = 0; i < 98; ++i) step();
    EXPECT_FALSE(brief->hasRead());
    EXPECT_EQ(brief->readFailures(), 100u);
    EXPECT_EQ(brief->playPosition(), 0);
    EXPECT_EQ(obj("Pillar").position().y, 1);
    EXPECT_EQ(brief->animations[0].AniName, "MoveY");  // read before the bad one; plays nothing
    EXPECT_EQ(brief->animations[2].AniName, "");
    const std::string error = "entry 1 \"Rot  90\": number 1 is empty (two spaces in a row)";
    EXPECT_EQ(log.count(error), 1) << ::testing::PrintToString(log.lines());
    EXPECT_EQ(log.count("nothing plays (it is read again when its lines change)"), 1);
    // Unchanged lines are not read again each frame (a list of 10,000 would cost a
    // frame its time): what the first reading set stays as it was left.
    brief->animations[0].AniName = "left";
    step();
    EXPECT_EQ(brief->animations[0].AniName, "left");
    EXPECT_EQ(brief->readFailures(), 101u);
    // The line is mended (an editor, a tool): the next frame reads and plays.
    brief->animations[1].Brief = "Rot 0 90 0 0";
    step();
    EXPECT_TRUE(brief->hasRead());
    EXPECT_EQ(log.count("the brief lines read after 101 failed frames"), 1);
}

TEST_F(BriefPlayer, AReadingThatNeverSucceedsIsSummedUpWhenTheComponentGoes) {
    LogCapture log;
    script({{"Pillar", "Startani", 0}});
    for (int i = 0; i < 50; ++i) step();
    EXPECT_EQ(log.count("number 1 \"Startani\" is not a number"), 1);
    world.reset();
    EXPECT_EQ(log.count("the brief lines failed to read on 50 frames (entry 0 \"Startani\": number 1 \"Startani\" is not "
                        "a number"),
              1)
        << ::testing::PrintToString(log.lines());
}

TEST_F(BriefPlayer, MoreEntriesThanTriggerTimesIsAReadingFailure) {
    LogCapture log;
    script({{"Pillar", "MoveY 5 0", 0}, {"Pillar", "MoveY 6 0", 0}});
    brief->Times.resize(1);
    step();
    EXPECT_FALSE(brief->hasRead());
    EXPECT_EQ(log.count("2 entries, more than the 1 trigger times a brief list holds"), 1);
}

TEST_F(BriefPlayer, AnEmptyLineIsAReadingFailure) {
    LogCapture log;
    script({{"Pillar", "", 0}});
    step();
    EXPECT_FALSE(brief->hasRead());
    EXPECT_EQ(log.count("entry 0 \"\": the line is empty"), 1);
}

}  // namespace
}  // namespace tap::game
