// Timing a level: the tap recorder and its commands, recorded auto-play, building mode,
// hand-written tap lists and guide lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "engine/log/Log.h"
#include "engine/ui/UIGraphics.h"
#include "game/core/ProgramState.h"
#include "game/tools/TapRecording.h"
#include "game/tools/ToolFiles.h"
#include "support/LineFixture.h"
#include "support/TestWorld.h"
#include "tools/TimingFixture.h"

namespace tap::test {
namespace {

namespace fs = std::filesystem;
using game::ProgramState;

// Reads in binary mode, so the comparisons see the file's exact bytes. A file that can't be opened
// gives an empty string rather than an error.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Each test loads a scene with a ClickRecorder, drives taps at chosen music times and then
// compares three outputs of the same taps: the prefs, the recorder's transcript and the log. The
// prefs belong to the world, so they are read and written after load().
class TapRecording : public TimingFixture {
protected:
    /// The track with a recorder after the line (so the start tap is tap 1) and its text.
    Json withRecorder(const std::string& saveFile) {
        Json s = trackJson();
        wideFloor(s);
        s["objects"].push_back({{"id", "recText"}, {"name", "Recorded"}, {"parent", "canvas"},
                                {"components", {{{"type", "UIRect"}}, {{"type", "UIText"}}}}});
        s["objects"].push_back({{"id", "rec"}, {"name", "Tap Recorder"},
                                {"components", {{{"type", "ClickRecorder"}, {"SaveFile", saveFile}, {"Debuging", true},
                                                 {"SaveClicking", true}, {"ShowText", "recText"}}}}});
        return s;
    }
    // Looked up again on each call, so after reload() it gives the recorder of the new scene.
    // Don't keep the reference over a reload.
    game::ClickRecorder& recorder() { return *find("Tap Recorder").get<game::ClickRecorder>(); }
    // The key is built from ProgramState::NowLevelId as it is at the call, so changing the level
    // changes which record is read. A missing key reads as 0, just like a tap at 0 s; use
    // hasRecord to tell them apart.
    float record(int n) { return world->prefs().getFloat(game::clickRecordKey(n)); }
    bool hasRecord(int n) { return world->prefs().hasKey(game::clickRecordKey(n)); }
};

TEST_F(TapRecording, TapsAreNumberedFromOnePerRunAndPerLevelAtTheirOwnMusicTimes) {
    const fs::path project = tempProject("recorder");
    const fs::path prefsFile = project / "prefs.json";
    load(withRecorder("Files/taps.txt"), {.prefsFile = prefsFile}, project);
    // Set before start(), because the start tap is already recorded there and its key holds the
    // level number.
    ProgramState::NowLevelId = 3;
    LogCapture logs;
    start();
    // Mid-frame times: the records are the taps' own times, not the frames'.
    tapAt(0.5071);
    world->input().tapKey(Key::Space);  // turns the line, but the space key is not recorded
    frames(2);
    tapAt(1.2345);
    // Three taps count: the start tap, 0.5071 and 1.2345. Had the space key taken a number, the
    // last tap would be tap 4.
    EXPECT_EQ(recorder().click, 3);
    EXPECT_EQ(recorder().blast, 3);
    EXPECT_TRUE(world->prefs().hasKey("ClickRecord.3:1")) << "the start tap is tap 1 for level 3";
    EXPECT_NEAR(record(1), 0, 1e-6);
    EXPECT_FLOAT_EQ(record(2), 0.5071f);
    EXPECT_FLOAT_EQ(record(3), 1.2345f);
    EXPECT_FALSE(hasRecord(4));
    EXPECT_EQ(recorder().transcript(), "1 : 0s\n2 : 0.5071s\n3 : 1.2345s\n");
    EXPECT_TRUE(logs.contains("3 : 1.2345s"));
    // The text shows the latest tap's time alone, without its number or the unit that the
    // transcript has.
    EXPECT_EQ(find("Canvas/Recorded").get<UIText>()->text, "1.2345");

    // The file and the prefs are written when the program quits.
    EXPECT_FALSE(fs::exists(project / "Files/taps.txt"));
    world->quit();
    EXPECT_EQ(readFile(project / "Files/taps.txt"), recorder().transcript());
    EXPECT_NE(readFile(prefsFile).find("ClickRecord.3:3"), std::string::npos) << "prefs flushed on quit";

    // A new run numbers from 1 again and overwrites; later keys keep their old values.
    reload();
    start();
    tapAt(0.75);
    EXPECT_EQ(recorder().click, 2);
    EXPECT_FLOAT_EQ(record(2), 0.75f);
    // This run has made two taps, so key 3 still holds the time from the run before. A shorter run
    // therefore leaves the tail of a longer one behind it.
    EXPECT_FLOAT_EQ(record(3), 1.2345f);
    // Another level keeps its own records.
    ProgramState::NowLevelId = 4;
    // The level changes in the middle of the run, but the recorder's count goes on: after taps 1
    // and 2 this one is tap 3, stored under level 4.
    tapAt(1.0);
    EXPECT_TRUE(world->prefs().hasKey("ClickRecord.4:3"));
    EXPECT_FLOAT_EQ(record(1), 0) << "level 4 has no tap 1";
}

TEST_F(TapRecording, WithoutASaveFileOnlyPrefsAreKeptAndAPathOutOfTheProjectIsRefused) {
    const fs::path project = tempProject("recorder");
    // Directory iteration has no set order, so the paths are sorted to make two listings
    // comparable.
    auto listing = [&] {
        std::vector<fs::path> v;
        for (const auto& e : fs::recursive_directory_iterator(project)) v.push_back(e.path());
        std::sort(v.begin(), v.end());
        return v;
    };
    const auto before = listing();
    // An empty `logged` means that no refusal line is looked for: an empty SaveFile is a normal
    // way to keep prefs alone, while the other two paths must be refused with a message.
    struct Case {
        std::string saveFile;
        std::string logged;  // a line the quit writes
    } cases[] = {{"", ""}, {"../outside.txt", "SaveFile '../outside.txt' is absolute or leaves the project folder"},
                 {"/tmp/abs.txt", "SaveFile '/tmp/abs.txt' is absolute"}};
    for (const Case& c : cases) {
        SCOPED_TRACE("SaveFile '" + c.saveFile + "'");
        load(withRecorder(c.saveFile), {}, project);
        start();
        tapAt(0.5);
        EXPECT_TRUE(hasRecord(2));
        // The transcript is gathered whenever SaveFile has some text, even a path that is refused
        // later. The path is judged when the file is to be written, at quit.
        EXPECT_EQ(recorder().transcript().empty(), c.saveFile.empty());
        // Captured from here on, so a matching line must come from quit() and not from loading or
        // tapping.
        LogCapture logs;
        world->quit();
        if (!c.logged.empty()) {
            EXPECT_TRUE(logs.contains(c.logged)) << "no refusal in the log";
        }
    }
    // The listing covers the project folder alone, so the place that '../outside.txt' points to is
    // checked by itself.
    EXPECT_FALSE(fs::exists(project.parent_path() / "outside.txt"));
    EXPECT_EQ(listing(), before) << "nothing was written";
}

TEST_F(TapRecording, CommandsWalkTheRecordsFromOneToTheFirstGap) {
    const fs::path project = tempProject("recorder");
    load(withRecorder("transcript.txt"), {}, project);
    Prefs& p = world->prefs();
    // Key 6 is left out to make the gap: the commands must handle 1 to 5 and not reach 7, although
    // 7 is stored. The times are n * 0.5, so tap 3 is 1.5 and tap 7 would be 3.5.
    for (int n : {1, 2, 3, 4, 5, 7}) p.setFloat(game::clickRecordKey(n), n * 0.5f);
    LogCapture logs;
    recorder().Debugs();
    for (int n = 1; n <= 5; ++n) EXPECT_TRUE(logs.contains(std::to_string(n) + ":" + game::timeText(n * 0.5f)));
    EXPECT_FALSE(logs.contains("7:3.5"));

    recorder().To();
    // To writes "number:time" with no spaces and no unit, unlike the "1 : 0s" lines that the
    // recorder gathers while tapping.
    const std::string once = "1:0.5\n2:1\n3:1.5\n4:2\n5:2.5\n";
    EXPECT_EQ(readFile(project / "transcript.txt"), once);
    recorder().To();
    // To appends, so a second call repeats the whole list instead of replacing it.
    EXPECT_EQ(readFile(project / "transcript.txt"), once + once) << "the transcript keeps what was appended";

    recorder().Reset();
    for (int n = 1; n <= 5; ++n) EXPECT_FALSE(p.hasKey(game::clickRecordKey(n)));
    EXPECT_TRUE(p.hasKey(game::clickRecordKey(7))) << "Reset stops at the first gap";

    // To with no file to write: the error goes to the log, the disk is untouched.
    recorder().SaveFile = "";
    recorder().To();
    EXPECT_TRUE(logs.contains("SaveFile '' is empty: refused"));
}

// Scenes in which an AutoClicker sits on the line. The same component either plays stored records
// back or, in building mode, drops objects at the player's taps; the tests read the result from
// turns(), from objects found by name and from nextRecord().
class AutoPlay : public TimingFixture {
protected:
    /// The line with an AutoClicker before its MainLine (building mode sees the segment
    /// the tap ends) and the two templates building mode drops.
    Json withAutoClicker(Json s, Json fields) {
        auto& comps = lineEntry(s)["components"];
        Json a = {{"type", "AutoClicker"}, {"AutoBlock", "block"}, {"AutoLine", "guide"}};
        // The test's fields go in last, so they win over the defaults above.
        a.update(fields);
        for (size_t i = 0; i < comps.size(); ++i)
            if (comps[i]["type"] == "MainLine") {
                comps.insert(comps.begin() + static_cast<std::ptrdiff_t>(i), a);
                // The insert moves MainLine one place on, so without the break the loop would meet
                // it again and insert without end.
                break;
            }
        // The 0.3 depth and the 45 degree turn are the numbers that the building mode test expects
        // to find again in the blocks and in the guide line's length.
        s["templates"].push_back({{"id", "block"}, {"name", "Block"}, {"scale", {0.3, 0.3, 0.3}},
                                  {"rotation", {0, 45, 0}}, {"components", Json::array()}});
        s["templates"].push_back({{"id", "guide"}, {"name", "Guide Line"},
                                  {"components", {{{"type", "TaperLineDestroy"}}}}});
        return s;
    }
    // Numbers the times from 1, as the recorder does, and leaves record 0 unstored. Call it after
    // load(), since the records go into that world's prefs, and before start().
    void setRecords(std::initializer_list<float> times) {
        int n = 1;
        for (float t : times) world->prefs().setFloat(game::clickRecordKey(n++), t);
    }
    // Keeps the scene's order, which the building mode test takes as the order in which the
    // objects were dropped.
    std::vector<SceneObject> named(const std::string& name) {
        std::vector<SceneObject> out;
        for (SceneObject o : world->scene().objects())
            if (o.name() == name) out.push_back(o);
        return out;
    }
};

TEST_F(AutoPlay, TurnsInTheFirstTenthOfASecondThenAtEachStoredTimeNeverBefore) {
    Json s = trackJson();
    wideFloor(s);
    load(withAutoClicker(s, {{"UsingTimeAutoPlay", true}}));
    const float records[] = {0.5f, 1.25f, 1.7f};
    setRecords({0.5f, 1.25f, 1.7f});
    start();
    runTo(2.5);
    const auto t = turns();
    ASSERT_EQ(t.size(), 4u) << "record 0 (never stored, 0.0) and the three records";
    EXPECT_LE(t[0], 0.1);
    for (int k = 0; k < 3; ++k) {
        EXPECT_GE(t[k + 1], records[k] - 1e-6) << "not before the recorded time";
        // Playback acts on frames, so a turn may come up to one kDt after its record. The 1e-6
        // allows for rounding.
        EXPECT_LT(t[k + 1], records[k] + kDt + 1e-6) << "in the frame that reaches it";
    }
}

TEST_F(AutoPlay, ARecordWhoseWindowPassesInTheAirStallsThePlayback) {
    // Record 0 turns the line toward +x; it runs off the upper floor at x = 5.5 (about
    // 0.55 s) and lands a unit lower at about 1 s.
    struct Case {
        // The window of 0.7 falls between leaving the floor and landing, so the one turn is that
        // of record 0 and the later 1.5 is not reached either. At 1.3 the line is on the ground
        // again, so records 0, 1 and 2 all turn it.
        float first, second;
        size_t turns;
    } cases[] = {{0.7f, 1.5f, 1}, {1.3f, 1.5f, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE("records " + std::to_string(c.first) + ", " + std::to_string(c.second));
        Json s = trackJson();
        floorWithDrop(s);
        load(withAutoClicker(s, {{"UsingTimeAutoPlay", true}}));
        setRecords({c.first, c.second});
        start();
        runTo(3.0);
        EXPECT_EQ(turns().size(), c.turns);
        // Records count from 0, so the number of turns made equals the index of the record that is
        // waited for: 1 when stalled at the first stored time, 3 when both have been played.
        EXPECT_EQ(lineObject().get<game::AutoClicker>()->nextRecord(), static_cast<int>(c.turns));
    }
}

TEST_F(AutoPlay, BuildingModeDropsABlockAndANumberedGuideLineAtEachGroundedTap) {
    Json s = trackJson();
    floorWithDrop(s);
    load(withAutoClicker(s, {{"Building", true}, {"UsingTimeAutoPlay", true}}));
    setRecords({0.2f, 0.4f});  // never played back in building mode
    start();
    tapAt(0.5);  // heads +x, off the edge at about 1 s
    runTo(1.2);
    // Stops the test if the line is not in the air, because the next tap would then prove nothing
    // about taps off the ground.
    ASSERT_FALSE(line().isGrounded());
    tapAt(1.25);  // in the air: nothing
    runTo(1.9);
    ASSERT_TRUE(line().isGrounded());
    // The segment and the line's position are taken before the tap, since the tap ends this
    // segment and LineBody may then name the next one.
    SceneObject segment = line().LineBody;
    const Vec3 linePos = lineObject().position();
    tapAt(2.0);
    // The turns are those of 0.5 and 2.0. Records 0.2 and 0.4 would have added more if they had
    // been played back.
    EXPECT_EQ(turns().size(), 2u) << "only the taps turn the line";

    const auto blocks = named("Block");
    const auto guides = named("Guide Line");
    // The start tap and the tap in the air leave no block and no guide line, and they use up no
    // ID: the guide lines are numbered 1 and 2.
    ASSERT_EQ(blocks.size(), 2u);
    ASSERT_EQ(guides.size(), 2u);
    EXPECT_EQ(guides[0].get<game::TaperLineDestroy>()->ID, 1);
    EXPECT_EQ(guides[1].get<game::TaperLineDestroy>()->ID, 2);
    EXPECT_NEAR(blocks[1].position().y, linePos.y - 0.45f, 2e-3) << "under the line";
    EXPECT_NEAR(blocks[1].eulerAngles().y, 45, 1e-3) << "with the template's own rotation";
    // The guide line along the segment the tap ended: 0.03 across, two block depths short.
    EXPECT_NEAR(guides[1].position().x, segment.position().x, kDt * 5 + 1e-3);
    EXPECT_NEAR(guides[1].eulerAngles().y, segment.eulerAngles().y, 1e-3);
    // The segment grew a little more in the tap's frame, after the AutoClicker read it.
    const Vec3 made = guides[1].localScale();  // it has not begun yet
    EXPECT_NEAR(made.x, 0.03f, 1e-6);
    EXPECT_NEAR(made.y, 0.03f, 1e-6);
    EXPECT_NEAR(made.z, segment.localScale().z - 2 * 0.3f, kDt * 10 + 1e-3);
    frames(1);
    EXPECT_TRUE(guides[1].localScale() == Vec3{}) << "a guide line starts hidden";
}

TEST_F(AutoPlay, GuideLinesShowWithinFifteenUnitsWhileTheirTapIsAheadAndHideAtItInAutoMode) {
    // The line runs along +z at 10 units a second; guide lines stand on its way.
    struct Guide {
        // Guide 1 has its tap at 2.5 s and shows on the way. Guide 2 is near from the start but
        // has no record. Guide 3 comes within 15 units only after its tap at 1 s has passed.
        int id;
        float z;
        float record;  // 0: none
    } guides[] = {{1, 20, 2.5f}, {2, 8, 0}, {3, 40, 1.0f}};
    for (bool autoHide : {true, false}) {
        SCOPED_TRACE(autoHide ? "auto mode" : "without auto mode");
        Json s = trackJson();
        wideFloor(s);
        for (const Guide& g : guides)
            s["objects"].push_back({{"name", "Guide " + std::to_string(g.id)}, {"position", {0, 0, g.z}},
                                    {"components", {{{"type", "TaperLineDestroy"}, {"ID", g.id}}}}});
        load(withAutoClicker(s, {{"AutoDestroy", autoHide}}));
        for (const Guide& g : guides)
            if (g.record > 0) world->prefs().setFloat(game::clickRecordKey(g.id), g.record);
        // A hidden guide line is one with a scale of zero; the object itself stays in the scene.
        auto shown = [&](int id) { return !(find("Guide " + std::to_string(id)).localScale() == Vec3{}); };
        start();
        runTo(0.4);
        EXPECT_FALSE(shown(1)) << "20 units away";
        // Between 0.4 s and 0.6 s the line runs about 2 units, which takes guide 1 across the 15
        // unit limit.
        runTo(0.6);
        EXPECT_TRUE(shown(1)) << "within 15 units, its tap 2 s ahead";
        runTo(2.3);
        EXPECT_TRUE(shown(1));
        runTo(2.55);
        EXPECT_EQ(shown(1), !autoHide) << "hidden at its tap in auto mode only";
        // By now the line is close enough to guide 3 for distance alone not to hide it, so its
        // passed tap is the reason.
        runTo(3.0);
        EXPECT_FALSE(shown(2)) << "no record: never shown";
        EXPECT_FALSE(shown(3)) << "its tap passed before the line came near";
    }
}

// Parsing stops at the first bad piece and keeps the times before it, so "1,,2" gives just 1. Line
// breaks and a closing comma are accepted, and the order is kept as written, not sorted. The
// sample times are exact in binary, so they can be compared with ==.
TEST(ReadCTime, ListsOfTimesTurnTheLineAsTheMusicPassesThemOncePerTime) {
    struct Case {
        std::string text;
        std::vector<float> times;
        std::string problem;
    } cases[] = {
        {"1.5,2,2.75", {1.5f, 2, 2.75f}, ""},
        {"1.5,\n2,\n2.75,\n", {1.5f, 2, 2.75f}, ""},
        {"3,1", {3, 1}, ""},
        {"1,,2", {1}, "an empty piece between two commas is not a time"},
        {"1, two ,3", {1}, "'two' is not a time"},
    };
    for (const Case& c : cases) {
        std::string problem;
        EXPECT_EQ(game::readCTime::parseTimes(c.text, &problem), c.times) << c.text;
        EXPECT_EQ(problem, c.problem) << c.text;
    }
}

class TimeList : public TimingFixture {
protected:
    // The text always goes to times.txt; `fileName` changes what the component asks for. A test
    // can thus name another path while a good list lies in the project.
    void loadWithList(const std::string& text, const std::string& fileName = "times.txt") {
        const fs::path project = tempProject("timelist");
        // The temporary stream closes at the end of this statement, so the list is complete on
        // disk before the scene loads.
        std::ofstream(project / "times.txt") << text;
        Json s = trackJson();
        wideFloor(s);
        s["objects"].push_back({{"name", "Time List"},
                                {"components", {{{"type", "readCTime"}, {"fileName", fileName},
                                                 {"player", "music"}, {"line", "mainline"}}}}});
        load(s, {}, project);
    }
};

TEST_F(TimeList, TurnsAtEachTimeOfTheListWhereTheLineIsThenInListOrder) {
    struct Case {
        std::string text;
        std::vector<double> expect;  // the music time of each turn
    } cases[] = {{"1.5,2,2.75", {1.5, 2, 2.75}}, {"1.5,2,2.75,", {1.5, 2, 2.75}},
                 // an earlier time after a later one turns right after it
                 {"3,1", {3, 3}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        loadWithList(c.text);
        start();
        runTo(3.5);
        const auto t = turns();
        ASSERT_EQ(t.size(), c.expect.size());
        // The turn carries the list's own time and not that of the frame, hence 1e-6 where the
        // AutoClicker tests allow a whole frame.
        for (size_t k = 0; k < t.size(); ++k) EXPECT_NEAR(t[k], c.expect[k], 1e-6) << "turn " << k;
    }
}

TEST_F(TimeList, AListOutsideTheProjectIsRefusedAndNothingTurns) {
    // Capturing starts before the scene loads, so the refusal is caught whether it is logged at
    // loading or at the start.
    LogCapture logs;
    loadWithList("0.5,1", "../../etc/passwd");
    start();
    // Runs past both times in the list, so a list that had been read would have turned the line
    // twice.
    runTo(1.5);
    EXPECT_TRUE(turns().empty());
    EXPECT_TRUE(logs.contains("fileName '../../etc/passwd' is absolute or leaves the project folder"));
}

}  // namespace
}  // namespace tap::test
