// The line-trigger demo level drawn at two moments of its music, played with its own
// taps: the line on the raft over the gap, its orange trail behind it, and the line in
// the cart, with no trail behind it while the ride holds the trail still.
#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

#include <stb/stb_image.h>

#include "engine/app/LiveApp.h"
#include "engine/app/Screenshot.h"
#include "engine/audio/AudioPlayer.h"
#include "engine/io/Project.h"
#include "engine/io/SceneFile.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/render/gl/View.h"
#include "game/core/ProgramState.h"
#include "game/line/MainLine.h"
#include "studio/HeadlessRun.h"
#include "game/triggers/CarrierRides.h"
#include "support/DemoPictures.h"
#include "level/LevelFiles.h"
#include "support/TestWorld.h"

namespace tap::test {
namespace {

using Shot = DemoShot;
constexpr int W = 320, H = 180;
Shot shootAt(double at) { return shootDemoAt("demos/triggers", at, 2, W, H); }
Px seen(const Shot& s, Vec3 world) { return seenIn(s, world); }

bool isLineBlue(Px p) { return p.b > p.r + 0.25f && p.b > p.g + 0.15f; }
bool isOrange(Px p) { return p.r > 0.7f && p.g > 0.3f && p.g < 0.75f && p.b < 0.35f; }
bool isRed(Px p) { return p.r > 0.5f && p.g < 0.3f && p.b < 0.35f; }
bool isBrown(Px p) { return p.r > 0.3f && p.r > p.g + 0.1f && p.g > p.b + 0.05f && p.r < 0.8f; }

}  // namespace

TEST(TriggerDemoPicture, TheRaftCarriesTheLineOverTheGapAndTheCartHoldsTheTrail) {
    {
        SCOPED_TRACE("on the raft, 14 s in: heading -x over the gap");
        Shot s = shootAt(14.0);
        ASSERT_FALSE(s.image.pixels.empty());
        auto line = s.world->findFirst<game::MainLine>();
        ASSERT_TRUE(line);
        SceneObject raft = s.world->scene().find("Scenery/Raft");
        ASSERT_TRUE(raft);
        EXPECT_TRUE(s.world->scene().find("Triggers/Raft Ride (Translations)").get<game::Translations>()->riding());
        const Vec3 p = line->object().position();
        RaycastHit hit;
        ASSERT_TRUE(s.world->service<Physics>().raycast(p, {0, -1, 0}, 2, &hit));
        EXPECT_EQ(hit.object, raft) << "nothing but the raft under the line";
        EXPECT_NEAR(p.y, 0.5f, 0.02f);
        Px head = seen(s, p);
        EXPECT_TRUE(isLineBlue(head)) << head;
        Px under = seen(s, p + Vec3{0, -0.5f, -0.75f});  // the raft's top, on the camera's side of the line
        EXPECT_TRUE(isBrown(under)) << under;
        Px behind = seen(s, p + Vec3{2.5f, 0, 0});  // the trail since the orange-trail zone
        EXPECT_TRUE(isOrange(behind)) << behind;
    }
    {
        SCOPED_TRACE("in the cart, 17.2 s in: heading +z");
        Shot s = shootAt(17.2);
        ASSERT_FALSE(s.image.pixels.empty());
        auto line = s.world->findFirst<game::MainLine>();
        ASSERT_TRUE(line);
        EXPECT_TRUE(game::TransporterWith::OK) << "the cart ride holds the trail";
        EXPECT_FALSE(line->LineBody.activeSelf()) << "the turn at 17 s made a hidden segment";
        const Vec3 p = line->object().position();
        Px head = seen(s, p + Vec3{0, 0.4f, 0});
        EXPECT_TRUE(isLineBlue(head)) << head;
        Px cart = seen(s, p + Vec3{0, 0.1f, -0.9f});  // the back of the cart
        EXPECT_TRUE(isRed(cart)) << cart;
        Px trail = seen(s, p + Vec3{0, 0.5f, -1.8f});  // where a trail would stand behind the cart
        EXPECT_FALSE(isOrange(trail)) << trail;
        EXPECT_FALSE(isLineBlue(trail)) << trail;
    }
}

}  // namespace tap::test
