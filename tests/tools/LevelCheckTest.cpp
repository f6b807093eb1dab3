// check-level on a short built level: with the walls close in at the turns the report
// shows a narrow window and names the seeds whose tap errors lose.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/io/SceneFile.h"
#include "studio/LevelCheck.h"
#include "studio/TrackBuilder.h"
#include "support/TestWorld.h"

namespace tap::test {
namespace {

using nlohmann::ordered_json;
const std::filesystem::path kFixture = std::filesystem::path(TAPLINE_SOURCE_DIR) / "tests/fixtures/level";

/// A short level in a project folder of its own (the fixture's files, and the base the
/// level places): a turn every beat or two, walls at the outer side of every turn.
std::filesystem::path buildShortLevel(float clearance) {
    game::LevelPlan plan;
    plan.taps = {0, 1.0, 2.0, 2.5, 3.0, 4.0, 5.0, 5.5, 6.0, 7.0};
    plan.end = 8.0;
    plan.lead = 0;
    plan.walls.on = true;
    plan.walls.clearance = clearance;
    std::ifstream in(kFixture / "base.json");
    std::stringstream ss;
    ss << in.rdbuf();
    ordered_json base = ordered_json::parse(ss.str());
    base["assets"].push_back({{"id", "wallMat"}, {"type", "Material"}, {"color", {1, 0.4, 0.4, 1}}});
    auto dir = uniqueTempDir("check");
    for (auto& e : std::filesystem::directory_iterator(kFixture)) std::filesystem::copy_file(e.path(), dir / e.path().filename());
    std::ofstream(dir / "base.json") << base.dump(1);
    std::ofstream(dir / "level.json") << game::buildLevel({"base.json", base}, plan).scene.dump();
    return dir / "level.json";
}

game::LevelCheckReport check(const std::filesystem::path& file,
                             game::TapList taps = {{0, 1.0, 2.0, 2.5, 3.0, 4.0, 5.0, 5.5, 6.0, 7.0}}, int threads = 0,
                             std::shared_ptr<SceneReadCache> cache = nullptr) {
    auto load = [&](World& world) {
        SceneReadOptions o;
        o.projectFolder = file.parent_path();
        o.cache = cache;
        auto loaded = loadSceneFile(world, file, o);
        const bool ok = loaded.ok();
        if (!ok) ADD_FAILURE() << problemsText(loaded.problems);
        else world.setScene(std::move(loaded.scene));
        return ok;
    };
    game::LevelCheckOptions o;
    o.frameRates = {30, 75, 144};
    o.jitters = {0.020};
    o.seeds = 12;
    o.maxShift = 0.100;
    o.maxSeconds = 20;
    o.threads = threads;
    return game::checkLevel(load, taps, o);
}

TEST(CheckLevel, WallsCloseToTheTurnsShowANarrowWindowAndTheSeedsThatLose) {
    game::LevelCheckReport roomy = check(buildShortLevel(1.2f));
    game::LevelCheckReport narrow = check(buildShortLevel(0.75f));
    EXPECT_TRUE(roomy.winsEverywhere()) << roomy.text();
    EXPECT_TRUE(narrow.winsEverywhere()) << "on time it still wins: " << narrow.text();

    EXPECT_GE(roomy.widestLate, 0.040) << roomy.text();
    EXPECT_LE(narrow.widestLate, 0.020) << narrow.text();
    EXPECT_LT(narrow.widestLate, roomy.widestLate);
    ASSERT_TRUE(narrow.firstLateLoss.death) << narrow.text();
    EXPECT_EQ(narrow.firstLateLoss.death->cause, "wall");

    // Twelve players who tap to the music with 20 ms errors: on the narrow track some lose,
    // and the report names them and where they died.
    ASSERT_EQ(narrow.jitter.size(), 2u);
    const auto& toMusic = narrow.jitter[0];
    EXPECT_FALSE(toMusic.watching);
    EXPECT_EQ(toMusic.runs, 12);
    ASSERT_FALSE(toMusic.losingSeeds.empty()) << narrow.text();
    EXPECT_EQ(toMusic.wins + static_cast<int>(toMusic.losingSeeds.size()), 12);
    const std::string text = narrow.text();
    EXPECT_NE(text.find("losing seeds: " + std::to_string(toMusic.losingSeeds[0])), std::string::npos) << text;
    EXPECT_NE(text.find("died (wall)"), std::string::npos) << text;
    EXPECT_GE(roomy.jitter[1].wins, narrow.jitter[1].wins) << "watching the line is easier on a roomy track";
}

TEST(CheckLevel, RunsSpreadOverThreadsGiveTheSameReportAsOneThread) {
    // Each run's world on a thread of its own, with its own program-wide state: a run
    // that saw another's (a carrier ride, a camera shake) or a result put back in the
    // wrong place would change the report. So would runs that share one read of the
    // level's files and saw what another run changed.
    const auto file = buildShortLevel(0.75f);
    const std::string one = check(file, {{0, 1.0, 2.0, 2.5, 3.0, 4.0, 5.0, 5.5, 6.0, 7.0}}, 1).text();
    EXPECT_EQ(check(file, {{0, 1.0, 2.0, 2.5, 3.0, 4.0, 5.0, 5.5, 6.0, 7.0}}, 5).text(), one);
    EXPECT_EQ(check(file, {{0, 1.0, 2.0, 2.5, 3.0, 4.0, 5.0, 5.5, 6.0, 7.0}}, 5, std::make_shared<SceneReadCache>()).text(), one);
}

// A watching player aims each tap at the corner the level's own tap turned the line at;
// where the line's turns by taps do not pair one to one with the taps, the report says
// so and gives no figures under that heading.
TEST(CheckLevel, WithoutOneTurnATapThereAreNoWatchingFiguresAndTheReportSaysWhy) {
    const std::filesystem::path level = buildShortLevel(1.2f);
    game::LevelCheckReport paired = check(level);
    EXPECT_TRUE(paired.noWatching.empty()) << paired.noWatching;
    ASSERT_EQ(paired.jitter.size(), 2u);
    EXPECT_TRUE(paired.jitter[1].watching);

    // A last tap after the gate never turns the line.
    game::LevelCheckReport unpaired = check(level, {{0, 1.0, 2.0, 2.5, 3.0, 4.0, 5.0, 5.5, 6.0, 7.0, 19.0}});
    ASSERT_TRUE(unpaired.winsEverywhere()) << unpaired.text();
    ASSERT_EQ(unpaired.jitter.size(), 1u) << "only the figures of tapping to the music";
    EXPECT_FALSE(unpaired.jitter[0].watching);
    EXPECT_EQ(unpaired.noWatching, "9 turns by taps for 10 taps after the start");
    EXPECT_NE(unpaired.text().find("watching the line: not measured: 9 turns by taps for 10 taps after the start"),
              std::string::npos)
        << unpaired.text();
}

}  // namespace
}  // namespace tap::test
