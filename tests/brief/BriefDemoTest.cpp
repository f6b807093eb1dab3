// The brief scripts demo (content/demos/brief/): its script reads, stores its own
// trigger times at load, and plays every entry by the time its taps win the level; the
// scenery the relative entries moved is back where the level maker placed it.
#include <gtest/gtest.h>

#include "engine/io/SceneFile.h"
#include "game/animation/BriefAnimation.h"
#include "studio/HeadlessRun.h"
#include "level/LevelFiles.h"
#include "support/TestWorld.h"

namespace tap::game {
namespace {

TEST(BriefDemo, TheWinningRunPlaysEveryEntryOfTheScript) {
    const auto dir = test::kContent / "demos/brief";
    std::string error;
    auto taps = TapList::read(dir / "taps.txt", &error);
    ASSERT_TRUE(taps) << error;
    auto world = test::makeWorld();
    auto loaded = loadSceneFile(*world, dir / "level.json");
    ASSERT_TRUE(loaded.ok()) << problemsText(loaded.problems);
    world->setScene(std::move(loaded.scene));
    auto brief = world->findFirst<BriefAnimation>();
    ASSERT_TRUE(brief);
    ASSERT_GE(brief->animations.size(), 20u);
    SceneObject pillar = world->scene().find("Scenery/Rising Pillar L");
    ASSERT_TRUE(pillar);
    const Vec3 placed = pillar.position();

    RunSummary s = playHeadless(*world, *taps, {});
    EXPECT_TRUE(s.won()) << s.text();
    EXPECT_TRUE(brief->hasRead());
    EXPECT_EQ(static_cast<size_t>(brief->playPosition()), brief->animations.size())
        << "an entry blocked the rest: entry " << brief->playPosition();
    EXPECT_EQ(pillar.position(), placed);
}

}  // namespace
}  // namespace tap::game
