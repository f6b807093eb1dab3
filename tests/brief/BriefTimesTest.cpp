// Where the trigger times come from: the level maker's commands that store them in the
// prefs from a times file or from recorded taps, a level that stores its own at load,
// the times file as a scene asset, and the component's entry in the reflection table.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/app/SceneCommand.h"
#include "engine/audio/AudioPlayer.h"
#include "engine/io/SceneFile.h"
#include "engine/log/Log.h"
#include "engine/reflect/ComponentType.h"
#include "game/animation/BriefAnimation.h"
#include "game/core/ProgramState.h"
#include "game/line/MainLine.h"
#include "support/LineFixture.h"
#include "support/TestWorld.h"

namespace tap::game {
namespace {

namespace fs = std::filesystem;

// Binary mode returns the bytes as stored, with no newline translation. A path that cannot be
// opened gives an empty string, not an error.
std::string readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The temporary stream closes at the end of the statement, so the text is on disk before a loader
// opens the path. Binary mode keeps each '\n' one byte, which the size of huge.txt below counts
// on.
void writeText(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// The tests on this fixture call the component's commands directly and never step the world, so
// the prefs they check hold only what they set themselves and what those calls store.
class BriefTimesTest : public ::testing::Test {
protected:
    void SetUp() override {
        world = test::makeWorld();
        SceneObject o = world->create("Script");
        brief = o.add<BriefAnimation>();
        // Three entries, because the tests compare their number with the number of times given:
        // fewer, as many or more. What the lines say plays no part here, since no frame runs.
        for (int k = 0; k < 3; ++k) brief->animations.push_back({o, 0, "Wait 0", "", {}});
    }
    std::unique_ptr<World> world;
    // Declared after the world, so it is destroyed before the world it points into.
    Ref<BriefAnimation> brief;
};

TEST_F(BriefTimesTest, TimesFromFileStoresEachEntrysTimeUnderTheLevelsKeys) {
    // A level other than 0, so that a key built without the chosen level would fail the checks on
    // SaveClick3.
    ProgramState::NowLevelId = 3;
    // Built in memory: the times come from the `times` field, and the path appears only in the log
    // lines expected below. Changing `times` between calls is therefore enough to give the command
    // new input.
    auto file = std::make_shared<BriefTimes>();
    file->path = "brief-times.txt";
    file->times = {0.5f, 1.25f, 2};
    brief->TimesFile = file;
    LogCapture log;
    brief->TimesFromFile();
    Prefs& prefs = world->prefs();
    EXPECT_EQ(prefs.getFloat("SaveClick3:0"), 0.5f);
    EXPECT_EQ(prefs.getFloat("SaveClick3:1"), 1.25f);
    EXPECT_EQ(prefs.getFloat("SaveClick3:2"), 2.f);
    EXPECT_EQ(log.count("stored 3 trigger times from 'brief-times.txt' into SaveClick3:0 to SaveClick3:2"), 1);

    // Fewer times than entries: the rest keep theirs. More: the extra ones are left out.
    file->times = {7};
    // The second call runs over the prefs the first one left: entry 0 goes from 0.5 to 7, while
    // entry 1 still reads 1.25.
    brief->TimesFromFile();
    EXPECT_EQ(prefs.getFloat("SaveClick3:0"), 7.f);
    EXPECT_EQ(prefs.getFloat("SaveClick3:1"), 1.25f);
    EXPECT_EQ(log.count("1 time from 'brief-times.txt' for 3 entries; entries 1 to 2 keep the times the prefs hold"), 1);
    file->times = {1, 2, 3, 4, 5};
    // Five times for three entries: 1, 2 and 3 go under keys 0 to 2, while 4 and 5 get no key, so
    // key 3 must not exist.
    brief->TimesFromFile();
    EXPECT_FALSE(prefs.hasKey("SaveClick3:3"));
    EXPECT_EQ(log.count("5 times from 'brief-times.txt' for 3 entries; the last 2 were left out"), 1);
}

TEST_F(BriefTimesTest, TimesFromFileWithoutAFileIsRefused) {
    // The command must throw before it stores anything, which the empty prefs show.
    EXPECT_THROW(brief->TimesFromFile(), std::runtime_error);
    EXPECT_EQ(world->prefs().size(), 0u);
}

TEST_F(BriefTimesTest, TimesFromTapsTakesTheRecordedTapsOneForEachEntry) {
    Prefs& prefs = world->prefs();
    EXPECT_THROW(brief->TimesFromTaps(), std::runtime_error) << "no recorded tap";
    // Taps are numbered from 1 and entries from 0, so tap 1 gives entry 0 its time and tap 2 gives
    // entry 1 its time.
    prefs.setFloat("ClickRecord.0:1", 1.5f);
    prefs.setFloat("ClickRecord.0:2", 2.5f);
    // Key 3 is absent and ends the run, so the 9 is not taken although entry 2 is still without a
    // time.
    prefs.setFloat("ClickRecord.0:4", 9.f);  // after a gap: not part of the run
    LogCapture log;
    brief->TimesFromTaps();
    EXPECT_EQ(prefs.getFloat("SaveClick0:0"), 1.5f);
    EXPECT_EQ(prefs.getFloat("SaveClick0:1"), 2.5f);
    EXPECT_FALSE(prefs.hasKey("SaveClick0:2"));
    EXPECT_EQ(log.count("stored 2 trigger times from the taps recorded under ClickRecord.0:1 on into SaveClick0:0 to SaveClick0:1"), 1);
}

TEST(BriefTimesScene, ALevelThatStoresItsTimesAtLoadPlaysThemWithEmptyPrefs) {
    auto world = test::makeWorld();
    auto r = loadSceneFile(*world, test::fixturePath("brief/timed.json"));
    ASSERT_TRUE(r.ok()) << problemsText(r.problems);
    world->setScene(std::move(r.scene));
    auto brief = world->findFirst<BriefAnimation>();
    auto line = world->findFirst<MainLine>();
    SceneObject pillar = world->scene().find("Stage/Pillar");
    ASSERT_TRUE(pillar);
    // One frame is enough for both steps, in this order: the times must be in the prefs before the
    // component reads them into Times, or Times[0] would be 0.
    world->step(1.f / 60);
    EXPECT_EQ(world->prefs().getFloat("SaveClick0:1"), 1.0f);
    EXPECT_EQ(brief->Times[0], 0.5f);
    world->input().tapPointer();
    // Stops short of 0.4 s, where the window of the entry at 0.5 s opens, so the pillar has not
    // moved yet. The limit of 60 frames ends the loop even if the music never starts.
    for (int i = 0; i < 60 && line->start_audio->time() < 0.35f; ++i) world->step(1.f / 60);
    EXPECT_EQ(pillar.position().y, 1);
    // Another 1.5 s takes the music to about 1.85 s, past the windows around 0.5 s and 1.0 s. The
    // third entry's time of 0 is long gone when its turn comes, so the play position stays at 2.
    for (int i = 0; i < 90; ++i) world->step(1.f / 60);
    EXPECT_EQ(pillar.position().y, 3);
    // The file holds two times for three entries: the third kept the prefs' time, 0.
    EXPECT_EQ(brief->playPosition(), 2);
}

// The asset: a tap list file inside the project, read and checked when the scene loads.
TEST(BriefTimesScene, ABadTimesFileIsAProblemOfTheScene) {
    fs::path dir = test::uniqueTempDir("brief-times");
    writeText(dir / "good.txt", "0.5\n1\n");
    writeText(dir / "word.txt", "0.5\nsoon\n");
    writeText(dir / "backwards.txt", "2\n1\n");
    // One byte over the limit, and nothing but newlines, so the size is what gets it refused and
    // not a bad line.
    writeText(dir / "huge.txt", std::string(kBriefTimesFileMax + 1, '\n'));
    std::string many;
    // `<=` makes one line more than the component has trigger times: 10001 for 10000.
    for (size_t k = 0; k <= BriefAnimation::kTimes; ++k) many += "1\n";
    writeText(dir / "many.txt", many);
    struct Case {
        std::string file;
        std::string problem;  // empty: it loads
    };
    const std::vector<Case> cases = {
        {"good.txt", ""},
        {"word.txt", "word.txt:2: 'soon' is not a time in seconds"},
        {"backwards.txt", "comes before the tap above it"},
        {"huge.txt", "longer than 1048576 bytes"},
        {"many.txt", "10001 times, more than the 10000 a brief list may use"},
        {"missing.txt", "missing"},
        {"../../etc/passwd", "leaves"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto world = test::makeWorld();
        // The file name is pasted into the JSON as it is, so a case's name must not hold a quote
        // or a backslash.
        std::string scene = R"({"assets": [{"id": "t", "type": "BriefTimes", "file": ")" + c.file +
                            R"("}], "objects": [{"name": "S", "components": [{"type": "BriefAnimation", "TimesFile": "t"}]}]})";
        writeText(dir / "scene.json", scene);
        SceneLoadResult r = loadSceneFile(*world, dir / "scene.json");
        if (c.problem.empty()) {
            ASSERT_TRUE(r.ok()) << problemsText(r.problems);
            world->setScene(std::move(r.scene));
            auto b = world->findFirst<BriefAnimation>();
            EXPECT_EQ(b->TimesFile->times, (std::vector<float>{0.5f, 1}));
        } else {
            ASSERT_FALSE(r.ok());
            EXPECT_NE(problemsText(r.problems).find(c.problem), std::string::npos) << problemsText(r.problems);
            // Besides the reason, the problem must name the place in the scene: the `file` field
            // of the first asset.
            EXPECT_NE(problemsText(r.problems).find("/assets/0/file"), std::string::npos) << problemsText(r.problems);
        }
    }
}

// The level maker's way: `tapline command` on the scene, with the prefs file it names.
TEST(BriefTimesScene, TheCommandStoresTheTimesInThePrefsFileAndKeepsTheScene) {
    fs::path dir = test::uniqueTempDir("brief-command");
    // The command writes the scene back, so it works on copies and leaves the fixtures as they
    // are.
    for (const char* f : {"timed.json", "stage.json", "times.txt", "silence30.flac"})
        fs::copy_file(test::fixturePath(std::string("brief/") + f), dir / f);
    const fs::path prefs = dir / "prefs.json";
    std::ostringstream out, err;
    SceneCommandRequest rq{dir / "timed.json", "Stage/Script", "BriefAnimation", "Times From File", prefs};
    ASSERT_EQ(runSceneCommand(rq, out, err), 0) << err.str();
    // Opened only after the command has returned, so the values come from the saved file and not
    // from the command's memory.
    Prefs stored(prefs);
    EXPECT_EQ(stored.getFloat("SaveClick0:0"), 0.5f);
    EXPECT_EQ(stored.getFloat("SaveClick0:1"), 1.0f);
    // The scene written back reads, and the entries' hidden fields stay out of it.
    const std::string text = readText(dir / "timed.json");
    EXPECT_EQ(text.find("AniName"), std::string::npos) << text;
    // The quotes limit the search to a whole field name, so letters inside another word do not
    // count.
    EXPECT_EQ(text.find("\"ID\""), std::string::npos) << text;
    auto world = test::makeWorld();
    EXPECT_TRUE(loadSceneFile(*world, dir / "timed.json").ok());

    // The prefs file now holds SaveClick keys from the first run but no ClickRecord keys, so the
    // same request with the other label fails with 1.
    rq.label = "Times From Taps";
    EXPECT_EQ(runSceneCommand(rq, out, err), 1) << "no recorded taps in these prefs";
    EXPECT_NE(err.str().find("there is no recorded tap under ClickRecord.0:1"), std::string::npos) << err.str();
}

// The reading side of the rule that hidden fields stay out of a written scene: one that names them
// is refused. Both fields must be reported from a single load, so the loader may not stop at the
// first.
TEST(BriefTimesScene, ASceneCannotSetTheHiddenFieldsOfAnEntry) {
    auto world = test::makeWorld();
    SceneLoadResult r = loadScene(*world, R"({"objects": [{"id": "s", "components": [{"type": "BriefAnimation",
        "animations": [{"Obj": "s", "Brief": "Wait 1", "AniName": "Move", "args": [1]}]}]}]})");
    ASSERT_FALSE(r.ok());
    const std::string text = problemsText(r.problems);
    EXPECT_NE(text.find("/animations/0/AniName: field 'AniName' of Animations is hidden"), std::string::npos) << text;
    EXPECT_NE(text.find("/animations/0/args: field 'args' of Animations is hidden"), std::string::npos) << text;
}

TEST(BriefTimesScene, TheComponentIsListedAsLevelMakersKnowIt) {
    const ComponentType& t = componentTypeOf<BriefAnimation>();
    EXPECT_EQ(t.menuPath(), "Velmarik/DoreRidoz/BriefAnimations");
    std::vector<std::string> names;
    for (auto& f : t.fields()) names.push_back(f.name);
    // Compared as a list, so the order of the fields counts as well as their names.
    EXPECT_EQ(names, (std::vector<std::string>{"Times", "animations", "line", "aniblast", "geted", "TimesFile",
                                               "StoreTimesAtLoad"}));
    for (const char* hidden : {"Times", "line", "aniblast", "geted"}) EXPECT_TRUE(t.field(hidden)->meta.isHidden) << hidden;
    EXPECT_FALSE(t.field("animations")->meta.isHidden);
    EXPECT_EQ(t.field("animations")->meta.headerText, "Animations");
    const TypeDesc& entry = typeDesc<Animations>();
    for (const char* f : {"ID", "AniName", "args"}) EXPECT_TRUE(entry.field(f)->meta.isHidden) << f;
    for (const char* f : {"Obj", "Brief"}) EXPECT_FALSE(entry.field(f)->meta.isHidden) << f;
    const auto* proto = static_cast<const BriefAnimation*>(t.prototype());
    // A new component already has all 10000 times, each 0, so an index below that is valid before
    // anything has been read from the prefs.
    EXPECT_EQ(proto->Times, std::vector<float>(10000, 0.f));
}

}  // namespace
}  // namespace tap::game
