// The checkpoint tester and practice mode on the line's test track: checkpoints made,
// returned to, resumed from and deleted; importance colours; the editor commands; the
// numbers the table has no room for.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "engine/app/SceneCommand.h"
#include "engine/audio/AudioPlayer.h"
#include "engine/io/SceneFile.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/prefs/Prefs.h"
#include "game/tools/CheckpointTester.h"
#include "support/LineFixture.h"
#include "support/TestWorld.h"
#include "support/Near.h"

namespace tap::test {
namespace {

using game::CheckPoint;
using game::GameTester;
using game::PrefsAttent;


// A new marker is white; the importance key takes it to yellow, red and back to white. Red is also
// the colour of a marker being watched.
const Rgba kWhite{1, 1, 1, 1}, kYellow{1, 235 / 255.f, 4 / 255.f, 1}, kRed{1, 0, 0, 1};

// Puts a tester and its marker template on the line's track. Keys go in through the world's input
// and take effect in the frame stepped right after, so the line can move on a little during each
// press.
class CheckpointTester : public LineFixture {
protected:
    void SetUp() override {
        LineFixture::SetUp();
        marker = world->create("Marker");
        // Position and scale are unlike what a finished marker should have, so one that merely
        // kept the template's values fails the checks.
        marker.setPosition({100, 100, 100});
        marker.setLocalScale({0.5f, 0.5f, 0.5f});
        marker.add<MeshRenderer>();
        SceneObject tools = world->create("Tools");
        tester = &tools.add<GameTester>();
        tester->TestCube = marker;
    }
    void key(Key k) {
        world->input().tapKey(k);
        world->step(kDt);
    }
    AudioPlayer& music() { return *line().start_audio; }
    // The number must have a live marker: neither the table entry nor its renderer is checked
    // before use.
    Rgba colorOf(int n) { return tester->point(n)->Tester.get<MeshRenderer>()->material().color(); }

    SceneObject marker;
    GameTester* tester = nullptr;
};

TEST_F(CheckpointTester, TheFirstCheckpointIsNumberOneWithItsPositionStoredAsThreeFloats) {
    tester->Tiling = 2;
    tap();
    run(0.5);
    const Vec3 at = lineObject().position();
    key(Key::A);
    ASSERT_EQ(tester->count, 1);
    EXPECT_EQ(tester->returned, 1);
    CheckPoint& p = *tester->point(1);
    ASSERT_TRUE(p.Tester);
    EXPECT_TRUE(near(p.Tester.localScale(), {1, 1, 1}));  // the template's 0.5 times Tiling
    // The position was read before the key's own frame, in which the line can still move, hence
    // the wide tolerance.
    EXPECT_TRUE(near(p.Tester.position(), at, 0.2f));
    EXPECT_TRUE(near(p.Position, p.Tester.position()));
    EXPECT_GT(p.Music, 0.4f);
    Prefs& prefs = world->prefs();
    // Each axis is a float of its own: the same key with #0, #1 or #2 in it for x, y and z.
    EXPECT_FLOAT_EQ(prefs.getFloat("%swdyq1*/ #0GameTester:1"), p.Position.x);
    EXPECT_FLOAT_EQ(prefs.getFloat("%swdyq1*/ #1GameTester:1"), p.Position.y);
    EXPECT_FLOAT_EQ(prefs.getFloat("%swdyq1*/ #2GameTester:1"), p.Position.z);
    EXPECT_TRUE(near(PrefsAttent::GetVector3(prefs, "GameTester:1"), p.Position));
    // Number 7 was never stored, so the caller's default comes back, or zero when none is given.
    EXPECT_TRUE(near(PrefsAttent::GetVector3(prefs, "GameTester:7", {1, 2, 3}), {1, 2, 3}));
    EXPECT_TRUE(near(PrefsAttent::GetVector3(prefs, "GameTester:7"), {0, 0, 0}));
}

TEST_F(CheckpointTester, ReturnAndDeleteWithNoCheckpointDoNothing) {
    tap();
    run(0.3);
    key(Key::S);
    key(Key::D);
    EXPECT_FALSE(tester->paused());
    EXPECT_EQ(tester->count, 0);
    // This reads 1 even with no checkpoint made, so it alone does not show that there is one to
    // return to.
    EXPECT_EQ(tester->returned, 1);
    EXPECT_FLOAT_EQ(line().Speed, 2);
    EXPECT_TRUE(music().isPlaying());
}

TEST_F(CheckpointTester, AfterAReturnTheLineWaitsSilentTurnedAndTheResumeTapRestoresTheRun) {
    tap();
    run(0.5);
    key(Key::A);
    // A copy, so the later checks compare with the values at creation whatever the tester does to
    // its entry.
    const CheckPoint p = *tester->point(1);
    // Takes line and music well past the checkpoint: it was made at about 0.5 s and the return
    // comes at about 1.3 s, so a resume that left the music where it stopped would miss the 0.05 s
    // tolerance below.
    run(0.8);
    key(Key::S);
    ASSERT_TRUE(tester->paused());
    EXPECT_TRUE(near(lineObject().position(), p.Position, 0.01f));
    EXPECT_TRUE(line().NowForward == line().Block_Foward2);  // the heading switched
    EXPECT_EQ(line().Way.size(), 1u);                        // only the segment started at the checkpoint
    EXPECT_FALSE(music().enabled());
    run(0.5);
    EXPECT_TRUE(near(lineObject().position(), p.Position, 0.01f));  // waiting, not running
    key(Key::A);  // the keys that make and return do nothing while waiting
    key(Key::S);
    EXPECT_EQ(tester->count, 1);

    // This tap both ends the wait and turns the line. Because the return had already switched the
    // heading, the two turns cancel out and the line leaves the way it was going when the
    // checkpoint was made.
    tap();
    EXPECT_FALSE(tester->paused());
    EXPECT_FLOAT_EQ(line().Speed, 2);
    EXPECT_TRUE(music().enabled());
    EXPECT_TRUE(music().isPlaying());
    EXPECT_NEAR(music().time(), p.Music, 0.05);
    EXPECT_TRUE(line().NowForward == line().Block_Foward1);  // the resume tap turned it back
    run(0.3);
    EXPECT_GT(lineObject().position().z, p.Position.z + 2);
}

TEST_F(CheckpointTester, DeleteMakesThePreviousCurrentAndTheNextCreateReusesTheNumber) {
    tap();
    run(0.2);
    key(Key::A);
    run(0.2);
    key(Key::A);
    // A handle kept from before the delete: it tests false once its object is gone, whatever the
    // table entry then holds.
    SceneObject second = tester->point(2)->Tester;
    key(Key::D);
    world->step(kDt);
    EXPECT_FALSE(second);
    EXPECT_EQ(tester->count, 1);
    EXPECT_EQ(tester->returned, 1);
    EXPECT_TRUE(tester->point(1)->Tester);
    run(0.2);
    key(Key::A);
    EXPECT_EQ(tester->count, 2);
    EXPECT_TRUE(tester->point(2)->Tester);
}

TEST_F(CheckpointTester, TheImportanceKeyCyclesTheCurrentMarkersColour) {
    tap();
    run(0.2);
    key(Key::A);
    EXPECT_EQ(colorOf(1), kWhite);
    // Three presses go once round the colours, so the fourth gives yellow again and leaves the
    // importance at 1, not 4.
    const Rgba cycle[] = {kYellow, kRed, kWhite, kYellow};
    for (const Rgba& c : cycle) {
        key(Key::UpArrow);
        EXPECT_EQ(colorOf(1), c);
    }
    EXPECT_EQ(tester->point(1)->Importance, 1);
}

TEST_F(CheckpointTester, ToPointRaisesTheMarkerAndMovesTheCameraItsRedLastsOneFrame) {
    tester->Tiling = 2;
    tap();
    run(0.2);
    key(Key::A);
    SceneObject m = tester->point(1)->Tester;
    // No number is set in blast here, and Watch picks marker 1. The marker was made at scale 1
    // (0.5 times 2), stands at (2, 6, 2) while watched and is left at (2, 2, 2), so unwatching
    // does not bring back the scale it was made with.
    tester->Watch();
    EXPECT_TRUE(near(m.localScale(), {2, 6, 2}));
    EXPECT_EQ(colorOf(1), kRed);
    EXPECT_TRUE(tester->point(1)->IsWatched);
    EXPECT_TRUE(near(find("Main Camera").position(), m.position() + Vec3{10, 10, 10}));
    world->step(kDt);
    EXPECT_EQ(colorOf(1), kWhite);  // blast's marker takes its importance colour every frame
    // Add recolours the marker at once, with no frame needed in between.
    tester->Add();
    EXPECT_EQ(colorOf(1), kYellow);
    tester->DeleteWatch();
    EXPECT_TRUE(near(m.localScale(), {2, 2, 2}));
    EXPECT_EQ(colorOf(1), kWhite);  // the colour ToPoint found
    EXPECT_FALSE(tester->point(1)->IsWatched);
}

TEST_F(CheckpointTester, ANumberWithNoMarkerOrOutsideTheTableIsLeftAlone) {
    tap();
    run(0.2);
    // Numbers run from 1 to 999 in a table of 1000 entries. So 5 and 999 are valid but have no
    // marker, 0 is an entry no checkpoint uses, and -3, 1000 and 5000 lie outside the table.
    for (int32_t n : {0, 5, -3, 999, 1000, 5000}) {
        SCOPED_TRACE(n);
        tester->blast = n;
        tester->Watch();
        tester->DeleteWatch();
        tester->Add();
        tester->Instantiates();  // in play: nothing
        // The tester also recolours blast's marker every frame, so the bad number has to get
        // through an update as well as the direct calls.
        world->step(kDt);
    }
    EXPECT_EQ(tester->count, 0);
}

TEST_F(CheckpointTester, WhenAll999NumbersAreInUseACreateMakesNothing) {
    tap();
    run(0.2);
    // Setting the count by hand leaves one free number: the first press takes 999 and the second
    // finds none left.
    tester->count = 998;
    key(Key::A);
    EXPECT_EQ(tester->count, 999);
    EXPECT_TRUE(tester->point(999)->Tester);
    key(Key::A);
    EXPECT_EQ(tester->count, 999);
    EXPECT_EQ(tester->returned, 999);
    key(Key::S);  // the line goes back to 999 as usual
    EXPECT_TRUE(tester->paused());
}

TEST_F(CheckpointTester, OnlyOnceDeletesTheCheckpointAndTheResumeUsesItsOwnMusicTime) {
    tester->OnlyOnce = true;
    tap();
    run(0.5);
    key(Key::A);
    // Read before the return, which deletes the checkpoint. It is about 0.5 s while the music has
    // reached about 1 s by the return, so the resume has to keep the deleted checkpoint's time
    // although returned is then 0.
    const float at = tester->point(1)->Music;
    SceneObject m = tester->point(1)->Tester;
    run(0.5);
    key(Key::S);
    EXPECT_FALSE(m);
    EXPECT_EQ(tester->count, 0);
    EXPECT_EQ(tester->returned, 0);
    tap();
    EXPECT_NEAR(music().time(), at, 0.05);
    key(Key::S);  // nothing left to go back to
    key(Key::D);
    EXPECT_FALSE(tester->paused());
    EXPECT_EQ(tester->count, 0);
}

TEST_F(CheckpointTester, AutomakeMakesCheckpointsOnlyWhileTheRunIsUnderWay) {
    tester->AutoMake = true;
    tester->Timedistance = 0.5f;
    // The call at about 1.0 s falls in this stretch and makes nothing. The run below ends at about
    // 2.25 s, before the call due at 2.5 s, which leaves exactly two.
    run(1.2);  // not started: the timer finds nothing to do
    EXPECT_EQ(tester->count, 0);
    tap();
    run(1.05);  // calls at about 1.5 and 2.0 s of the tester's life
    EXPECT_EQ(tester->count, 2);
}

TEST_F(CheckpointTester, QuitStoresTheCountAndInstantiateAllRecreatesTheStoredMarkers) {
    tap();
    run(0.2);
    key(Key::A);
    run(0.2);
    key(Key::A);
    world->quit();
    EXPECT_EQ(world->prefs().getInt("GameTesterCount"), 2);
    // Raising the stored count makes InstantiateAll go on to a number without a position, which
    // then reads as zero and puts its marker at the origin.
    world->prefs().setInt("GameTesterCount", 3);  // number 3 was never stored
    const Vec3 p1 = tester->point(1)->Position, p2 = tester->point(2)->Position;
    tester->InstantiateAll();
    EXPECT_TRUE(near(tester->point(1)->Tester.position(), p1));
    EXPECT_TRUE(near(tester->point(2)->Tester.position(), p2));
    EXPECT_TRUE(near(tester->point(3)->Tester.position(), {0, 0, 0}));
    EXPECT_TRUE(near(tester->point(3)->Tester.localScale(), {0.5f, 0.5f, 0.5f}));  // no Tiling here
}

TEST(CheckpointTesterScene, MarkersTheEditorRecreatedAreRemovedWhenPlayStarts) {
    namespace fs = std::filesystem;
    const fs::path d = uniqueTempDir("testers");
    // Works on copies, because the command below writes the recreated markers into the scene file
    // and the fixtures must stay as they are.
    for (const char* f : {"editor.json", "prefs.json"})
        fs::copy_file(fixturePath(fs::path("testers") / f), d / f, fs::copy_options::overwrite_existing);
    std::ostringstream out, err;
    ASSERT_EQ(runSceneCommand({d / "editor.json", "Checkpoints", "GameTester", "InstantiateAllPoints", d / "prefs.json"},
                              out, err), 0)
        << err.str();

    // Both cases load the same saved scene into a new world. The markers are there before the
    // first step; that step removes them when SavePositions is on and keeps them when it is off.
    for (bool save : {true, false}) {
        SCOPED_TRACE(save);
        auto w = makeWorld();
        auto loaded = loadSceneFile(*w, d / "editor.json");
        ASSERT_TRUE(loaded.ok()) << problemsText(loaded.problems);
        w->setScene(std::move(loaded.scene));
        Ref<GameTester> t = w->findFirst<GameTester>();
        // Has to be set before the first step, since that is when the markers are removed or kept.
        t->SavePositions = save;
        ASSERT_TRUE(t->point(3)->Tester);
        w->step(1.f / 60);
        for (int n : {1, 2, 3}) EXPECT_EQ(static_cast<bool>(t->point(n)->Tester), !save) << n;
        // Removing markers empties entries but does not shrink the table, so numbers up to 999
        // stay valid indexes.
        EXPECT_EQ(t->Points.size(), 1000u);
    }
}

// --- practice mode

class Practice : public CheckpointTester {
protected:
    void SetUp() override {
        // The base comes first: it creates the marker and the tester used below.
        CheckpointTester::SetUp();
        practice = &lineObject().add<game::PracticeMode>();
        practice->testcube = marker;
        tester->TestCube = {};  // the tester plays no part here
        // Both tools listen to S and D with different meanings: S returns in the tester but makes
        // a marker here. With the tester on, one press would drive both.
        tester->setEnabled(false);
    }
    game::PracticeMode* practice = nullptr;
};

TEST_F(Practice, ThreeMakesAndOneDestroyLeaveTwoAndTheTeleportGoesToTheSecondWithTheThirdsMusic) {
    run(0.1);
    EXPECT_EQ(marker.tag(), "line");
    key(Key::S);  // before the start: nothing
    EXPECT_TRUE(practice->markers().empty());
    tap();
    Vec3 made[3];
    for (Vec3& at : made) {
        // The spacing sets the three markers and their music times about 0.3 s apart, far more
        // than the 0.05 s tolerance, so the checks can tell the second's time from the third's.
        run(0.3);
        key(Key::S);
        at = practice->markers().back().position();
    }
    // The music time is kept apart from the markers: deleting the third leaves it alone, so W
    // takes its place from the last marker left and its time from the last one made.
    const float thirdMusic = practice->music();
    key(Key::D);
    world->step(kDt);
    ASSERT_EQ(practice->markers().size(), 2u);
    EXPECT_TRUE(near(practice->markers().back().localScale(), {1, 1, 1}));
    run(0.3);
    key(Key::W);
    EXPECT_TRUE(near(lineObject().position(), made[1], 0.2f));  // moved there, and ran one frame on
    EXPECT_TRUE(line().NowForward == line().Block_Foward2);
    EXPECT_NEAR(music().time(), thirdMusic, 0.05);
    EXPECT_TRUE(music().isPlaying());
    // Unlike the tester's return, the teleport does not wait for a tap: speed and music carry on
    // at once.
    EXPECT_FLOAT_EQ(line().Speed, 2);
    EXPECT_EQ(line().Way.size(), 1u);
}

}  // namespace
}  // namespace tap::test
