// The level builder: the track it lays from a tap list is played by those taps, a
// missed tap runs into the wall past the turn, a drop carries the track lower where
// the line lands, and scenery keeps off the track.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/io/SceneFile.h"
#include "engine/render/RenderSettings.h"
#include "game/line/MainLine.h"
#include "studio/HeadlessRun.h"
#include "studio/TrackBuilder.h"
#include "support/RunPath.h"
#include "support/TestWorld.h"

namespace tap::test {
namespace {

using nlohmann::ordered_json;
namespace fs = std::filesystem;
const fs::path kFixture = fs::path(TAPLINE_SOURCE_DIR) / "tests/fixtures/level";

// Reads the fixture's base scene and extends it in memory, so the file on disk stays as it is. The
// added ids are what the plans refer to: "pebble" is the scenery piece, and wallMat is the near
// match offered for a misspelt wall material.
ordered_json fixtureBase() {
    std::ifstream in(kFixture / "base.json");
    std::stringstream ss;
    ss << in.rdbuf();
    ordered_json base = ordered_json::parse(ss.str());
    base["assets"].push_back({{"id", "wallMat"}, {"type", "Material"}, {"color", {1, 0.4, 0.4, 1}}});
    // The root carries no components and the visible cube hangs from it as a child, so each copy
    // placed as scenery has both a root and a part. The scenery test relies on this to check how
    // copied parts are parented.
    base["templates"].push_back({{"id", "pebble"}, {"name", "Pebble"}, {"components", ordered_json::array()}});
    base["templates"].push_back({{"id", "pebbleTop"}, {"name", "Top"}, {"parent", "pebble"}, {"position", {0, 1, 0}},
                                 {"components", {{{"type", "MeshRenderer"}, {"mesh", "cube"}, {"sharedMaterial", "gateMat"}}}}});
    return base;
}

/// A project folder of its own: the fixture level's files, a project file and the base
/// scene above (which the built levels place as an instance).
fs::path fixtureProject() {
    fs::path dir = uniqueTempDir("track");
    // The copy has to come before the writes below: copy_file throws when its target exists, and
    // the fixture has a base.json of its own, which the extended one then overwrites.
    for (auto& e : fs::directory_iterator(kFixture)) fs::copy_file(e.path(), dir / e.path().filename());
    std::ofstream(dir / "project.json") << R"({"scenes": ["level.json"]})";
    std::ofstream(dir / "base.json") << fixtureBase().dump(1);
    return dir;
}

// The base is handed over in memory under the name "base.json", the same name and content that
// fixtureProject() writes, so a built scene finds its base once play() saves it in such a folder.
game::BuiltLevel build(const game::LevelPlan& plan) { return game::buildLevel({"base.json", fixtureBase()}, plan); }

/// A short level: a turn every beat or two, a drop in the long straight, walls on.
game::LevelPlan shortSpec() {
    game::LevelPlan s;
    // The first tap starts the run and the other eight are turns. No two taps are closer than half
    // a second, which the wall test needs for its heading and for its time of death.
    s.taps = {0, 1.0, 2.0, 2.5, 3.0, 4.0, 6.5, 7.0, 8.0};
    s.end = 9.0;
    // The drop lies in the gap between the taps at 4.0 and 6.5. A fall of 2 units takes about 0.64
    // s, so the line lands near 5.64 and is on the ground again for the next turn.
    s.drops = {{5.0, 2.0f}};
    s.walls.on = true;
    s.diamonds = {0.5, 1.5, 3.5, 7.5};
    s.crowns = {3.5};
    s.scenery.pieces = {"pebble"};
    s.scenery.near = 3;
    s.scenery.far = 8;
    s.scenery.spacing = 2;
    return s;
}

// The pointers lead into the scene passed in, so that scene must outlive the result and stay
// unchanged meanwhile; never pass a temporary. Objects without an id count as having an empty one.
std::vector<const ordered_json*> withIdPrefix(const ordered_json& scene, const std::string& prefix) {
    std::vector<const ordered_json*> out;
    for (auto& o : scene["objects"])
        if (o.value("id", "").rfind(prefix, 0) == 0) out.push_back(&o);
    return out;
}

Vec3 vecOf(const ordered_json& j) { return {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()}; }

// Saves the scene as level.json in a fresh project folder, loads it from there and plays it
// without a window. The caller owns the world, so it can look at the line or the fog after the
// run. `late` is in seconds and shifts the taps: 0.08 is 80 ms.
game::RunSummary play(const ordered_json& scene, std::vector<double> taps, World& world, double late = 0) {
    fs::path dir = fixtureProject();
    auto file = dir / "level.json";
    // The stream is a temporary, closed at the end of this statement, so the whole text is on disk
    // before the load below reads it.
    std::ofstream(file) << scene.dump();
    SceneReadOptions o;
    o.projectFolder = dir;
    auto loaded = loadSceneFile(world, file, o);
    if (!loaded.ok()) {
        // The ASSERT macros return without a value and cannot be used in a function that returns
        // one. So the failure is recorded here and the caller gets a default summary.
        ADD_FAILURE() << problemsText(loaded.problems);
        return {};
    }
    world.setScene(std::move(loaded.scene));
    game::HeadlessRunOptions ho;
    ho.maxSeconds = 30;
    ho.tapOffset = late;
    return game::playHeadless(world, game::TapList{std::move(taps)}, ho);
}

TEST(TrackBuilder, ItsTapsWinTheTrackAndTheDropCarriesItLower) {
    game::LevelPlan plan = shortSpec();
    ordered_json scene = build(plan).scene;
    auto world = makeWorld();
    game::RunSummary s = play(scene, plan.taps, *world);
    EXPECT_TRUE(s.won()) << s.text();
    EXPECT_EQ(s.diamonds, 4);
    EXPECT_EQ(s.crowns, 1);
    auto line = world->findFirst<game::MainLine>();
    ASSERT_TRUE(line);
    EXPECT_NEAR(line->object().position().y, plan.start.y - 2, 0.05f) << "the line ends on the lower track";
    // Blocks after the drop stand lower by its depth.
    game::TrackPath path(plan);
    EXPECT_FLOAT_EQ(path.levelAt(4.9), plan.start.y);
    // The level steps at the drop's own time, not where the line lands: at 5.1 the line is still
    // in the air, but the track under it already counts as the lower one.
    EXPECT_FLOAT_EQ(path.levelAt(5.1), plan.start.y - 2);
}

TEST(TrackBuilder, AMissedTapRunsIntoTheWallPastTheTurn) {
    game::LevelPlan plan = shortSpec();
    ordered_json scene = build(plan).scene;
    game::TrackPath path(plan);
    // A wall at every turn, past the corner along the heading the line came in on.
    auto walls = withIdPrefix(scene, "track-wall-");
    // One less than the taps, because the first tap starts the run and makes no corner.
    ASSERT_EQ(walls.size(), plan.taps.size() - 1);
    for (auto* w : walls) {
        EXPECT_EQ((*w)["tag"], "Wall");
        // "track-wall-" is 11 characters long; what follows it in the id is the corner's index,
        // valid for both corners() and cornerTimes().
        int corner = std::stoi((*w)["id"].get<std::string>().substr(11));
        double t = path.cornerTimes()[corner];
        // The way covered in the last 0.1 s, times 10 and divided by the speed, is the incoming
        // heading as a unit vector: at 10 units a second, 1 unit * 10 / 10 = 1. The wall's centre
        // lies along it by the clearance plus half the thickness. This holds only while no turn or
        // speed change falls within that 0.1 s.
        Vec3 expected = path.corners()[corner] + (path.at(t) - path.at(t - 0.1)) * (10 * (plan.walls.clearance + plan.walls.thickness / 2) / path.unitsPerSecond());
        Vec3 at = vecOf((*w)["position"]);
        EXPECT_NEAR(at.x, expected.x, 0.01f) << (*w)["id"];
        EXPECT_NEAR(at.z, expected.z, 0.01f) << (*w)["id"];
    }
    // The tap at 0 is not among these, as without it the run would not start. The one at 6.5
    // covers a turn on the lower track, after the drop.
    for (double missed : {1.0, 2.5, 6.5}) {
        SCOPED_TRACE("without the tap at " + std::to_string(missed));
        std::vector<double> taps;
        for (double t : plan.taps)
            if (t != missed) taps.push_back(t);
        auto world = makeWorld();
        game::RunSummary s = play(scene, taps, *world);
        EXPECT_EQ(s.end, game::RunSummary::End::Dead) << s.text();
        // Killed by the wall at once, not by a long fall out of the map.
        EXPECT_GT(s.musicTime, missed);
        // 0.3 s is 3 units of travel at 10 units a second. The nearest following tap comes 0.5 s
        // after the missed one, so no later turn can play a part in the death.
        EXPECT_LT(s.musicTime, missed + 0.3);
    }
}

TEST(TrackBuilder, TapsInsideADropAreRefused) {
    struct Case {
        double tap;
        bool refused;
    };
    // The line falls 2 units in about 0.64 s: it cannot turn in the air.
    for (Case c : {Case{5.3, true}, Case{5.7, true}, Case{4.95, true}, Case{6.5, false}, Case{4.5, false}}) {
        game::LevelPlan plan = shortSpec();
        plan.taps = {0, 1, 2, 3, 4, c.tap};
        // Keeps the list in ascending order by removing inner taps that do not come before the
        // case's own. A case at 3 would leave 0, 1, 2, 3. The starting tap and the case's tap lie
        // outside the range and stay.
        plan.taps.erase(std::remove_if(plan.taps.begin() + 1, plan.taps.end() - 1, [&](double t) { return t >= c.tap; }),
                        plan.taps.end() - 1);
        auto problems = game::checkLevelPlan(plan);
        EXPECT_EQ(!problems.empty(), c.refused) << "tap at " << c.tap << (problems.empty() ? "" : ": " + problems[0].text());
        if (c.refused && !problems.empty()) {
            // The problem points at the drop, not at the tap that falls into it.
            EXPECT_EQ(problems[0].path, "/drops/0");
        }
    }
}

TEST(TrackBuilder, SceneryKeepsOffTheTrackAndTheSameSpecBuildsTheSameScene) {
    game::LevelPlan plan = shortSpec();
    ordered_json scene = build(plan).scene;
    // Comparing the whole text catches any difference, in values as well as in the order of
    // objects and keys.
    EXPECT_EQ(scene.dump(), build(plan).scene.dump());
    game::TrackPath path(plan);
    auto pieces = withIdPrefix(scene, "track-scenery-");
    int roots = 0;
    for (auto* p : pieces) {
        std::string id = (*p)["id"];
        // Only the root of a piece hangs from "track". Its parts have positions relative to that
        // root, so they cannot be measured against the path and are checked by their ids instead.
        if ((*p)["parent"] != "track") {
            // A piece's parts hang from the copy, not from the template.
            EXPECT_EQ(id.rfind((*p)["parent"].get<std::string>() + "-", 0), 0u) << id;
            continue;
        }
        ++roots;
        Vec3 at = vecOf((*p)["position"]);
        for (size_t i = 0; i + 1 < path.corners().size(); ++i) {
            Vec3 a = path.corners()[i], b = path.corners()[i + 1];
            Vec3 ab = b - a, ap = at - a;
            // Finds the nearest point of the straight from a to b, seen from above; clamping keeps
            // it between the two corners. For a straight from (0, 0) to (10, 0) and a piece at
            // (12, 3), t is 1.2 and becomes 1, which gives a distance of about 3.6. Height is left
            // out, since the track changes level at the drop.
            float t = std::clamp((ap.x * ab.x + ap.z * ab.z) / (ab.x * ab.x + ab.z * ab.z), 0.f, 1.f);
            float dx = ap.x - ab.x * t, dz = ap.z - ab.z * t;
            EXPECT_GE(std::sqrt(dx * dx + dz * dz), plan.scenery.near - 0.01f) << id;
        }
    }
    // Without this the distance check above would also pass for a scene with no scenery at all.
    EXPECT_GT(roots, 3);
    plan.scenery.seed = 2;
    EXPECT_NE(scene.dump(), build(plan).scene.dump()) << "the seed picks the places";
}

TEST(TrackBuilder, AWiderTrackForgivesLateTapsThatFallOffANarrowOne) {
    game::LevelPlan plan = shortSpec();
    plan.walls.on = false;  // a late tap meets no wall: it runs on beside the track
    plan.scenery.pieces.clear();
    ordered_json narrow = build(plan).scene;
    plan.track.width = 2.5f;
    ordered_json wide = build(plan).scene;
    auto blocks = withIdPrefix(wide, "track-block-");
    ASSERT_FALSE(blocks.empty());
    // A block's first scale value is the track's width, whichever way the straight runs.
    for (auto* b : blocks) EXPECT_FLOAT_EQ((*b)["scale"][0].get<float>(), 2.5f);
    EXPECT_FLOAT_EQ(withIdPrefix(narrow, "track-block-")[0]->at("scale")[0].get<float>(), 1.0f) << "the default width";
    for (auto* half : withIdPrefix(wide, "track-gate-Ending_")) EXPECT_FLOAT_EQ(std::abs((*half)["position"][2].get<float>()), 2.0f);
    // 80 ms late the line turns 0.8 units past every corner: off a track 1 wide, on one 2.5 wide.
    auto world = makeWorld();
    // The track reaches half its width to each side of its middle: 0.5 units here, less than the
    // 0.8 the line overshoots, but 1.25 on the wide one. The wide run gets a new world, so nothing
    // of the lost run carries over.
    EXPECT_EQ(play(narrow, plan.taps, *world, 0.08).end, game::RunSummary::End::Dead);
    auto world2 = makeWorld();
    game::RunSummary s = play(wide, plan.taps, *world2, 0.08);
    EXPECT_TRUE(s.won()) << s.text();
}

// ------------------------------------------------------------------ plans read from files

/// A plan file in a project of its own; `keys` replace or add keys of a valid plan.
struct PlanFiles {
    // The two paths below are built from this folder, and members are initialised in the order
    // they are declared, so it has to stay first.
    fs::path dir = fixtureProject();
    fs::path plan = dir / "levels/plan.json";
    fs::path out = dir / "levels/level.json";

    explicit PlanFiles(const std::string& keys, const std::string& taps = "0\n1\n2\n3\n4\n6.5\n7\n8\n") {
        fs::create_directories(dir / "levels");
        // The plan names its base and taps by bare file names, which are looked up beside the
        // plan, so the base moves into levels/. That folder must exist before the rename.
        fs::rename(dir / "base.json", dir / "levels/base.json");
        std::ofstream(dir / "levels/taps.txt") << taps;
        ordered_json p = {{"base", "base.json"}, {"taps", "taps.txt"}, {"end", 9}, {"walls", ordered_json::object()}};
        std::string text = keys;
        // %SECRET%: a file beside the project folder, reached from the plan's folder.
        if (auto at = text.find("%SECRET%"); at != std::string::npos)
            text.replace(at, 8, "../../" + dir.filename().string() + "-secret.txt");
        ordered_json changes = ordered_json::parse(text);
        // Replaces whole top-level values and does not merge: a given "walls" object takes the
        // place of the entire default one. A null is stored as null and does not remove the key,
        // which is why the case with no tap list reports "found null".
        for (auto& [k, v] : changes.items()) p[k] = v;
        std::ofstream(plan) << p.dump(1);
        // Outside the project: a tap list that must never be read.
        std::ofstream(dir.parent_path() / (dir.filename().string() + "-secret.txt")) << "not-a-time\n";
    }
};

TEST(TrackBuilder, APlanFileBuildsALevelThatPlacesItsBaseAndLoads) {
    PlanFiles f(R"({"diamonds": [0.5, 1.5], "track": {"width": 1.5}})");
    // Out of the project the level could not find its base: refused.
    fs::path elsewhere = uniqueTempDir("elsewhere") / "level.json";
    Problems outside = game::buildLevelFile(f.plan, elsewhere);
    ASSERT_EQ(outside.size(), 1u);
    EXPECT_EQ(outside[0].message.rfind("the level must lie in the plan's project folder", 0), 0u) << outside[0].text();
    EXPECT_FALSE(fs::exists(elsewhere));
    // The same plan now succeeds, so the refusal above came from the output's place alone.
    Problems problems = game::buildLevelFile(f.plan, f.out);
    ASSERT_TRUE(problems.empty()) << problemsText(problems);
    auto world = makeWorld();
    // Loaded without a project folder in the options, unlike in play(), so the base has to be
    // found from the level file's own place.
    auto loaded = loadSceneFile(*world, f.out);
    ASSERT_TRUE(loaded.ok()) << problemsText(loaded.problems);
    world->setScene(std::move(loaded.scene));
    EXPECT_TRUE(world->scene().find("Base/Line")) << "the base comes in as an instance";
    // The plan sets no speed, so this is the default; 2 corresponds to 10 units a second along the
    // path.
    EXPECT_EQ(world->findFirst<game::MainLine>()->Speed, 2);
}

// A plan's zones stand on the line's path at their music time, with a trigger collider
// and the components the plan gives, and act when the line runs through them.
TEST(TrackBuilder, AZoneOfThePlanStandsOnThePathAtItsTimeAndActsWhenTheLinePasses) {
    game::LevelPlan plan = shortSpec();
    plan.zones.push_back({2.25f, "Fog Comes", {3, 3, 3},
                          nlohmann::json::parse(R"([{"type": "setFogLinear", "UseFog": true, "FogStart": 4,
                                                      "FogEnd": 20, "NeedTime": 0.01}])")});
    game::BuiltLevel built = build(plan);
    ASSERT_TRUE(built.problems.empty()) << problemsText(built.problems);
    auto zones = withIdPrefix(built.scene, "track-zone-");
    ASSERT_EQ(zones.size(), 1u);
    const ordered_json& z = *zones[0];
    EXPECT_EQ(z["name"], "Fog Comes");
    game::TrackPath path(plan);
    Vec3 at = vecOf(z["position"]), want = path.at(2.25);
    EXPECT_NEAR(at.x, want.x, 1e-3);
    EXPECT_NEAR(at.z, want.z, 1e-3);
    // The builder puts its trigger collider first, so the plan's own components start at index 1.
    EXPECT_EQ(z["components"][0]["type"], "BoxCollider");
    EXPECT_EQ(z["components"][0]["isTrigger"], true);
    EXPECT_EQ(z["components"][1]["type"], "setFogLinear");
    EXPECT_EQ(z["components"][1]["FogEnd"], 20);

    auto world = makeWorld();
    game::RunSummary s = play(built.scene, plan.taps, *world);
    EXPECT_TRUE(s.won()) << s.text();
    // Fog belongs to the world and not to the zone, so it can be read once the run is over.
    const Fog& fog = RenderSettings::of(*world).fog;
    EXPECT_TRUE(fog.enabled);
    EXPECT_NEAR(fog.end, 20, 1e-3) << "the line ran through the zone";
}

TEST(TrackBuilder, SpeedChangesAndATeleportActAtTheirTimesAndTheTrackFollowsThemAtAnyFrameRate) {
    game::LevelPlan plan = shortSpec();
    // Each change and the teleport lie 0.25 s from the nearest tap, well outside the 0.05 s around
    // a tap where a plan is refused. The drop at 5.0 now happens at the higher speed.
    plan.speeds = {{2.25f, 3.0f}, {6.75f, 1.5f}};
    plan.teleports = {{2.75f, {6, 1, 6}}};
    game::BuiltLevel built = build(plan);
    ASSERT_TRUE(built.problems.empty()) << problemsText(built.problems);
    ASSERT_EQ(withIdPrefix(built.scene, "track-speed-").size(), 2u);
    ASSERT_EQ(withIdPrefix(built.scene, "track-teleport-").size(), 1u);
    game::TrackPath path(plan);
    // The straight after the change is laid at 15 units a second, not 10.
    EXPECT_NEAR((path.at(2.5) - path.at(2.25)).length(), 3.75, 1e-4);
    EXPECT_NEAR((path.at(8.0) - path.at(7.0)).length(), 7.5, 1e-4);
    // The teleport moves the line by its offset, and a unit higher.
    Vec3 jump = path.at(2.75) - path.at(2.75 - 1e-9);
    EXPECT_NEAR(jump.x, 6, 1e-3);
    EXPECT_NEAR(jump.z, 6, 1e-3);
    EXPECT_FLOAT_EQ(path.levelAt(2.8), plan.start.y + 1);

    fs::path dir = fixtureProject();
    std::ofstream(dir / "level.json") << built.scene.dump();
    struct Frames {
        double fps, minMs = 0, maxMs = 0;
    };
    // The first three cases run at a steady rate. An fps of 0 marks the last one, whose frames
    // vary between 4 and 50 ms.
    for (Frames f : {Frames{20}, Frames{60}, Frames{144}, Frames{0, 4, 50}}) {
        SCOPED_TRACE(f.fps ? std::to_string(f.fps) + " fps" : "frames of 4 to 50 ms");
        auto world = makeWorld();
        SceneReadOptions o;
        o.projectFolder = dir;
        auto loaded = loadSceneFile(*world, dir / "level.json", o);
        ASSERT_TRUE(loaded.ok()) << problemsText(loaded.problems);
        world->setScene(std::move(loaded.scene));
        game::HeadlessRunOptions ho;
        ho.maxSeconds = 30;
        // Leaves the option's default in place for the uneven case, as a rate of 0 has no meaning
        // there.
        if (f.fps) ho.fps = f.fps;
        ho.minFrameTime = f.minMs / 1000;
        ho.maxFrameTime = f.maxMs / 1000;
        ho.seed = 4;
        RunPath run = playPath(*world, game::TapList{plan.taps}, ho);
        EXPECT_TRUE(run.summary.won()) << run.summary.text();
        EXPECT_EQ(run.summary.diamonds, 4);
        auto line = world->findFirst<game::MainLine>();
        ASSERT_TRUE(line);
        EXPECT_NEAR(line->object().position().y, plan.start.y + 1 - 2, 0.05f) << "up by the teleport, down by the drop";
        // Every turn on its corner, before and after each change; each zone at its time.
        size_t turn = 0;
        std::vector<double> zones;
        for (const game::LineEvent& e : run.events) {
            if (e.kind == game::LineEvent::Kind::Turn) {
                // The index goes up before it is used: corner 0 is where the path starts, so the
                // first turn belongs to corner 1. At 20 frames a second and 15 units a second a
                // frame is 0.75 units long, so a turn made only at frame ends would miss the 0.01
                // allowed.
                Vec3 c = path.corners()[++turn];
                EXPECT_NEAR(e.position.x, c.x, 0.01f) << "turn " << turn;
                EXPECT_NEAR(e.position.z, c.z, 0.01f) << "turn " << turn;
            }
            if (e.kind == game::LineEvent::Kind::Zone &&
                (e.zone.rfind("Speed Zone", 0) == 0 || e.zone.rfind("Teleport Zone", 0) == 0))
                zones.push_back(e.musicTime);
        }
        EXPECT_EQ(turn, plan.taps.size() - 1);
        // The events come in playing order: the first speed change, the teleport, then the second
        // speed change. Other zones of the level were left out by the name check above.
        ASSERT_EQ(zones.size(), 3u);
        // The tolerance is 1 ms even where a frame lasts 50 ms, so a zone's time must be where the
        // line met it within the frame, not the frame's end.
        EXPECT_NEAR(zones[0], 2.25, 1e-3);
        EXPECT_NEAR(zones[1], 2.75, 1e-3);
        EXPECT_NEAR(zones[2], 6.75, 1e-3);
    }
}

TEST(TrackBuilder, EachProblemOfAPlanIsReportedAgainstThePlanAtItsPathAndNothingIsWritten) {
    // `keys` is laid over the valid plan of PlanFiles, so each case differs from a good plan only
    // in what it names. `taps` is the text of the tap file, changed only where the fault depends
    // on a tap.
    struct Case {
        const char* name;
        std::string keys;
        std::string path;     // JSON pointer into the plan
        std::string message;  // its beginning
        std::string taps = "0\n1\n2\n3\n4\n6.5\n7\n8\n";
    };
    const Case cases[] = {
        {"a misspelt key", R"({"diamods": [1]})", "/diamods", "unknown key 'diamods' of a level plan (did you mean 'diamonds'?)"},
        {"a word for a number", R"({"speed": "fast"})", "/speed", "expected a number, found a string"},
        {"a misspelt key inside", R"({"walls": {"clearence": 1}})", "/walls/clearence",
         "unknown field 'clearence' of the walls (did you mean 'clearance'?)"},
        {"a wrong type deep inside", R"({"blocks": {"materials": [{"from": "start", "material": "groundMat"}]}})",
         "/blocks/materials/0/from", "expected a number, found a string"},
        {"a camera key that ChangeFollowCamera lacks", R"({"cameras": [{"time": 2, "targetx": 40}]})", "/cameras/0/targetx",
         "unknown key 'targetx' of a camera zone (a time and ChangeFollowCamera fields) (did you mean 'targetX'?)"},
        {"a camera value of the wrong type", R"({"cameras": [{"time": 2, "TargetDistance": "far"}]})",
         "/cameras/0/TargetDistance", "expected a number, found a string"},
        {"a camera reference", R"({"cameras": [{"time": 2, "FollowCamera": "camera"}]})", "/cameras/0/FollowCamera",
         "'FollowCamera' is set by the level builder"},
        {"a camera zone without its time", R"({"cameras": [{"targetX": 40}]})", "/cameras/0/time", "missing: "},
        {"a tap list out of the project", R"({"taps": "../../../../etc/passwd"})", "/taps",
         "the path '../../../../etc/passwd' leaves the plan's project folder"},
        {"a tap list beside the project", R"({"taps": "%SECRET%"})", "/taps", "the path '../../"},
        {"an absolute path", R"({"base": "/etc/passwd"})", "/base", "the path '/etc/passwd' leaves the plan's project folder"},
        {"no tap list", R"({"taps": null})", "/taps", "expected a string, found null"},
        {"a tap while the line falls", R"({"drops": [{"time": 5.0, "depth": 2}]})", "/drops/0",
         "the tap at 5.3 s falls while the line falls from this drop at 5 s", "0\n1\n2\n3\n4\n5.3\n7\n8\n"},
        {"a drop without its depth", R"({"drops": [{"time": 5.0}]})", "/drops/0/depth", "missing: "},
        {"a shake without its length", R"({"shakes": [{"time": 5.0}]})", "/shakes/0/seconds", "missing: "},
        {"a track of no width", R"({"track": {"width": 0}})", "/track/width", "the track's width must be above 0"},
        {"a scenery piece the base lacks", R"({"scenery": {"pieces": ["pebbel"]}})", "/scenery/pieces/0",
         "no template 'pebbel' in the base scene (did you mean 'pebble'?)"},
        {"a wall material the base lacks", R"({"walls": {"material": "wallMatt"}})", "/walls/material",
         "no asset with id 'base/wallMatt' (did you mean 'base/wallMat'?)"},
        {"a zone without its time", R"({"zones": [{"components": [{"type": "SetActive"}]}]})", "/zones/0/time",
         "missing: "},
        {"a misspelt zone key", R"({"zones": [{"time": 2, "nmae": "x", "components": [{"type": "SetActive"}]}]})",
         "/zones/0/nmae", "unknown key 'nmae' of a zone (did you mean 'name'?)"},
        {"a zone component without its type", R"({"zones": [{"time": 2, "components": [{"UseFog": true}]}]})",
         "/zones/0/components/0", "expected a component"},
        {"a misspelt field of a zone's component",
         R"({"zones": [{"time": 2, "components": [{"type": "setFogLinear", "FogStrat": 4}]}]})",
         "/zones/0/components/0/FogStrat", "unknown field 'FogStrat'"},
        {"a block material the base lacks", R"({"blocks": {"materials": [{"from": 0, "material": "grondMat"}]}})",
         "/blocks/materials/0/material", "no asset with id 'base/grondMat' (did you mean 'base/groundMat'?)"},
        {"a speed change without its speed", R"({"speeds": [{"time": 2.5}]})", "/speeds/0/speed", "missing: "},
        {"a speed of 0", R"({"speeds": [{"time": 2.5, "speed": 0}]})", "/speeds/0/speed", "the speed must be above 0"},
        {"a speed change on a turn", R"({"speeds": [{"time": 4.02, "speed": 3}]})", "/speeds/0/time",
         "the speed change at 4.02 s comes within 0.05 s of the tap at 4 s"},
        {"a speed change in the air", R"({"drops": [{"time": 5.0, "depth": 2}], "speeds": [{"time": 5.3, "speed": 3}]})",
         "/speeds/0/time", "the speed change at 5.3 s comes while the line falls from the drop at 5 s"},
        {"a teleport without its offset", R"({"teleports": [{"time": 2.75}]})", "/teleports/0/by", "missing: "},
        {"a teleport on a turn", R"({"teleports": [{"time": 2.98, "by": [5, 0, 5]}]})", "/teleports/0/time",
         "the teleport at 2.98 s comes within 0.05 s of the tap at 3 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets a project folder of its own, so the check that no level was written
        // cannot be upset by an earlier case.
        PlanFiles f(c.keys, c.taps);
        Problems problems = game::buildLevelFile(f.plan, f.out);
        // Stops the test here, because the checks below read the first problem.
        ASSERT_FALSE(problems.empty());
        // The plan is the file named even when the trouble shows up against the base scene or the
        // tap list, since the plan is where it has to be corrected.
        EXPECT_EQ(problems[0].file, f.plan.string()) << problemsText(problems);
        EXPECT_EQ(problems[0].path, c.path) << problemsText(problems);
        // Only the beginning is compared, so a case such as "missing: " fixes the kind of problem
        // and leaves the rest of the wording free.
        EXPECT_EQ(problems[0].message.rfind(c.message, 0), 0u) << problemsText(problems);
        // The file beside the project holds just this text, which is no valid time. If it were
        // read, an error quoting the bad entry would show it here.
        EXPECT_EQ(problemsText(problems).find("not-a-time"), std::string::npos) << "a path out of the project is never read";
        EXPECT_FALSE(fs::exists(f.out));
    }
}

}  // namespace
}  // namespace tap::test
