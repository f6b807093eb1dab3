// A won run's best results reach the player's prefs file in the frame of the win: a
// crash or a kill right after it loses nothing.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include "engine/prefs/Prefs.h"
#include "game/line/MainLine.h"
#include "level/LevelFiles.h"
#include "support/TestWorld.h"

namespace tap::test {
namespace {

struct Results {
    int percentage, diamonds, crowns;
};

Results stored(const std::filesystem::path& file) {
    Prefs p(file);
    return {p.getInt("first_level_per"), p.getInt("first_level_dia"), p.getInt("first_level_cro")};
}

/// Wins the first level with its taps in a world that keeps its prefs in `file`, and
/// the process is killed in the frame the line wins, while the world is still there.
[[noreturn]] void winFirstLevelAndDie(const std::filesystem::path& file) {
    WorldOptions o;
    o.prefsFile = file;
    auto world = makeWorld(o);
    if (!loadFirstLevel(*world)) std::_Exit(3);
    game::HeadlessRunOptions ho;
    ho.maxSeconds = 120;
    if (game::playHeadless(*world, firstLevelTaps(), ho).won()) std::raise(SIGKILL);
    std::_Exit(4);
}

TEST(SavedResults, AWinIsInThePrefsFileWhenItsFrameEnds) {
    auto dir = uniqueTempDir("tapline-saved-win");
    auto file = dir / "prefs.json";
    WorldOptions o;
    o.prefsFile = file;
    auto world = makeWorld(o);
    ASSERT_TRUE(loadFirstLevel(*world));
    game::HeadlessRunOptions ho;
    ho.maxSeconds = 120;
    ASSERT_TRUE(game::playHeadless(*world, firstLevelTaps(), ho).won());
    // The world is still there and nothing has quit or switched scenes.
    ASSERT_FALSE(world->quitRequested());
    Results r = stored(file);
    EXPECT_EQ(r.percentage, 100);
    EXPECT_EQ(r.diamonds, 10);
    EXPECT_EQ(r.crowns, 3);
    // The frames after the win leave the file alone: the results are kept already.
    const uint64_t saves = world->prefs().saves();
    stepFrames(*world, 120);
    EXPECT_EQ(world->prefs().saves(), saves);
}

TEST(SavedResults, AProcessKilledRightAfterAWinHasItsResultsOnTheDisk) {
    auto dir = uniqueTempDir("tapline-saved-kill");
    auto file = dir / "prefs.json";
    // A forked child plays, and is killed by the system at once after the frame of the
    // win: no quit, no destructor, no exit handler runs.
    EXPECT_EXIT(winFirstLevelAndDie(file), ::testing::KilledBySignal(SIGKILL), "");
    Results r = stored(file);
    EXPECT_EQ(r.percentage, 100);
    EXPECT_EQ(r.diamonds, 10);
    EXPECT_EQ(r.crowns, 3);
}

}  // namespace
}  // namespace tap::test
