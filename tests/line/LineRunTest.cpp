// The line runs: start tap, turns, the trail, air and landings, walls, zones, the percentage.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioPlayer.h"
#include "engine/log/Log.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/RigidBody.h"
#include "engine/ui/UIGraphics.h"
#include "game/core/ProgramState.h"
#include "studio/HeadlessRun.h"
#include "support/LineFixture.h"

using namespace tap;
using namespace tap::game;

namespace {

class LineRun : public test::LineFixture {
protected:
    /// Lets the line settle on the track, then starts the run with a tap.
    void start() {
        frames(3);
        tap();
    }
    /// From z = `from` - 0.5 on, the ground is one unit lower and wide: a drop to fly off.
    void makeDrop(int from) {
        for (int z = from; z < 20; ++z) find("Track/Ground z" + std::to_string(z)).destroyNow();
        addBox("Low", {0, -1.5f, from - 0.5f + 24}, {60, 1, 48});
    }
    /// Replaces the boxes of the main strip by one long box: no contact begins on the way.
    void makeLongGround() {
        for (int z = -1; z < 20; ++z) find("Track/Ground z" + std::to_string(z)).destroyNow();
        addBox("Long", {0, -0.5f, 9}, {1, 1, 21});
    }
    /// Replaces the whole track by one wide floor: turns never run off it.
    void makeFloor() {
        find("Track").destroyNow();
        addBox("Floor", {0, -0.5f, 0}, {80, 1, 80});
    }
    bool headingIs(Vec3 euler) { return line().NowForward == euler; }
};

}  // namespace

TEST_F(LineRun, StartTapDoesNotTurnKeepsTheLineOnTheMusicAndHeldPointerWaitsForRelease) {
    makeFloor();
    frames(3);
    Vec3 before = lineObject().position();
    EXPECT_TRUE(line().Over);
    EXPECT_FALSE(line().start);
    world->input().pointerPress();  // held on after the start
    world->step(kDt);
    EXPECT_TRUE(line().start);
    EXPECT_FALSE(line().Over);
    EXPECT_TRUE(headingIs({0, 0, 0}));
    // The run starts at the tap: by the frame's end the music has played one frame and
    // the line has run as far.
    EXPECT_NEAR(line().start_audio->preciseTime(), kDt, 1e-4);
    EXPECT_NEAR(lineObject().position().z, before.z + 10 * kDt, 1e-4) << "the line keeps up with the music";
    ASSERT_EQ(line().Way.size(), 1u) << "the start tap starts a segment";
    EXPECT_TRUE(line().start_audio->isPlaying());

    frames(10);
    EXPECT_TRUE(headingIs({0, 0, 0})) << "the held start press does not turn";
    EXPECT_NEAR(lineObject().position().z, before.z + 10 * line().start_audio->preciseTime(), 1e-3)
        << "Speed 2 runs 10 units a second of music";
    world->input().pointerRelease();
    frames(1);
    world->input().pointerPress();
    frames(1);
    EXPECT_TRUE(headingIs({0, 90, 0})) << "a new press turns";
    EXPECT_NEAR(lineObject().eulerAngles().y, 90, 1e-3);
    EXPECT_EQ(line().Way.size(), 2u);
}

TEST_F(LineRun, HeldPointerTurnsOnceAndEverySpacePressTurns) {
    makeFloor();
    start();
    frames(1);  // the start tap's release
    world->input().pointerPress();
    frames(20);
    EXPECT_TRUE(headingIs({0, 90, 0})) << "held for 20 frames: one turn";
    world->input().pointerRelease();
    frames(1);
    for (int i = 0; i < 3; ++i) {
        world->input().tapKey(Key::Space);
        frames(1);
        frames(1);
    }
    EXPECT_TRUE(headingIs({0, 0, 0})) << "three more turns";
    EXPECT_EQ(line().Way.size(), 5u);
}

TEST_F(LineRun, SegmentBackEndStaysPutWhileItGrowsToTheLine) {
    makeLongGround();
    start();
    SceneObject seg = line().LineBody;
    ASSERT_TRUE(seg);
    float back = seg.position().z - seg.localScale().z / 2;
    EXPECT_NEAR(back, 0, 1e-4) << "the segment begins where the run began";
    run(1.0);
    ASSERT_EQ(line().LineBody, seg);
    float half = seg.localScale().z / 2;
    EXPECT_NEAR(seg.position().z - half, back, 1e-3) << "the back end stays where the segment began";
    EXPECT_NEAR(seg.position().z + half, lineObject().position().z, 1e-3) << "the front end keeps up with the line";
    EXPECT_NEAR(seg.localScale().x, 1, 1e-6);

    // While a carrier ride holds the trail, the line goes on and the segment stays.
    ProgramState::TransporterWithOK = true;
    Vec3 p = seg.position(), s = seg.localScale();
    float z = lineObject().position().z;
    frames(6);
    EXPECT_TRUE(seg.position() == p && seg.localScale() == s);
    EXPECT_GT(lineObject().position().z, z + 0.9f);
    ProgramState::TransporterWithOK = false;
}

TEST_F(LineRun, AirborneLineKeepsItsSegmentShortAndLandsWithAnEffect) {
    makeDrop(6);
    start();
    // Run off the edge at z = 5.5: grounded until about 0.55 s.
    run(0.62);
    ASSERT_FALSE(line().isGrounded());
    EXPECT_FALSE(line().LineBody) << "leaving the ground ends the segment";
    SceneObject ended = line().Way.back();
    float len = ended.localScale().z;
    size_t way = line().Way.size();

    // A tap in the air does nothing; a pointer held through the air turns on landing.
    tap();
    EXPECT_TRUE(headingIs({0, 0, 0}));
    world->input().pointerPress();
    line().recordEvents(true);
    int landed = -1, turned = -1;
    for (int i = 0; i < 60 && !line().jumpEffectTemp(); ++i) {
        frames(1);
        if (line().jumpEffectTemp()) landed = i;
        if (turned < 0 && headingIs({0, 90, 0})) turned = i;
    }
    EXPECT_GE(landed, 0);
    EXPECT_EQ(turned, landed) << "the held pointer turns on landing, not in the air";
    const auto events = line().takeEvents();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0].kind, LineEvent::Kind::Land);
    EXPECT_EQ(events[1].kind, LineEvent::Kind::Turn);
    EXPECT_EQ(events[1].musicTime, events[0].musicTime) << "at the landing's own instant";
    float landY = lineObject().position().y;
    ASSERT_TRUE(line().isGrounded());
    EXPECT_NEAR(ended.localScale().z, len, 1e-6) << "the ended segment did not grow in the air";
    SceneObject effect = line().jumpEffectTemp();
    ASSERT_TRUE(effect) << "landing after a fall shows the effect";
    EXPECT_NEAR(effect.position().y, landY - 0.5f + 0.2f, 0.05f) << "0.2 above the bottom of the line";
    EXPECT_FALSE(line().isFall);
    EXPECT_GE(line().Way.size(), way + 2) << "the landing and the turn each started a segment";
    world->input().pointerRelease();
    run(1.0);
    EXPECT_FALSE(effect.alive()) << "the landing effect goes after 0.8 s";
}

TEST_F(LineRun, WallsKillUnlessNoClipAndTheBestResultsFollowFromTheNextFrame) {
    world->prefs().setInt("fixture_per", 3);
    addBox("Wall", {0, 0.5f, 4}, {1, 1, 1}, "Wall");
    start();
    line().NowPercentage = 7;
    line().PickDiamondCount = 2;
    line().PickCrown = 1;
    for (int i = 0; i < 60 && !line().Over; ++i) frames(1);
    ASSERT_TRUE(line().Over);
    EXPECT_TRUE(line().Is_Stop);
    EXPECT_TRUE(lineObject().get<RigidBody>()->isKinematic) << "a stopped death freezes the line";
    EXPECT_FALSE(line().start_audio->isPlaying());
    // Contacts come between frames: the frame after the hit has stored the results.
    EXPECT_EQ(world->prefs().getInt("fixture_per"), 7);
    EXPECT_EQ(world->prefs().getInt("fixture_dia"), 2);
    EXPECT_EQ(line().PickCrown, 0);
    EXPECT_EQ(world->prefs().getInt("fixture_cro"), 0) << "a lost run never stores crowns";
    Vec3 p = lineObject().position();
    frames(30);
    EXPECT_TRUE(lineObject().position() == p) << "the dead line stays where it died";

    // The death itself writes nothing: a higher percentage is stored by the next frame.
    line().NowPercentage = 9;
    line().GameOver(false, true);
    EXPECT_EQ(world->prefs().getInt("fixture_per"), 7);
    frames(1);
    EXPECT_EQ(world->prefs().getInt("fixture_per"), 9);
}

TEST_F(LineRun, PastTheMusicsEndTheLineRunsOnToTheWallAndDiesThere) {
    makeFloor();
    addBox("Wall", {0, 0.5f, 30}, {4, 1, 1}, "Wall");
    line().start_audio->setClip(AudioClip::fromSamples(1000, 1, std::vector<float>(1000, 0.f)));  // one second
    start();
    for (int i = 0; i < 600 && !line().Over; ++i) frames(1);
    ASSERT_TRUE(line().Over) << "the line stood still at z = " << lineObject().position().z;
    ASSERT_TRUE(line().lastDeath());
    EXPECT_STREQ(line().lastDeath()->cause, "wall");
    EXPECT_NEAR(lineObject().position().z, 29, 0.3) << "at the wall's face";
    EXPECT_NEAR(line().lastDeath()->musicTime, 2.9, 0.05) << "the clock ran on at the line's pace";
}

// A wall ends the run at the instant the line's box touches it, wherever the frames and
// physics steps fall: the line stops there, on the ground or in the air, and dies at the
// music time its speed gives.
TEST_F(LineRun, AWallKillsTheLineAtTheInstantItsBoxTouchesItAtAnyFrameRate) {
    constexpr double kReach = 0.5;  // from the line's centre to its front
    struct Case {
        const char* name;
        std::vector<double> taps;
        Vec3 wallAt, wallScale;
        float wallYaw;
        bool shortGround;  // the ground ends at z = 3: the line falls from there
        // Where the line dies (x, z) and when, worked out by hand: 10 units a second.
        double x, z, at;
    };
    const double corner = 7.3 - std::sqrt(0.5);
    const Case cases[] = {
        {"straight ahead", {0}, {0, 0.5f, 7.3f}, {1, 1, 1}, 0, false, 0, 6.8 - kReach, (6.8 - kReach) / 10},
        {"after a turn", {0, 0.4123}, {5.37f, 0.5f, 4.123f}, {1, 1, 1}, 0, false, 4.87 - kReach, 4.123,
         0.4123 + (4.87 - kReach) / 10},
        {"a turned wall's edge", {0}, {0, 0.5f, 7.3f}, {1, 1, 1}, 45, false, 0, corner - kReach, (corner - kReach) / 10},
        {"falling past the ground's end", {0}, {0, 0, 5}, {1, 2, 1}, 0, true, 0, 4.5 - kReach, (4.5 - kReach) / 10},
    };
    for (const Case& c : cases) {
        std::optional<double> first;
        for (double fps : {30.0, 60.0, 1000.0}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(fps) + " frames a second");
            SetUp();
            if (c.shortGround) {
                find("Track").destroyNow();
                addBox("Short", {0, -0.5f, 1}, {1, 1, 4});
                addBox("Far below", {0, -30, 0}, {80, 1, 80});
            } else {
                makeFloor();
            }
            addBox("Wall", c.wallAt, c.wallScale, "Wall").setEulerAngles({0, c.wallYaw, 0});
            for (int i = 0; i < 3; ++i) world->step(static_cast<float>(1 / fps));
            line().recordEvents(true);
            game::HeadlessRunOptions o;
            o.fps = fps;
            o.maxSeconds = 3;
            const game::RunSummary s = game::playHeadless(*world, game::TapList{c.taps}, o);
            ASSERT_TRUE(s.death) << s.text();
            EXPECT_EQ(s.death->cause, "wall");
            double start = -1;
            for (const game::LineEvent& e : line().takeEvents())
                if (e.kind == game::LineEvent::Kind::Start) start = e.musicTime;
            EXPECT_NEAR(start, 0, 1e-9);
            EXPECT_NEAR(s.death->musicTime, c.at, 1e-5) << "the time its speed gives";
            EXPECT_NEAR(s.death->x, c.x, 1e-4);
            EXPECT_NEAR(s.death->z, c.z, 1e-4) << "where the box touches the wall";
            if (c.shortGround) {
                const double fell = s.death->musicTime - (3.5 + 1e-4) / 10;  // off the edge, less a hair
                EXPECT_NEAR(s.death->y, 0.5 - 0.5 * 9.81 * fell * fell, 2e-3) << "on its way down";
            } else {
                EXPECT_NEAR(s.death->y, 0.5, 1e-5);
            }
            const Vec3 p = lineObject().position();
            EXPECT_NEAR(p.z, c.z, 1e-4) << "the line stays where it died";
            if (!first) first = s.death->musicTime;
            EXPECT_NEAR(s.death->musicTime, *first, 1e-5) << "the same instant at every frame rate";
        }
    }
}

TEST_F(LineRun, NoClipWallsCountHitsAndActLikeLandings) {
    line().No_Clip = true;
    addBox("Wall", {0, 0.5f, 4}, {1, 1, 1}, "Wall");
    start();
    size_t way = line().Way.size();
    run(0.5);
    EXPECT_FALSE(line().Over);
    EXPECT_GE(line().hitCount(), 1);
    EXPECT_GT(line().Way.size(), way);
}

TEST_F(LineRun, PercentageRisesOneASecondOneTickBehindAndPinsAfterAWin) {
    auto text = line().PercentageOnUI;
    start();
    run(5.0);
    EXPECT_NEAR(line().NowPercentage, 5, 1);
    int shown = std::stoi(text->text);
    EXPECT_EQ(shown, line().NowPercentage - 1) << "the text shows the value before the tick";

    line().NowPercentage = 99;
    run(3.0);
    EXPECT_EQ(line().NowPercentage, 100) << "stops at 100";
    line().Win = true;
    line().NowPercentage = 40;
    run(1.05);
    EXPECT_EQ(line().NowPercentage, 100);
}

TEST_F(LineRun, WithoutPercentageTextNoTimerRuns) {
    line().PercentageOnUI = {};
    start();
    run(3.0);
    EXPECT_FALSE(line().isInvoking("setPercentage"));
    EXPECT_EQ(line().NowPercentage, 0);
}

TEST_F(LineRun, OutMapKillsOnlyALineTaggedLine) {
    SceneObject zone = addBox("Out", {0, -6, 25}, {30, 4, 30}, "Untagged", true);
    zone.add<OutMap>();
    // An object tagged "line" without MainLine falls into the zone: nothing happens.
    SceneObject dummy = addBox("Dummy", {0, -1, 27}, {1, 1, 1}, "line");
    dummy.add<RigidBody>();
    start();
    run(0.6);
    EXPECT_FALSE(line().Over);
    // No turn at z = 19: the line runs off the end and falls into the zone.
    run(3.0);
    EXPECT_TRUE(line().Over);
    EXPECT_TRUE(line().Is_Stop);
    EXPECT_TRUE(find("Canvas/Over").activeSelf()) << "no crown: the result screen";
}

TEST_F(LineRun, TurnBlockZoneTurnsOnceAndOnlyForALine) {
    SceneObject zone = addBox("Turn", {0, 2.5f, 6}, {1, 6, 1}, "Untagged", true);
    TurnBlock& tb = zone.add<TurnBlock>();
    tb.MainLine = line_;
    // A body without MainLine inside the zone does not use it up.
    SceneObject dummy = addBox("Dummy", {0, 4, 6}, {0.5f, 0.5f, 0.5f});
    dummy.add<RigidBody>().isKinematic = true;
    frames(10);
    EXPECT_FALSE(tb.fired());
    dummy.destroyNow();
    start();
    EXPECT_TRUE(headingIs({0, 0, 0}));
    run(0.7);  // the line reaches the zone
    EXPECT_TRUE(tb.fired());
    EXPECT_TRUE(headingIs({0, 90, 0}));
    // Back through the zone: no second turn.
    lineObject().setPosition({0, 0.5f, 6});
    line().NowForward = {0, 0, 0};
    lineObject().setEulerAngles({0, 0, 0});
    frames(3);
    EXPECT_TRUE(headingIs({0, 0, 0}));
}


TEST_F(LineRun, AMissingMaterialStopsTheStartHookWithOneLineAndNoCrash) {
    line().LineMaterial = nullptr;
    LogCapture logs;
    frames(3);
    EXPECT_EQ(logs.count("MainLine on /Line: onBegin: LineMaterial (not set)"), 1);
    EXPECT_TRUE(line().isInvoking("setPercentage")) << "the steps before the missing material stay done";
    EXPECT_FALSE(line().Other_Line) << "the hook stopped at the material";
}

// A tap between two frames turns the line where it had run to at the tap's music time,
// whatever the frame's length and wherever in the frame the tap fell.
TEST_F(LineRun, ATapBetweenFramesTurnsWhereTheLineWasAtTheTapsTime) {
    struct Case {
        float frameTime;
        double phase;  // where in the frame's stretch of music the tap falls (0: its start)
    };
    for (Case c : {Case{1.f / 60, 0}, Case{1.f / 60, 0.25}, Case{1.f / 60, 0.5}, Case{1.f / 60, 1},
                   Case{1.f / 75, 0.37}, Case{1.f / 144, 0.9}, Case{0.05f, 0.6}, Case{0.25f, 0.8}}) {
        SCOPED_TRACE("frame " + std::to_string(c.frameTime) + " s, tap at " + std::to_string(c.phase));
        SetUp();
        makeFloor();
        frames(3);
        tap();
        for (int i = 0; i * c.frameTime < 1; ++i) world->step(c.frameTime);  // about a second in
        AudioPlayer& music = *line().start_audio;
        const double m = music.preciseTime();
        const double at = m + c.phase * c.frameTime;
        world->input().tapPointerAt(at);
        world->step(c.frameTime);
        ASSERT_TRUE(headingIs({0, 90, 0}));
        // The line runs 10 units a second of music: along +z up to the tap, then +x.
        const double end = music.preciseTime();
        EXPECT_NEAR(end - m, c.frameTime, 1e-4);
        Vec3 p = lineObject().position();
        EXPECT_NEAR(p.z, 10 * at, 1e-3) << "the turn point";
        EXPECT_NEAR(p.x, 10 * (end - at), 1e-3) << "the new heading for the rest of the frame";
        // The new segment begins at the turn point and reaches the line.
        SceneObject seg = line().LineBody;
        ASSERT_TRUE(seg);
        EXPECT_NEAR(seg.position().x - seg.localScale().z / 2, 0, 1e-3);
        EXPECT_NEAR(seg.position().z, 10 * at, 1e-3);
    }
}

TEST_F(LineRun, TwoTapsInOneLongFrameTurnTwiceEachAtItsOwnTime) {
    makeFloor();
    frames(3);
    tap();
    frames(10);
    AudioPlayer& music = *line().start_audio;
    const double m = music.preciseTime();
    world->input().tapPointerAt(m + 0.05);
    world->input().tapPointerAt(m + 0.15);
    world->step(0.2f);
    EXPECT_TRUE(headingIs({0, 0, 0})) << "turned there and back";
    Vec3 p = lineObject().position();
    EXPECT_NEAR(p.x, 10 * 0.10, 1e-3) << "0.1 s along +x between the taps";
    EXPECT_NEAR(p.z, 10 * (m + 0.05) + 10 * 0.05, 1e-3);
    EXPECT_EQ(line().Way.size(), 3u);
}

TEST_F(LineRun, AnHourIntoALongLevelTheLineTurnsWhereItsTapsSayAtAnyFrameRateAndItsTrailKeepsUp) {
    // An hour in, the line is far from the origin, where a float holds a position only
    // to 2 mm; a line moved by a float step each frame drifts there by a good part of a
    // unit in a few seconds, by a different amount at each frame rate. Picked up as a
    // revival picks it up, at 59 minutes of music, it must turn at the points its taps
    // give exactly.
    const Vec3 p0{17000, 0.5f, 17000};
    const double t0 = 3540;
    const std::vector<double> turns = {3541, 3542.5, 3543.25, 3545.1};
    const Vec3 want[] = {{0, 0, 10}, {15, 0, 10}, {15, 0, 17.5}, {33.5f, 0, 17.5f}};
    for (double fps : {60.0, 64.0, 144.0}) {
        SCOPED_TRACE(std::to_string(fps) + " frames a second");
        SetUp();
        find("Track").destroyNow();
        addBox("Far floor", {p0.x + 20, -0.5f, p0.z + 20}, {120, 1, 120});
        AudioPlayer& music = *line().start_audio;
        music.setClip(AudioClip::fromSamples(1000, 1, std::vector<float>(3600 * 1000, 0.f)));
        SceneObject lo = lineObject();
        lo.setPosition(p0);
        frames(3);
        music.setTime(static_cast<float>(t0));
        line().recordEvents(true);
        game::HeadlessRunOptions o;
        o.fps = fps;
        o.maxSeconds = 5.5;
        game::RunSummary s = game::playHeadless(*world, game::TapList{turns}, o);
        ASSERT_FALSE(s.death) << s.text();
        std::vector<Vec3> at;
        for (const game::LineEvent& e : line().takeEvents())
            if (e.kind == game::LineEvent::Kind::Turn) at.push_back(e.position);
        ASSERT_EQ(at.size(), turns.size());
        for (size_t i = 0; i < at.size(); ++i) {
            EXPECT_NEAR(at[i].x, p0.x + want[i].x, 2e-3) << "turn " << i;
            EXPECT_NEAR(at[i].z, p0.z + want[i].z, 2e-3) << "turn " << i;
        }
        // The segment of each stretch runs from its turn to the next, with no gap.
        const double end = music.preciseTime();
        Vec3 p = lo.position();
        EXPECT_NEAR(p.x, p0.x + want[3].x, 2e-3);
        EXPECT_NEAR(p.z, p0.z + want[3].z + 10 * (end - turns[3]), 2e-3);
        for (SceneObject seg : line().Way) {
            if (!seg || seg.localScale().z < 1) continue;
            const Vec3 c = seg.position(), f = seg.forward();
            const float half = seg.localScale().z / 2;
            const Vec3 back = c - f * half, front = c + f * half;
            auto nearAny = [&](Vec3 q) {
                bool near = (q - p).length() < 2e-3f || (q - Vec3{p0.x, q.y, p0.z}).length() < 2e-3f;
                for (Vec3 t : at) near = near || (q - t).length() < 2e-3f;
                return near;
            };
            EXPECT_TRUE(nearAny(back)) << "back end " << back.x << ", " << back.z;
            EXPECT_TRUE(nearAny(front)) << "front end " << front.x << ", " << front.z;
        }
    }
}
