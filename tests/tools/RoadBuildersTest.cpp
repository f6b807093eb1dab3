// The road builders on the line's test track, its ground boxes replaced by one floor: layers and a
// point layer under the segment that ends with the tap (with the builder before and
// after the line in the frame), cuts, split mode, taps in the air, the single-layer
// builders under a held pointer, and the grid builder run as an editor command.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "engine/app/SceneCommand.h"
#include "engine/io/SceneFile.h"
#include "studio/HeadlessRun.h"
#include "game/tools/RoadBuilders.h"
#include "support/LineFixture.h"
#include "support/TestWorld.h"
#include "support/Near.h"

namespace tap::test {
namespace {

using game::BasicRoad;
using game::RoadBuilder;

// Shared ground for the builder tests: a single floor, templates of unit size to lay, and helpers
// that find the laid pieces by name. Expected places and sizes are worked out from the line's own
// segments in Way.
class RoadBuilders : public LineFixture {
protected:
    void SetUp() override {
        LineFixture::SetUp();
        // One floor: every ground box the line touches would start a segment of its own.
        find("Track").destroyNow();
        // One unit thick and centred at -0.5, so its top lies at y 0, and 400 units wide so that
        // no run here reaches an edge.
        addBox("Floor", {0, -0.5f, 0}, {400, 1, 400});
    }

    SceneObject piece(std::string name) {
        SceneObject t = world->scene().createTemplate(std::move(name));
        // With unit scale, the size of a laid piece comes from the segment and the builder's
        // settings alone.
        t.setLocalScale({1, 1, 1});
        return t;
    }

    /// A builder on its own object; `beforeLine` puts it ahead of the line in the
    /// frame (the line is remade after it).
    RoadBuilder& addBuilder(bool beforeLine = false) {
        SceneObject o = world->create("Road Builder");
        RoadBuilder& b = o.add<RoadBuilder>();
        if (beforeLine) {
            SceneObject old = lineObject();
            // Cloning and then destroying the old line moves it behind the builder in the frame.
            // line_ must then point at the clone's component, because the old one goes with its
            // object.
            SceneObject again = world->clone(old, old.position(), old.rotation());
            old.destroyNow();
            line_ = again.get<game::MainLine>();
        }
        return b;
    }

    // Finds laid pieces, not their templates: the tests expect none right after piece() has made a
    // template of that name. Hidden pieces are included unless activeOnly is set, which is how the
    // cut test still counts them.
    std::vector<SceneObject> named(std::string_view name, bool activeOnly = false) {
        std::vector<SceneObject> out;
        for (SceneObject o : world->scene().objects())
            if (o.name() == name && (!activeOnly || o.activeSelf())) out.push_back(o);
        return out;
    }

    /// Starts the run, runs `seconds`, taps (a turn).
    void startAndTapAfter(double seconds) {
        // The first tap starts the run and ends no segment; the second ends the first segment, the
        // one builders lay a road under.
        tap();
        run(seconds);
        tap();
    }
};

// The parameter is addBuilder's beforeLine. A builder ahead of the line in the frame must find the
// same finished segment as one that comes after it.
class RoadLayers : public RoadBuilders, public ::testing::WithParamInterface<bool> {};

TEST_P(RoadLayers, LayersLieUnderTheSegmentThatEndsWithTheTapAndAPointLayerUnderTheLine) {
    RoadBuilder& b = addBuilder(GetParam());
    // The number after each piece is the width added to x and z. The last entry sets the final
    // flag, which makes it a point layer: it takes its place and size from the line, not from the
    // segment.
    b.Roads = {BasicRoad{piece("Layer0"), 0.5f}, BasicRoad{piece("Layer1"), 1.f},
               BasicRoad{piece("Point"), 2.f, {}, {1, 1, 1}, 0, true}};
    tap();
    run(1.0);
    EXPECT_TRUE(named("Layer0").empty()) << "the start tap ends no segment";
    const Vec3 atTap = lineObject().position();
    tap();

    ASSERT_GE(line().Way.size(), 2u);
    // After the turn the last entry of Way is the new segment, so the one that just ended is
    // second from the end.
    SceneObject seg = line().Way[line().Way.size() - 2];
    const Vec3 s = seg.localScale();
    // The position is the segment's middle, so half its length ahead along +z is its far end,
    // where the line stood at the tap.
    EXPECT_NEAR(seg.position().z + s.z * 0.5f, atTap.z, 0.02f) << "the segment that ends with the tap";
    EXPECT_GT(s.z, 9.f);
    ASSERT_EQ(named("Layer0").size(), 1u);
    ASSERT_EQ(named("Layer1").size(), 1u);
    SceneObject l0 = named("Layer0")[0], l1 = named("Layer1")[0];
    // Each layer lies one unit deeper than the one before, the first 1 below the segment's middle
    // and the second 2 below.
    EXPECT_TRUE(near(l0.position(), seg.position() - Vec3{0, 1, 0}));
    EXPECT_TRUE(near(l1.position(), seg.position() - Vec3{0, 2, 0}));
    EXPECT_TRUE(near(l0.localScale(), {s.x + 0.5f, 1, s.z + 0.5f}));
    EXPECT_TRUE(near(l1.localScale(), {s.x + 1, 1, s.z + 1}));
    EXPECT_TRUE(near(l0.eulerAngles(), seg.eulerAngles()));

    ASSERT_EQ(named("Point").size(), 1u);
    SceneObject p = named("Point")[0];
    // Third in the list, yet 1 below the line rather than 3: a point layer does not take its depth
    // from its index.
    EXPECT_TRUE(near(p.position(), atTap - Vec3{0, 1, 0}, 0.02f));
    // The line's width of 1 plus the added 2 gives 3 on both x and z.
    EXPECT_TRUE(near(p.localScale(), {3, 1, 3}));
    EXPECT_EQ(b.roadTail(), p);
}

INSTANTIATE_TEST_SUITE_P(BuilderAfterOrBeforeTheLine, RoadLayers, ::testing::Bool());

TEST_F(RoadBuilders, HandlerMovesScalesAndTurnsEachPieceInItsOwnAxes) {
    RoadBuilder& b = addBuilder();
    // After the added width of 0 come the offset, the scale factors, the turn about y in degrees
    // and the point flag. The factors multiply the size the layer would have anyway, so a height
    // of 1 becomes 3 and the length is halved.
    b.Roads = {BasicRoad{piece("Road"), 0, {0, 0, 2}, {2, 3, 0.5f}, 90, false}};
    startAndTapAfter(0.5);
    SceneObject seg = line().Way[line().Way.size() - 2];
    ASSERT_EQ(named("Road").size(), 1u);
    SceneObject r = named("Road")[0];
    const Vec3 s = seg.localScale();
    EXPECT_TRUE(near(r.position(), seg.position() + Vec3{0, -1, 2}));  // the segment heads +z
    EXPECT_TRUE(near(r.localScale(), {s.x * 2, 3, s.z * 0.5f}));
    EXPECT_NEAR(r.eulerAngles().y, 90, 1e-3);
}

// One way of cutting the road, with the visibility expected for each piece in the order they were
// laid.
struct CutCase {
    const char* name;
    int32_t RepeatlyCut;
    bool UsingRandomCut;
    float RandomCutProbablity;
    std::vector<bool> shown;  // six pieces: three taps, two layers
};

class RoadCuts : public RoadBuilders, public ::testing::WithParamInterface<CutCase> {};

// The cut count runs on over layers and taps alike. With RepeatlyCut 2, two pieces are shown and
// the next is hidden: the third piece is the first layer of the second tap, the sixth the second
// layer of the third tap.
TEST_P(RoadCuts, CutPiecesAreHiddenNotDestroyed) {
    const CutCase& c = GetParam();
    RoadBuilder& b = addBuilder();
    SceneObject road = piece("Road");
    // Both layers share one template, so named("Road") returns all the pieces as one sequence in
    // laying order.
    b.Roads = {BasicRoad{road, 0}, BasicRoad{road, 0}};
    b.RepeatlyCut = c.RepeatlyCut;
    b.UsingRandomCut = c.UsingRandomCut;
    b.RandomCutProbablity = c.RandomCutProbablity;
    tap();
    for (int k = 0; k < 3; ++k) {
        run(0.3);
        tap();
    }
    std::vector<SceneObject> pieces = named("Road");
    ASSERT_EQ(pieces.size(), 6u);
    std::vector<bool> shown;
    for (SceneObject p : pieces) shown.push_back(p.activeSelf());
    EXPECT_EQ(shown, c.shown);
}

// Probabilities of 0 and 1 keep the random cases repeatable. In "everySecond" the random cut is on
// with probability 1, yet half the pieces stay: a RepeatlyCut above 0 wins over the random cut.
INSTANTIATE_TEST_SUITE_P(
    Cuts, RoadCuts,
    ::testing::Values(CutCase{"none", 0, false, 1, {true, true, true, true, true, true}},
                      CutCase{"everySecond", 1, true, 1, {true, false, true, false, true, false}},
                      CutCase{"everyThird", 2, false, 0, {true, true, false, true, true, false}},
                      CutCase{"randomAlways", 0, true, 1, {false, false, false, false, false, false}},
                      CutCase{"randomNever", 0, true, 0, {true, true, true, true, true, true}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RoadBuilders, SplitModeLaysABlockUnderTheLineEverySplitTimeAndNoRoads) {
    RoadBuilder& b = addBuilder();
    b.Roads = {BasicRoad{piece("Road"), 0}};
    b.BesideCubeL = piece("Left");
    // Setting SplitCube is what switches the builder to split mode. The road and the left piece
    // are filled in as well to show that they are then ignored.
    b.SplitCube = piece("Split");
    tap();
    run(0.5);
    EXPECT_TRUE(named("Split").empty()) << "the start tap starts nothing";
    tap();
    run(1.0);
    tap();  // a later tap starts no second timer
    run(1.0);
    std::vector<SceneObject> blocks = named("Split");
    // Two seconds hold 20 intervals of 0.1 s, so 21 blocks with both ends counted, and one more or
    // less for frame rounding. A second timer started by the later tap would add about ten.
    EXPECT_NEAR(static_cast<double>(blocks.size()), 21, 1) << "one every 0.1 s for 2 s";
    EXPECT_TRUE(named("Road").empty());
    EXPECT_TRUE(named("Left").empty());
    // The line's middle runs at about 0.5 above the floor's top at 0, so one unit lower is -0.5.
    for (SceneObject s : blocks) EXPECT_NEAR(s.position().y, -0.5f, 0.02f) << "one under the line";
}

struct AirCase {
    bool JumpMake;
    // How many pieces of the single road layer the tap in the air should leave.
    size_t roads;
};

class RoadsInTheAir : public RoadBuilders, public ::testing::WithParamInterface<AirCase> {};

TEST_P(RoadsInTheAir, ATapInTheAirBuildsRoadsOnlyWithJumpMakeAndSidePiecesAlways) {
    RoadBuilder& b = addBuilder();
    b.Roads = {BasicRoad{piece("Road"), 0}};
    b.BesideCubeL = piece("Left");
    b.BesideCubeR = piece("Right");
    b.JumpMake = GetParam().JumpMake;
    tap();
    run(0.5);
    // A flying line keeps its segment in the air.
    line().fly = true;
    SceneObject o = lineObject();
    o.setPosition(o.position() + Vec3{0, 6, 0});
    // A few frames let the line notice that it has left the floor; the assert below makes sure the
    // tap really comes in the air.
    frames(3);
    ASSERT_FALSE(line().isGrounded());
    tap();
    EXPECT_EQ(named("Road").size(), GetParam().roads);
    EXPECT_EQ(named("Left").size(), 1u);
    EXPECT_EQ(named("Right").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(JumpMake, RoadsInTheAir, ::testing::Values(AirCase{false, 0}, AirCase{true, 1}));

// Side pieces take their place from the builder and their size from the segment. The builder is
// therefore put away from the line, so that a piece placed by the segment would fail, and the
// road's added width of 3 must not show in their scale.
TEST_F(RoadBuilders, SidePiecesStandBesideTheBuilderAsLongAsTheSegment) {
    RoadBuilder& b = addBuilder();
    b.object().setPosition({10, 0, 20});
    b.Roads = {BasicRoad{piece("Road"), 3}};
    b.BesideCubeL = piece("Left");
    b.BesideCubeR = piece("Right");
    startAndTapAfter(0.5);
    SceneObject seg = line().Way[line().Way.size() - 2];
    const Vec3 s = seg.localScale();
    ASSERT_EQ(named("Left").size(), 1u);
    SceneObject l = named("Left")[0], r = named("Right")[0];
    // For a segment 1 wide and 5 long this is 0.5 - 2.5 = -2, so the left piece would stand at z
    // 20 + 1 - 2 = 19 and the right one at 17.
    const float shift = s.x * 0.5f - s.z * 0.5f;  // along the builder's z
    EXPECT_TRUE(near(l.position(), {10 - 1, 0, 20 + 1 + shift}));
    EXPECT_TRUE(near(r.position(), {10 + 1, 0, 20 - 1 + shift}));
    EXPECT_TRUE(near(l.localScale(), {s.x, 1, s.z}));
}

TEST_F(RoadBuilders, CrossLowersAndWidensTheLastPieceAfterEachTap) {
    RoadBuilder& b = addBuilder();
    b.Roads = {BasicRoad{piece("Road"), 0}, BasicRoad{piece("Last"), 2}};
    b.UsingCross = true;
    startAndTapAfter(0.5);
    SceneObject seg = line().Way[line().Way.size() - 2];
    const Vec3 s = seg.localScale();
    SceneObject last = named("Last")[0];
    EXPECT_EQ(b.roadTail(), last);
    // The second layer would lie 2 below the segment; the cross takes it down one more, to 3.
    EXPECT_TRUE(near(last.position(), seg.position() - Vec3{0, 3, 0}));
    // The layer's own added width is 2, and the cross adds 1 on every axis, so the height also
    // goes from 1 to 2.
    EXPECT_TRUE(near(last.localScale(), {s.x + 2 + 1, 2, s.z + 2 + 1}));
    EXPECT_TRUE(near(named("Road")[0].position(), seg.position() - Vec3{0, 1, 0}));  // only the last piece moves
}

// Both components sit on the line's object and look at the pointer's state. The difference under
// test is that RoadMaker repeats for as long as it is held, while buildroad answers once to the
// turn.
TEST_F(RoadBuilders, UnderAHeldPointerRoadMakerBuildsEveryFrameAndBuildroadOncePerTurn) {
    auto& maker = lineObject().add<game::RoadMaker>();
    maker.cube = piece("Maker");
    maker.roadWidth = 0.5f;
    auto& once = lineObject().add<game::buildroad>();
    once.cube = piece("Once");
    once.roadWidth = 1;
    tap();
    EXPECT_TRUE(named("Maker").empty()) << "no piece under the line's template";
    run(0.5);
    // Taken before the press, so Way[segments - 1] is later the segment which that press ended.
    const size_t segments = line().Way.size();
    world->input().pointerPress();
    frames(5);
    world->input().pointerRelease();
    // Two frames after the release would show up as extra pieces if either builder went on: the
    // count must stay at the five held frames.
    frames(2);
    EXPECT_EQ(line().Way.size(), segments + 1) << "the held pointer turned the line once";
    EXPECT_EQ(named("Maker").size(), 5u);
    ASSERT_EQ(named("Once").size(), 1u);
    SceneObject seg = line().Way[segments - 1];
    SceneObject o = named("Once")[0];
    EXPECT_TRUE(near(o.position(), seg.position() - Vec3{0, 1, 0}));
    EXPECT_TRUE(near(o.localScale(), {seg.localScale().x + 1, 1, seg.localScale().z + 1}));
    // The first Maker piece is already measured against the ended segment, with its own added
    // width of 0.5.
    EXPECT_TRUE(near(named("Maker")[0].localScale(), {seg.localScale().x + 0.5f, 1, seg.localScale().z + 0.5f}));

    // Space: RoadMaker once a press; buildroad not at all.
    world->input().tapKey(Key::Space);
    // Three frames pass but the key counts as a single press, so RoadMaker goes from five pieces
    // to six.
    frames(3);
    EXPECT_EQ(named("Maker").size(), 6u);
    EXPECT_EQ(named("Once").size(), 1u);
}

TEST(FasterBuilder, BuildFillsTheGridInEditModeThroughTheSceneCommand) {
    const auto dir = uniqueTempDir("fasterbuilder");
    const auto file = dir / "grid.json";
    // The step along an axis is the object's scale plus the distance: 2 + 0.5 = 2.5 along x and
    // 0.5 + 1 = 1.5 along z. Ydistance has no effect, as the grid is one layer high.
    std::ofstream(file) << R"({"objects": [
      {"id": "crate", "name": "Crate", "position": [1, 2, 3], "scale": [2, 1, 0.5], "components": []},
      {"id": "builder", "name": "Builder", "components": [{"type": "FasterBuilder", "BuildingObject": "crate",
        "Xdistance": 0.5, "Ydistance": 4, "Zdistance": 1, "dimensions": {"x": 2, "y": 1, "z": 3}}]}]})";
    std::ostringstream out, err;
    SceneCommandRequest req{file, "Builder", "FasterBuilder", "Build Mutiply With Dimensions", {}};
    ASSERT_EQ(runSceneCommand(req, out, err), 0) << err.str();

    // A fresh world reads the file again, so the copies must have been written to disk and not
    // just made in the command's own scene.
    auto w = makeWorld();
    auto loaded = loadSceneFile(*w, file);
    ASSERT_TRUE(loaded.ok()) << problemsText(loaded.problems);
    std::vector<Vec3> crates;
    for (SceneObject o : loaded.scene->objects())
        if (o.name() == "Crate") crates.push_back(o.position());
    ASSERT_EQ(crates.size(), 7u) << "the object and six copies";
    for (int p = 0; p < 2; ++p)
        for (int r = 0; r < 3; ++r) {
            const Vec3 at{1 + p * 2.5f, 2, 3 + r * 1.5f};
            // An exact compare works here, since multiples of 2.5 and 1.5 are held exactly in a
            // float.
            const auto n = std::count_if(crates.begin(), crates.end(), [&](Vec3 c) { return c == at; });
            // The grid of 2 by 1 by 3 has a copy in its first cell too, on top of the object
            // itself, so two crates share that place.
            EXPECT_EQ(n, p == 0 && r == 0 ? 2 : 1) << p << "," << r;
        }
}

// The road demo: a test run lays the road from the taps on a test floor; the scene it
// leaves is saved and read back with its road; with the test floor and the builders
// gone, the road alone carries the same taps to the gate.
TEST(RoadDemo, TheRoadATestRunBuiltIsSavedAndTheLevelIsWonOnIt) {
    namespace fs = std::filesystem;
    const fs::path content = fs::path(TAPLINE_SOURCE_DIR) / "content";
    const fs::path dir = content / "demos/roads";
    std::string error;
    auto taps = game::TapList::read(dir / "taps.txt", &error);
    ASSERT_TRUE(taps) << error;
    SceneReadOptions inContent;
    // The scenes are loaded from text rather than from a file, so the project folder is given
    // explicitly.
    inContent.projectFolder = content;
    // The result goes out through a pointer because gtest's ASSERT macros need a function that
    // returns void. A failed load leaves *won as it was, and leaves the lambda but not the test.
    auto play = [&](const std::string& json, bool* won) {
        auto w = makeWorld();
        auto loaded = loadScene(*w, json, inContent);
        ASSERT_TRUE(loaded.ok()) << problemsText(loaded.problems);
        w->setScene(std::move(loaded.scene));
        game::HeadlessRunOptions o;
        o.maxSeconds = 60;
        *won = game::playHeadless(*w, *taps, o).won();
    };
    std::ifstream in(dir / "level.json");
    std::stringstream text;
    text << in.rdbuf();

    // The test run, and its scene saved and read back.
    auto w = makeWorld();
    auto built = loadScene(*w, text.str(), inContent);
    ASSERT_TRUE(built.ok()) << problemsText(built.problems);
    w->setScene(std::move(built.scene));
    game::HeadlessRunOptions o;
    ASSERT_TRUE(game::playHeadless(*w, *taps, o).won());
    // Written after the run, so the text holds the pieces laid during it as ordinary objects.
    const auto saved = nlohmann::ordered_json::parse(writeSceneText(w->scene()));
    auto again = makeWorld();
    auto reread = loadScene(*again, saved.dump(), inContent);
    ASSERT_TRUE(reread.ok()) << problemsText(reread.problems);
    size_t roads = 0;
    for (SceneObject obj : reread.scene->objects())
        if (obj.name() == "Road") ++roads;
    // The first tap starts the run and ends no segment, so n taps leave n - 1 pieces.
    EXPECT_EQ(roads, taps->times.size() - 1) << "one stretch of road for each tap after the start";

    // The level on its built road alone.
    auto level = nlohmann::ordered_json::parse(text.str());
    // A reference into level: erasing, switching off and adding objects below changes what
    // level.dump() gives to play(). It starts from the level's original text, because the saved
    // scene holds the state after a run.
    auto& objects = level["objects"];
    // Erasing makes the iterator invalid, so the loop goes on from the one erase() returns and
    // steps forward itself otherwise.
    for (auto it = objects.begin(); it != objects.end();)
        it = it->value("name", "").find("ProRoadBuilder") != std::string::npos ? objects.erase(it) : it + 1;
    for (auto& obj : objects)
        if (obj.value("id", "") == "testFloor") obj["active"] = false;
    // Starts as true so that a scene that fails to load cannot pass the check for a lost run. The
    // second call starts from the false left by the first, which guards the check for a win in the
    // same way.
    bool won = true;
    play(level.dump(), &won);
    EXPECT_FALSE(won) << "without the test floor or the road the line falls";
    int k = 0;
    for (const auto& obj : saved["objects"])
        if (obj.value("name", "") == "Road") {
            auto copy = obj;
            // Fresh ids keep the added pieces from clashing with ids already in the level.
            copy["id"] = "builtRoad" + std::to_string(k++);
            objects.push_back(copy);
        }
    // The first run proves that the level cannot be won without a floor, so a win now is owed to
    // the copied road.
    play(level.dump(), &won);
    EXPECT_TRUE(won) << "the built road carries the line to the gate";
}

}  // namespace
}  // namespace tap::test
