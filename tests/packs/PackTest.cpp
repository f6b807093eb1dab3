// Packing a level and adding it: the bundled first level (whose base and pictures lie
// in the project, outside nothing but their own folder) and a level made outside the
// project both go into one file, come out among the player's levels, and win there
// from their own taps with their results under the level's own keys.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/app/PlayerLevels.h"
#include "engine/app/SceneList.h"
#include "engine/base/JsonText.h"
#include "game/line/MainLine.h"
#include "game/menu/PlayerLevelShelf.h"
#include "level/LevelFiles.h"
#include "packs/PackFixtures.h"
#include "studio/HeadlessRun.h"
#include "studio/PackRead.h"
#include "studio/PackWrite.h"
#include "support/TestWorld.h"

namespace tap::test {
namespace {

namespace fs = std::filesystem;

// Packs `level`, adds the pack to `levels` and plays the added level from its taps
// through the scene loader, as the menu starts it. Returns the added level.
PlayerLevel packAddAndWin(const fs::path& level, const fs::path& pack, const fs::path& levels,
                          const game::PackOptions& options) {
    game::PackWriteResult packed = game::writePack(level, pack, options);
    EXPECT_TRUE(packed.ok()) << problemsText(packed.problems);
    game::PackUnpack added = game::unpackPack(pack, levels);
    EXPECT_TRUE(added.ok()) << problemsText(added.problems);
    PlayerLevel l = readPlayerLevel(added.folder);
    EXPECT_TRUE(l.playable()) << l.problem;
    if (!l.playable()) return l;

    auto world = makeWorld();
    int number = game::addPlayerLevelScene(*world, l);
    EXPECT_TRUE(world->service<SceneList>().load(number));
    world->step(1.f / 60);
    auto line = world->findFirst<game::MainLine>();
    EXPECT_TRUE(line);
    if (!line) return l;
    EXPECT_EQ(line->PerSet, l.perKey()) << "the results go under the level's own keys";
    std::string error;
    auto taps = game::TapList::read(l.folder / l.manifest->tapsFile, &error);
    EXPECT_TRUE(taps) << error;
    game::HeadlessRunOptions run;
    run.maxSeconds = 120;
    game::RunSummary s = game::playHeadless(*world, *taps, run);
    EXPECT_TRUE(s.won()) << s.text();
    EXPECT_EQ(world->prefs().getInt(l.perKey()), 100);
    EXPECT_EQ(world->prefs().getInt(l.diaKey()), s.diamonds);
    return l;
}

TEST(Pack, TheBundledFirstLevelPacksAddsAndWinsFromItsTaps) {
    ScratchFolder scratch;
    game::PackOptions options;
    options.nameEn = "First Light";
    options.nameZh = "晨光";
    options.author = "Tapline";
    options.musicTitle = "Dawn";
    // One frame rate and no tap errors: the manifest's check, kept short for a test.
    options.check.frameRates = {60};
    options.check.jitters = {};
    PlayerLevel l = packAddAndWin(kLevel, scratch / "first.tapline", scratch / "levels", options);
    ASSERT_TRUE(l.manifest);
    EXPECT_EQ(l.id, "first");
    EXPECT_EQ(l.name, "First Light");
    EXPECT_EQ(l.manifest->nameZh, "晨光");
    EXPECT_EQ(l.manifest->author, "Tapline");
    EXPECT_EQ(l.manifest->musicTitle, "Dawn");
    EXPECT_EQ(l.manifest->tapCount, static_cast<int>(game::TapList::read(kLevel / "taps.txt", nullptr)->times.size()));
    EXPECT_EQ(l.manifest->check["winsAt"], nlohmann::ordered_json::array({60.0}));
    EXPECT_GT(l.manifest->check["widestLate"].get<double>(), 0);

    // Only what the level uses: not its plan or score, and every path inside the pack.
    EXPECT_FALSE(fs::exists(l.folder / "plan.json"));
    EXPECT_FALSE(fs::exists(l.folder / "score.txt"));
    EXPECT_TRUE(fs::exists(l.folder / "base.json"));
    std::string scene, error;
    ASSERT_TRUE(readTextFile(l.folder / "level.json", scene, error));
    EXPECT_EQ(scene.find("levels/first/"), std::string::npos);
    EXPECT_NE(scene.find("\"instance\": \"base.json\""), std::string::npos);
}

TEST(Pack, ALevelMadeOutsideTheProjectPacksAddsAndWins) {
    ScratchFolder scratch;
    makeLevelFolder(scratch / "My Level");
    game::PackOptions options;
    options.runCheck = false;
    PlayerLevel l = packAddAndWin(scratch / "My Level", scratch / "mine.tapline", scratch / "levels", options);
    EXPECT_EQ(l.id, "my-level");
    EXPECT_EQ(l.name, "My Level");
    EXPECT_TRUE(l.manifest && l.manifest->check.empty());
}

TEST(Pack, FilesFromElsewhereInTheProjectGoUnderSharedAndThePackIsTheSameEachTime) {
    // The timing demo's base takes the first level's pictures and sounds.
    ScratchFolder scratch;
    game::PackOptions options;
    options.runCheck = false;
    game::PackWriteResult a = game::writePack(kContent / "demos/timing", scratch / "a.tapline", options);
    ASSERT_TRUE(a.ok()) << problemsText(a.problems);
    EXPECT_NE(std::find(a.files.begin(), a.files.end(), "shared/levels/first/crown_lit.png"), a.files.end());
    EXPECT_NE(std::find(a.files.begin(), a.files.end(), "base.json"), a.files.end());
    game::PackUnpack added = game::unpackPack(scratch / "a.tapline", scratch / "levels");
    ASSERT_TRUE(added.ok()) << problemsText(added.problems);

    game::PackWriteResult b = game::writePack(kContent / "demos/timing", scratch / "b.tapline", options);
    ASSERT_TRUE(b.ok());
    std::ifstream fa(scratch / "a.tapline", std::ios::binary), fb(scratch / "b.tapline", std::ios::binary);
    EXPECT_TRUE(std::equal(std::istreambuf_iterator<char>(fa), {}, std::istreambuf_iterator<char>(fb), {}));
}

TEST(Pack, AddingALevelOfANameAlreadyThereAsksForReplace) {
    ScratchFolder scratch;
    makeLevelFolder(scratch / "mine");
    game::PackOptions options;
    options.runCheck = false;
    ASSERT_TRUE(game::writePack(scratch / "mine", scratch / "mine.tapline", options).ok());
    ASSERT_TRUE(game::unpackPack(scratch / "mine.tapline", scratch / "levels").ok());
    std::ofstream(scratch / "levels/mine/note.txt") << "kept until replaced";
    game::PackUnpack again = game::unpackPack(scratch / "mine.tapline", scratch / "levels");
    ASSERT_FALSE(again.ok());
    EXPECT_NE(again.problems.front().message.find("--replace"), std::string::npos);
    EXPECT_TRUE(fs::exists(scratch / "levels/mine/note.txt"));
    game::UnpackOptions replace;
    replace.replace = true;
    EXPECT_TRUE(game::unpackPack(scratch / "mine.tapline", scratch / "levels", replace).ok());
    EXPECT_FALSE(fs::exists(scratch / "levels/mine/note.txt"));
    EXPECT_EQ(listing(scratch / "levels").find(".unpack"), std::string::npos);
    EXPECT_EQ(listing(scratch / "levels").find(".replaced"), std::string::npos);
}

TEST(Pack, ALevelWhoseFileIsMissingIsNotPacked) {
    ScratchFolder scratch;
    makeLevelFolder(scratch / "mine");
    fs::remove(scratch / "mine/crash.ogg");
    game::PackOptions options;
    options.runCheck = false;
    game::PackWriteResult r = game::writePack(scratch / "mine", scratch / "mine.tapline", options);
    ASSERT_FALSE(r.ok());
    EXPECT_NE(problemsText(r.problems).find("crash.ogg"), std::string::npos);
    EXPECT_FALSE(fs::exists(scratch / "mine.tapline"));
}

}  // namespace
}  // namespace tap::test
