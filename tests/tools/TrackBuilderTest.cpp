// The level builder: the track it lays from a tap list is played by those taps, a
// missed tap runs into the wall past the turn, a drop carries the track lower where
// the line lands, and scenery keeps off the track.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/io/SceneFile.h"
#include "game/line/MainLine.h"
#include "game/tools/HeadlessRun.h"
#include "game/tools/TrackBuilder.h"
#include "support/TestWorld.h"

namespace tap::test {
namespace {

using nlohmann::ordered_json;
const std::filesystem::path kFixture = std::filesystem::path(TAPLINE_SOURCE_DIR) / "tests/fixtures/level";

ordered_json fixtureBase() {
    std::ifstream in(kFixture / "base.json");
    std::stringstream ss;
    ss << in.rdbuf();
    ordered_json base = ordered_json::parse(ss.str());
    base["assets"].push_back({{"id", "wallMat"}, {"type", "Material"}, {"color", {1, 0.4, 0.4, 1}}});
    base["templates"].push_back({{"id", "pebble"}, {"name", "Pebble"}, {"components", ordered_json::array()}});
    base["templates"].push_back({{"id", "pebbleTop"}, {"name", "Top"}, {"parent", "pebble"}, {"position", {0, 1, 0}},
                                 {"components", {{{"type", "MeshRenderer"}, {"mesh", "cube"}, {"sharedMaterial", "gateMat"}}}}});
    return base;
}

/// A short level: a turn every beat or two, a drop in the long straight, walls on.
game::LevelPlan shortSpec() {
    game::LevelPlan s;
    s.taps = {0, 1.0, 2.0, 2.5, 3.0, 4.0, 6.5, 7.0, 8.0};
    s.end = 9.0;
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

std::vector<const ordered_json*> withIdPrefix(const ordered_json& scene, const std::string& prefix) {
    std::vector<const ordered_json*> out;
    for (auto& o : scene["objects"])
        if (o.value("id", "").rfind(prefix, 0) == 0) out.push_back(&o);
    return out;
}

Vec3 vecOf(const ordered_json& j) { return {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()}; }

game::RunSummary play(const ordered_json& scene, std::vector<double> taps, World& world) {
    auto file = uniqueTempDir("track") / "level.json";
    std::ofstream(file) << scene.dump();
    SceneReadOptions o;
    o.projectFolder = kFixture;
    auto loaded = loadSceneFile(world, file, o);
    if (!loaded.ok()) {
        ADD_FAILURE() << problemsText(loaded.problems);
        return {};
    }
    world.setScene(std::move(loaded.scene));
    game::HeadlessRunOptions ho;
    ho.maxSeconds = 30;
    return game::playHeadless(world, game::TapList{std::move(taps)}, ho);
}

TEST(TrackBuilder, ItsTapsWinTheTrackAndTheDropCarriesItLower) {
    game::LevelPlan plan = shortSpec();
    ordered_json scene = game::buildLevel(fixtureBase(), plan);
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
    EXPECT_FLOAT_EQ(path.levelAt(5.1), plan.start.y - 2);
}

TEST(TrackBuilder, AMissedTapRunsIntoTheWallPastTheTurn) {
    game::LevelPlan plan = shortSpec();
    ordered_json scene = game::buildLevel(fixtureBase(), plan);
    game::TrackPath path(plan);
    // A wall at every turn, past the corner along the heading the line came in on.
    auto walls = withIdPrefix(scene, "track-wall-");
    ASSERT_EQ(walls.size(), plan.taps.size() - 1);
    for (auto* w : walls) {
        EXPECT_EQ((*w)["tag"], "Wall");
        int corner = std::stoi((*w)["id"].get<std::string>().substr(11));
        double t = path.cornerTimes()[corner];
        Vec3 expected = path.corners()[corner] + (path.at(t) - path.at(t - 0.1)) * (10 * (plan.walls.clearance + plan.walls.thickness / 2) / path.unitsPerSecond());
        Vec3 at = vecOf((*w)["position"]);
        EXPECT_NEAR(at.x, expected.x, 0.01f) << (*w)["id"];
        EXPECT_NEAR(at.z, expected.z, 0.01f) << (*w)["id"];
    }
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
        plan.taps.erase(std::remove_if(plan.taps.begin() + 1, plan.taps.end() - 1, [&](double t) { return t >= c.tap; }),
                        plan.taps.end() - 1);
        auto problems = game::checkLevelPlan(plan);
        EXPECT_EQ(!problems.empty(), c.refused) << "tap at " << c.tap << (problems.empty() ? "" : ": " + problems[0]);
    }
}

TEST(TrackBuilder, SceneryKeepsOffTheTrackAndTheSameSpecBuildsTheSameScene) {
    game::LevelPlan plan = shortSpec();
    ordered_json scene = game::buildLevel(fixtureBase(), plan);
    EXPECT_EQ(scene.dump(), game::buildLevel(fixtureBase(), plan).dump());
    game::TrackPath path(plan);
    auto pieces = withIdPrefix(scene, "track-scenery-");
    int roots = 0;
    for (auto* p : pieces) {
        std::string id = (*p)["id"];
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
            float t = std::clamp((ap.x * ab.x + ap.z * ab.z) / (ab.x * ab.x + ab.z * ab.z), 0.f, 1.f);
            float dx = ap.x - ab.x * t, dz = ap.z - ab.z * t;
            EXPECT_GE(std::sqrt(dx * dx + dz * dz), plan.scenery.near - 0.01f) << id;
        }
    }
    EXPECT_GT(roots, 3);
    plan.scenery.seed = 2;
    EXPECT_NE(scene.dump(), game::buildLevel(fixtureBase(), plan).dump()) << "the seed picks the places";
}

}  // namespace
}  // namespace tap::test
