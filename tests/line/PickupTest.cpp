// Diamonds, the gate, crowns and revival, and whole runs of the fixture level.
#include <gtest/gtest.h>

#include "engine/audio/AudioPlayer.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/UIGroup.h"
#include "game/line/Crown.h"
#include "game/line/Ending.h"
#include "game/line/FollowCamera.h"
#include "studio/HeadlessRun.h"
#include "support/LineFixture.h"
#include "support/TestWorld.h"

using namespace tap;
using namespace tap::game;

namespace {

// Tests in this group place boxes in the line's path, start a run with a tap, step frames until
// something happens, and then read the counters the line keeps and the objects left in the scene.
// Objects go in before startRun(), so that they have been through some frames when the line moves.
// runUntil() gives up silently, so a test has to check its condition again afterwards. A second
// fixture plays whole tap lists through the level file, and the last test needs no world, feeding
// text straight to the tap list parser.
class Pickups : public test::LineFixture {
protected:
    // Three frames pass before the tap, so objects the test has just added have already been
    // stepped when the run begins.
    void startRun() {
        frames(3);
        tap();
    }
    // Passing true makes objects() list templates too, which the plain call in countNamed() leaves
    // out. Without a match the result is an empty SceneObject and no failure is reported, so a
    // misspelt name shows up only later, as an effect that never appears.
    SceneObject templ(std::string_view name) {
        for (SceneObject o : world->scene().objects(true))
            if (o.isTemplate() && o.name() == name) return o;
        return {};
    }
    // The last argument, true, is what the zones in these tests pass to addBox(); walls and plain
    // bodies leave it out. The two effects come from different templates, so countNamed() can tell
    // the remains from the pick-up effect.
    SceneObject addDiamond(Vec3 at) {
        SceneObject d = addBox("Diamond", at, {0.5f, 0.5f, 0.5f}, "Untagged", true);
        Diamond& dia = d.add<Diamond>();
        dia.remains = templ("Death Effect");
        dia.PickDiamondEffect = templ("Landing Effect");
        return d;
    }
    /// A crown zone on the track with its own icon.
    Crown& addCrown(Vec3 at, std::string name) {
        // Each icon gets a Material of its own. With a shared one, fading one crown's icon could
        // change the alpha that iconAlpha() reads for another, and the revival test compares two
        // icons at the same moment.
        SceneObject icon = world->create(name + " Icon");
        icon.add<MeshRenderer>().sharedMaterial = std::make_shared<Material>();
        icon.add<CrownIcon>();
        SceneObject c = addBox(name, at, {1, 2, 1}, "Untagged", true);
        c.add<MeshRenderer>();
        Crown& crown = c.add<Crown>();
        crown.crown_icon = icon.get<CrownIcon>();
        crown.CrownEffect = templ("Landing Effect");
        return crown;
    }
    // Goes through the crown's icon reference to the icon object's renderer, so it works only for
    // crowns whose icon has a MeshRenderer and a material, as addCrown() sets up.
    float iconAlpha(Crown& c) { return c.crown_icon.object().get<MeshRenderer>()->material().alpha(); }
    // The condition is checked before each step, so the loop ends on the frame that made it true
    // and steps nothing if it already holds. When maxFrames runs out it returns just the same;
    // callers assert the condition afterwards if the rest of the test depends on it.
    void runUntil(const std::function<bool()>& done, int maxFrames = 600) {
        for (int i = 0; i < maxFrames && !done(); ++i) frames(1);
    }
    // Counts spawned copies only: the template of the same name stays out because objects() is
    // called without true. That is why a test can expect 0 "Death Effect" although its template is
    // in the scene.
    int countNamed(std::string_view name) {
        int n = 0;
        for (SceneObject o : world->scene().objects())
            if (o.name() == name) ++n;
        return n;
    }
};

}  // namespace

TEST_F(Pickups, OnlyALineCollectsADiamondAndItLeavesItsRemains) {
    SceneObject d = addDiamond({0, 0.5f, 4});
    // A body without MainLine inside the zone collects nothing.
    SceneObject body = addBox("Body", {0, 0.5f, 4}, {0.3f, 0.3f, 0.3f});
    // Kinematic, so gravity and pushes cannot carry the body out of the zone during the five
    // frames that have to prove nothing is collected.
    body.add<RigidBody>().isKinematic = true;
    frames(5);
    EXPECT_TRUE(d.alive());
    EXPECT_EQ(line().PickDiamondCount, 0);
    // The body stands exactly where the line is about to pass, so it has to go before the run
    // starts.
    body.destroyNow();
    float y0 = d.eulerAngles().y;
    frames(10);
    // deltaAngle() compares the two headings as angles, so a turn past 360 degrees within the ten
    // frames still reads as 10.
    EXPECT_NEAR(deltaAngle(y0, d.eulerAngles().y), 10, 1e-3) << "one degree a frame, whatever the frame time";
    startRun();
    runUntil([&] { return !d.alive(); }, 120);
    EXPECT_FALSE(d.alive());
    EXPECT_EQ(line().PickDiamondCount, 1);
    EXPECT_EQ(countNamed("Death Effect"), 1) << "the remains";
    EXPECT_EQ(countNamed("Landing Effect"), 1) << "the pick-up effect";
    // Just past the 8 s the remains last, counted from the frame in which the diamond went.
    run(8.1);
    EXPECT_EQ(countNamed("Death Effect"), 0) << "remains go after 8 s";
}

TEST_F(Pickups, GateHalvesOpenToRateTimesPointOne) {
    SceneObject gate = world->create("Gate");
    // The halves are never handed to Ending, so the test relies on the component finding them
    // among the gate's children.
    SceneObject left = world->create("Ending_Left", gate);
    SceneObject right = world->create("Ending_Right", gate);
    Ending& ending = gate.add<Ending>();
    ending.Rate = 2;
    ending.OpenNeedTime = 0.5f;
    frames(1);
    ending.doopen();
    // Runs for exactly OpenNeedTime. With Rate 2 each half has then moved 2 * 0.1 = 0.2 along its
    // local z, the left one to -0.2 and the right one to 0.2, while x stays put.
    run(0.5);
    EXPECT_NEAR(left.localPosition().z, -0.2f, 1e-4);
    EXPECT_NEAR(right.localPosition().z, 0.2f, 1e-4);
    EXPECT_EQ(left.localPosition().x, 0.f);
}

TEST_F(Pickups, EndZoneTakesTheControlsAndWinsAfterTheWaitWithTheJingleOfTheCrowns) {
    SceneObject gate = world->create("Gate");
    world->create("Ending_Left", gate);
    world->create("Ending_Right", gate);
    Ending& ending = gate.add<Ending>();
    SceneObject zone = addBox("End", {0, 0.5f, 6}, {1, 1, 1}, "Untagged", true);
    Ending_Trigger& trigger = zone.add<Ending_Trigger>();
    trigger.Ending = ending;
    // Three different templates serve as the jingles, so the name of the copy found after the win
    // tells which of them was chosen.
    trigger.crowns1 = templ("Death Effect");
    trigger.crowns2 = templ("Landing Effect");
    trigger.crowns3 = templ("Segment");
    startRun();
    // The count is set by hand instead of placing crowns on the track. With 2, crowns2 has to be
    // chosen, which here means a copy of "Landing Effect".
    line().PickCrown = 2;
    runUntil([&] { return !line().canuse; }, 120);
    ASSERT_FALSE(line().canuse);
    // Taken right after the loop stops, so it is the time of the frame in which the controls were
    // lost. The 0.05 s tolerance below leaves room for the wait ending on a whole frame.
    double entered = world->time();
    // The percentage is 100 as soon as the zone is entered, a second before Win is set.
    EXPECT_EQ(line().NowPercentage, 100);
    EXPECT_FALSE(line().Camera.get<FollowCamera>()->enabled()) << "the camera stops";
    tap();
    EXPECT_TRUE(line().NowForward == (Vec3{0, 0, 0})) << "a tap after the end zone does not turn";
    runUntil([&] { return line().Win; }, 120);
    EXPECT_NEAR(world->time() - entered, 1.0, 0.05) << "WinWaitTime after the end zone";
    EXPECT_TRUE(find("Canvas/Over").activeSelf());
    EXPECT_EQ(countNamed("Landing Effect"), 1) << "two crowns: the second jingle";
    EXPECT_EQ(countNamed("Death Effect"), 0);
    // Running on after the win must not let the percentage be worked out afresh from where the
    // line is.
    run(2.0);
    EXPECT_EQ(line().NowPercentage, 100);
}

// Follows one run through two crowns, a death, a revival, a second death and a second revival. The
// second crown is the one revived at; the first must stay unspent throughout.
TEST_F(Pickups, CrownsRecordAndReviveAtTheLastOneWhichCostsOnlyOnce) {
    Crown& a = addCrown({0, 0.5f, 2}, "Crown A");
    Crown& b = addCrown({0, 0.5f, 4}, "Crown B");
    addBox("Wall", {0, 0.5f, 18}, {1, 1, 1}, "Wall");
    line().Speed = 1;  // 5 units a second: the icons have faded in before the death
    frames(2);
    EXPECT_EQ(iconAlpha(a), 0.f) << "icons start invisible";
    startRun();
    runUntil([&] { return b.picked(); }, 120);
    ASSERT_TRUE(a.picked() && b.picked());
    EXPECT_EQ(line().Crown1, a.object());
    EXPECT_EQ(line().Crown2, b.object());
    EXPECT_EQ(line().PickCrown, 2);
    EXPECT_EQ(line().PC, 2);
    EXPECT_FALSE(b.object().get<BoxCollider>()->enabled()) << "a picked crown can no longer be entered";
    // Copied at the pick-up, so the checks after the revival compare with what the crown held then
    // and not with anything it might hold later.
    Vec3 recorded = b.resurrectionPosition();
    float recordedMusic = b.resurrectionAudioTime();
    int recordedPct = b.resurrectionPercentage();
    EXPECT_NEAR(recorded.z, 3.0f, 0.3f) << "where the line entered the zone";
    // At 5 units a second, 3 units of track take about 0.6 s, so a music time above 0.4 s shows
    // that the clock was really recorded and not left at zero.
    EXPECT_GT(recordedMusic, 0.4f);
    // Diamonds and speed are changed after the pick-up on purpose: the revival has to bring the
    // first to 0 and the second back to the 1 recorded at the crown.
    line().PickDiamondCount = 3;
    line().Speed = 1.2f;  // as a speed zone past the crown sets it
    // The wall is some 14 to 15 units past the recorded position. At 1.2 * 5 = 6 units a second
    // that takes over 2.3 s, longer than the icon's 2 s fade, so the alpha of 1 below is a
    // finished fade.
    runUntil([&] { return line().Over; }, 300);
    ASSERT_TRUE(line().Over);
    EXPECT_NEAR(iconAlpha(b), 1, 1e-3) << "faded in over 2 s";
    EXPECT_TRUE(find("Canvas/Continue Panel").activeSelf());

    find("Canvas/Continue Panel/Continue").get<Continue>()->Click();
    EXPECT_FALSE(find("Canvas/Continue Panel").activeSelf());
    EXPECT_TRUE(lineObject().position() == recorded);
    EXPECT_TRUE(line().NowForward == b.resurrectionHeading());
    EXPECT_EQ(line().NowPercentage, recordedPct);
    EXPECT_EQ(line().Speed, 1.f) << "the speed the line had at the crown";
    // Both counters drop from 2 to 1, the price of the revival, and only crown B is marked as
    // used.
    EXPECT_EQ(line().PickCrown, 1);
    EXPECT_EQ(line().PC, 1);
    EXPECT_EQ(line().PickDiamondCount, 0) << "diamonds before a revival no longer count";
    EXPECT_TRUE(b.used && b.kill_crown);
    EXPECT_FALSE(a.used);
    EXPECT_EQ(line().GetPickCrownCount(), 1);
    EXPECT_TRUE(line().Way.empty());
    EXPECT_FALSE(lineObject().get<RigidBody>()->isKinematic);
    EXPECT_TRUE(!line().start && !line().Over && line().Is_Stop) << "waiting for a tap";
    // Kept for the rest of the test: the same player must be silent and set back to the recorded
    // time now, and start again with the next tap.
    auto music = line().start_audio;
    EXPECT_FALSE(music->isPlaying());
    EXPECT_NEAR(music->time(), recordedMusic, 1e-3);
    size_t segments = 0;
    // One frame passes before the count, which gives segments removed by the click time to leave
    // the scene.
    frames(1);
    for (SceneObject o : world->scene().objects())
        if (o.name() == "Segment") ++segments;
    EXPECT_EQ(segments, 0u) << "the whole trail is gone";
    run(1.0);
    EXPECT_NEAR(iconAlpha(b), 0, 1e-3) << "the spent crown's icon faded out";
    EXPECT_NEAR(iconAlpha(a), 1, 1e-3);
    EXPECT_TRUE(lineObject().position() == recorded) << "the line waits";

    // Run on, die at the wall again and continue: the same crown, no further cost.
    tap();
    EXPECT_TRUE(music->isPlaying());
    runUntil([&] { return line().Over; }, 300);
    ASSERT_TRUE(line().Over);
    find("Canvas/Continue Panel/Continue").get<Continue>()->Click();
    EXPECT_TRUE(lineObject().position() == recorded);
    // Still 1, not 0: crown B was paid for at the first revival, and dying again before another
    // crown is picked charges nothing more.
    EXPECT_EQ(line().PickCrown, 1);
    EXPECT_EQ(line().PC, 1);
}

// The wall stands only 5 units behind the crown, so the death and the click come while the icon is
// still fading in, and two fades compete for the same alpha.
TEST_F(Pickups, ARevivalSoonAfterThePickUpStillFadesTheSpentIconOut) {
    Crown& c = addCrown({0, 0.5f, 3}, "Crown C");
    addBox("Wall", {0, 0.5f, 8}, {1, 1, 1}, "Wall");
    startRun();
    runUntil([&] { return line().Over; }, 120);
    ASSERT_TRUE(c.picked());
    EXPECT_LT(iconAlpha(c), 1.f) << "died while the icon was still fading in";
    find("Canvas/Continue Panel/Continue").get<Continue>()->Click();
    // Longer than the 2 s fade-in, so a fade-in still running would have had time to finish and
    // bring the alpha back up. Reading 0 after that shows the fade-out has the last word.
    run(2.5);
    EXPECT_NEAR(iconAlpha(c), 0, 1e-4);
}

TEST_F(Pickups, AFourthCrownOverwritesTheThird) {
    Crown& d = addCrown({0, 0.5f, 4}, "Crown D");
    // All three slots are filled with placeholder objects and both counters set to 3, so the next
    // pick-up has no free slot. It takes over Crown3, while PickCrown still goes up to 4.
    line().Crown1 = world->create("One");
    line().Crown2 = world->create("Two");
    line().Crown3 = world->create("Three");
    line().PickCrown = line().PC = 3;
    startRun();
    runUntil([&] { return d.picked(); }, 120);
    EXPECT_EQ(line().Crown3, d.object());
    EXPECT_EQ(line().PickCrown, 4);
}

namespace {

// Plays the level file with its own tap list. The fixture keeps the list as read, so a test can
// alter a copy and still have the full one for a later run.
class LevelRun : public test::LineFixture {
protected:
    // Replaces the base fixture's set-up without calling it, so the world holds the level file
    // alone. A tap list that cannot be read ends the set-up here, before the empty result is
    // dereferenced.
    void SetUp() override {
        world = test::makeWorld();
        load("level/level.json");
        std::string error;
        auto t = TapList::read(test::fixturePath("level/taps.txt"), &error);
        ASSERT_TRUE(t) << error;
        taps = *t;
    }
    TapList taps;
    HeadlessRunOptions options;
};

}  // namespace

TEST_F(LevelRun, APerfectTapListWinsAndStoresTheResults) {
    RunSummary s = playHeadless(*world, taps, options);
    EXPECT_TRUE(s.won()) << s.text();
    EXPECT_EQ(s.percentage, 100);
    EXPECT_EQ(s.diamonds, 10);
    EXPECT_EQ(s.crowns, 3);
    EXPECT_EQ(s.hookFailures, 0u);
    // The results must also reach the prefs, under the level's own three keys, since those outlive
    // the scene.
    EXPECT_EQ(world->prefs().getInt("fixture_level_per"), 100);
    EXPECT_EQ(world->prefs().getInt("fixture_level_dia"), 10);
    EXPECT_EQ(world->prefs().getInt("fixture_level_cro"), 3);
    frames(2);
    EXPECT_TRUE(find("Canvas/Over/Perfect").activeSelf());
}

TEST_F(LevelRun, DyingAfterTheSecondCrownAndContinuingResumesThere) {
    // The tap at 12.9 s (after the second crown at 11 s) is missing: the line runs off.
    TapList missing = taps;
    // Compared with a small tolerance, because the times are doubles parsed from text and an exact
    // match would be fragile.
    std::erase_if(missing.times, [](double t) { return std::abs(t - 12.9) < 1e-9; });
    RunSummary dead = playHeadless(*world, missing, options);
    ASSERT_EQ(dead.end, RunSummary::End::Dead) << dead.text();
    // The line runs straight on from the missed turn, so the death has to come after 12.9 s, and
    // soon after it.
    EXPECT_GT(dead.musicTime, 12.9);
    EXPECT_LT(dead.musicTime, 14.5);
    Crown& second = *line().Crown2.get<Crown>();
    EXPECT_FALSE(line().Crown3);

    world->findFirst<Continue>()->Click();
    EXPECT_TRUE(lineObject().position() == second.resurrectionPosition());
    EXPECT_NEAR(line().start_audio->time(), second.resurrectionAudioTime(), 1e-3);
    EXPECT_NEAR(second.resurrectionAudioTime(), 11.0, 0.2);

    // The full tap list from there on wins, with the second crown spent.
    RunSummary won = playHeadless(*world, taps, options);
    EXPECT_TRUE(won.won()) << won.text();
    EXPECT_EQ(won.percentage, 100);
    // Crowns one and two were picked before the death and the third after it; one is spent, which
    // leaves 3 - 1 = 2.
    EXPECT_EQ(won.crowns, 2) << "three picked, one spent";
    EXPECT_EQ(won.diamonds, 3) << "only the diamonds after the revival count";
}

TEST(TapList, ReadsTimesCommentsAndRefusesBadLinesByNumber) {
    std::string error;
    // The same list with LF, CR LF and CR line ends, and after a byte-order mark.
    for (const char* text : {"# start\n0\n\n 1.5  # first turn\n2.25\n", "# start\r\n0\r\n\r\n 1.5  # first turn\r\n2.25\r\n",
                             "# start\r0\r\r 1.5  # first turn\r2.25", "\xEF\xBB\xBF# start\n0\n\n 1.5  # first turn\n2.25\n"}) {
        auto ok = TapList::parse(text, "t.txt", &error);
        ASSERT_TRUE(ok) << error;
        // The four texts differ only in their line ends and the leading mark, so they must give
        // the same three times. Blank lines, comments and the spaces around 1.5 leave no trace.
        EXPECT_EQ(ok->times, (std::vector<double>{0, 1.5, 2.25})) << text;
    }
    struct Case { const char* text; const char* message; };
    const Case bad[] = {{"0\n1.5\nabc\n", "t.txt:3: 'abc' is not a time in seconds"},
                        {"0\n2\n1\n", "t.txt:3: 1 comes before the tap above it"},
                        {"-1\n", "t.txt:1: '-1' is not a time in seconds"},
                        {"0\n1.5s\n", "t.txt:2: '1.5s' is not a time in seconds"},
                        {"0\r\n2\r1\n", "t.txt:3: 1 comes before the tap above it"},
                        // Control bytes and escapes never reach the terminal as they are.
                        {"0\n1\x1b[2J\x07\n", "t.txt:2: '1\\x1b[2J\\x07' is not a time in seconds"},
                        {"\xEF\xBB\xBF\xEF\xBB\xBF" "0\n", "t.txt:1: '\\xef\\xbb\\xbf0' is not a time in seconds"}};
    for (const Case& c : bad) {
        EXPECT_FALSE(TapList::parse(c.text, "t.txt", &error)) << c.text;
        // The whole message is compared, so a change of wording, line number or escaping in the
        // parser has to be made here as well.
        EXPECT_EQ(error, c.message);
    }
}
