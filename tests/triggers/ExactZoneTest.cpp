// The line's triggers and recorded turns act at their own music time: on the triggers'
// floor, each case run at 20, 60, 144 and 1000 fps and with frames of 4 to 50 ms keeps
// to the path of the 1000 fps run, up and down too, and its turns, zone entries and
// landings come at the same music times.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioPlayer.h"
#include "engine/io/SceneFile.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/RigidBody.h"
#include "game/line/MainLine.h"
#include "game/tools/TapRecording.h"
#include "game/triggers/CarrierRides.h"
#include "game/triggers/DownBase.h"
#include "game/triggers/ZoneTriggers.h"
#include "support/LineFixture.h"
#include "support/RunPath.h"
#include "support/TestWorld.h"

namespace tap::test {
namespace {

using game::MainLine;

// A zone across the line's way (+z from the origin at 10 units a second), off every
// frame and step boundary: the line's front meets it at 0.2505 s.
SceneObject zone(World& w, const std::string& name, float z = 3.005f) {
    SceneObject o = w.create(name);
    o.setPosition({0, 0.5f, z});
    o.setLocalScale({2, 2, 1});
    o.add<BoxCollider>().setTrigger(true);
    return o;
}

struct Case {
    const char* name;
    std::function<void(World&, MainLine&)> build;
    std::vector<double> taps{0, 0.61, 1.37};
};

const Case kCases[] = {
    {"ChangeSpeed", [](World& w, MainLine& l) { zone(w, "Faster").add<game::ChangeSpeed>().line = l; }},
    {"ChangeMove",
     [](World& w, MainLine& l) {
         auto& c = zone(w, "New Pair").add<game::ChangeMove>();
         c.MainLine = l;
         c.New_Block_Foward1 = {0, -45, 0};
         c.New_Block_Foward2 = {0, 45, 0};
     }},
    {"Teleport",
     [](World& w, MainLine& l) {
         auto& t = zone(w, "Gate").add<game::Teleport>();
         t.WantToTeleportObject = l.object();
         t.To_Teleport_position = {7.25f, 0.5f, -3.5f};
     }},
    {"LineJump", [](World& w, MainLine&) { zone(w, "Spring").add<game::LineJump>().JumpPower = 4; }},
    {"GTrigger",
     [](World& w, MainLine&) {
         zone(w, "Low Gravity").add<game::GTrigger>().Gravity = {0, -3, 0};
         zone(w, "Spring", 5.5f).add<game::LineJump>().JumpPower = 3;
     }},
    {"TransporterWith",
     [](World& w, MainLine&) {
         SceneObject raft = w.create("Raft");
         auto& t = zone(w, "Raft Zone").add<game::TransporterWith>();
         t.Transporter = raft;
         t.WithObjectTimes = 0.5f;
     }},
    {"TurnBlock", [](World& w, MainLine& l) { zone(w, "Corner").add<game::TurnBlock>().MainLine = l; }},
    {"Down_Base",
     [](World& w, MainLine& l) {
         // The base turns the line away over 0.3 s and lets go by its timer: whichever
         // ends first in a frame, the line runs on its own heading.
         SceneObject base = w.create("Base");
         base.setPosition(l.object().position());
         auto& d = base.add<game::Down_Base>();
         d.DownTimes = 0.3f;
         d.DownRot = {0, -90, 0};
     },
     {0, 0, 0.61, 1.37}},
    {"AutoClicker",
     [](World& w, MainLine& l) {
         w.prefs().setFloat(game::clickRecordKey(1), 0.55f);
         w.prefs().setFloat(game::clickRecordKey(2), 1.2125f);
         l.object().add<game::AutoClicker>().UsingTimeAutoPlay = true;
     },
     {0}},
};

/// A world playing `fixture`, its line given ten silent seconds of music, which the start
/// tap starts: the clock of the run.
std::unique_ptr<World> withSilentMusic(const char* fixture) {
    auto w = makeWorld();
    auto loaded = loadSceneFile(*w, fixturePath(fixture));
    EXPECT_TRUE(loaded.ok()) << problemsText(loaded.problems);
    w->setScene(std::move(loaded.scene));
    auto line = w->findFirst<MainLine>();
    auto& music = line.object().add<AudioPlayer>();
    music.setClip(AudioClip::fromSamples(1000, 1, std::vector<float>(10000, 0.f)));
    line->start_audio = music;
    return w;
}

RunPath play(const Case& c, const game::HeadlessRunOptions& o) {
    auto w = withSilentMusic("triggers/floor.json");
    c.build(*w, *w->findFirst<MainLine>());
    w->step(0);  // everything begins
    game::TapList taps;
    taps.times = c.taps;
    return playPath(*w, taps, o);
}

class ExactZones : public ::testing::TestWithParam<Case> {};

TEST_P(ExactZones, TheLineKeepsToThePathAndTheMomentsOfA1000FpsRun) {
    game::HeadlessRunOptions o;
    o.maxSeconds = 2.2;
    o.fps = 1000;
    const RunPath reference = play(GetParam(), o);
    ASSERT_GE(reference.events.size(), 2u);
    const auto atTheirTime = [](const game::LineEvent& e) {
        return e.kind == game::LineEvent::Kind::Turn || e.kind == game::LineEvent::Kind::Zone ||
               e.kind == game::LineEvent::Kind::Start || e.kind == game::LineEvent::Kind::Land;
    };
    std::vector<game::HeadlessRunOptions> runs;
    for (double fps : {20.0, 60.0, 144.0}) {
        o.fps = fps;
        runs.push_back(o);
    }
    for (uint64_t seed : {1, 2}) {
        o.minFrameTime = 0.004;
        o.maxFrameTime = 0.050;
        o.seed = seed;
        runs.push_back(o);
    }
    for (const game::HeadlessRunOptions& run : runs) {
        SCOPED_TRACE(run.maxFrameTime > 0 ? "frames of 4-50 ms, seed " + std::to_string(run.seed)
                                          : std::to_string(run.fps) + " fps");
        const RunPath p = play(GetParam(), run);
        const PathGap gap = pathGap(reference, p);
        EXPECT_LE(gap.horizontal, 0.02) << gap.text();
        EXPECT_LE(gap.vertical, 0.02) << gap.text();
        EXPECT_EQ(eventsDiffer(reference, p, 1e-3, atTheirTime), "");
    }
}

INSTANTIATE_TEST_SUITE_P(LineTriggersAndRecordedTurns, ExactZones, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A diamond and a crown on the line's way, each placed turned off the line's axes. Their
// pictures turn a degree a frame, so a 60 fps run has them 15 degrees on when the line
// reaches the diamond and a 1000 fps run 250: the line still enters each at one music
// time, to 0.1 ms (a zone that does not spin, placed there, agrees to 15 µs at 144 fps; a
// zone that turned with the picture was entered up to 14 ms apart).
RunPath playPickups(const game::HeadlessRunOptions& o) {
    auto w = withSilentMusic("triggers/spinning-pickups.json");
    w->step(0);
    game::TapList taps;
    taps.times = {0};
    return playPath(*w, taps, o);
}

TEST(SpinningPickups, TheLineEntersThemAtTheSameMusicTimeAtAnyFrameRate) {
    game::HeadlessRunOptions o;
    o.maxSeconds = 1.0;
    o.fps = 1000;
    const RunPath reference = playPickups(o);
    std::vector<std::string> entered;
    for (const game::LineEvent& e : reference.events)
        if (e.kind == game::LineEvent::Kind::Zone) entered.push_back(e.zone);
    ASSERT_EQ(entered, (std::vector<std::string>{"Diamond", "Crown"}));
    EXPECT_EQ(reference.summary.diamonds, 1);
    const auto zones = [](const game::LineEvent& e) { return e.kind == game::LineEvent::Kind::Zone; };
    for (double fps : {20.0, 60.0, 144.0}) {
        SCOPED_TRACE(std::to_string(fps) + " fps");
        o.fps = fps;
        EXPECT_EQ(eventsDiffer(reference, playPickups(o), 1e-4, zones), "");
    }
}

}  // namespace
}  // namespace tap::test
