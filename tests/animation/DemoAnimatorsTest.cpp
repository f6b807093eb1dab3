// The animators' demo level (content/demos/animators/): played with its taps, every
// animator in it does its job at its moment of the music, and three moments drawn
// show them where the camera looks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <unistd.h>

#include <stb/stb_image.h>

#include "animation/AnimatorFixture.h"
#include "engine/app/LiveApp.h"
#include "engine/app/Screenshot.h"
#include "engine/io/Project.h"
#include "engine/io/SceneFile.h"
#include "engine/render/Camera.h"
#include "engine/render/gl/View.h"
#include "game/animation/DistanceAnimators.h"
#include "game/animation/MusicAnimators.h"
#include "game/animation/ZoneAnimators.h"
#include "game/line/FollowCamera.h"
#include "game/line/MainLine.h"
#include "studio/HeadlessRun.h"
#include "support/DemoPictures.h"
#include "support/TestWorld.h"

namespace tap::test {
namespace {

namespace fs = std::filesystem;

const fs::path kContent = fs::path(TAPLINE_SOURCE_DIR) / "content";
const fs::path kDemo = kContent / "demos/animators";

// A failed read is recorded as a test failure but does not stop the caller, which carries on with
// an empty tap list.
game::TapList demoTaps() {
    std::string error;
    auto taps = game::TapList::read(kDemo / "taps.txt", &error);
    EXPECT_TRUE(taps) << error;
    return taps ? *taps : game::TapList{};
}

// The scene is handed to the world only when it loaded without problems. The caller wraps the
// result in ASSERT_TRUE, because the lookups that follow need the level's objects to exist.
bool loadDemo(World& world) {
    auto loaded = loadSceneFile(world, kDemo / "level.json");
    EXPECT_TRUE(loaded.ok()) << problemsText(loaded.problems);
    if (!loaded.ok()) return false;
    world.setScene(std::move(loaded.scene));
    return true;
}

// Needs a loaded scene with a MainLine whose start_audio is set; neither is checked here. The
// music's own clock is read, so the times in the table below are music times, not seconds since
// the test began.
double musicOf(World& w) { return w.findFirst<game::MainLine>()->start_audio->preciseTime(); }

TEST(AnimatorsDemo, EveryAnimatorDoesItsJobAtItsMomentOfTheMusic) {
    auto world = makeWorld();
    ASSERT_TRUE(loadDemo(*world));
    World& w = *world;
    // Looks the object up afresh at every call, so a check sees the object as it stands when its
    // moment is reached, not when the table is built.
    auto obj = [&](const char* name) { return w.scene().find(name); };
    struct Moment {
        double at;
        const char* what;
        std::function<::testing::AssertionResult()> check;
    };
    // Rows must stay in rising order of `at`, because the world is only played forward. A row with
    // an earlier time than the one above it would be checked at the later time. Rows that share a
    // time, such as the two at 7.7, are checked in the same state with no frame between them. The
    // wider tolerances belong to objects that need not be exactly at their target at that moment,
    // like the lift at 14.1.
    const std::vector<Moment> moments = {
        {2.9, "the pillar waits below the ground",
         [&] { return near(obj("Rising Pillar (MovingPos)").position(), {5, -6, 35}); }},
        {4.2, "the pillar has risen", [&] { return near(obj("Rising Pillar (MovingPos)").position(), {5, 1, 35}); }},
        {5.7, "the slab has tipped", [&] { return sameTurn(obj("Tipping Slab (RotateRot)").eulerAngles(), {70, 45, 0}); }},
        {7.7, "the cube has grown", [&] { return near(obj("Growing Cube (ScaleSiz)").localScale(), {3, 3, 3}); }},
        {7.7, "the beacon has vanished", [&] { return near(obj("Vanishing Beacon (ScaleSelf)").localScale(), {0, 0, 0}); }},
        {9.2, "the crate has slid", [&] { return near(obj("Crate").position(), {38, 0.75f, 44}); }},
        {9.2, "the moon has gone half way round", [&] { return near(obj("Moon").position(), {28, 4, 62}, 1e-2f); }},
        {11.5, "the camera has risen",
         [&] { return near(obj("Camera Pivot").get<game::follow>()->Vector, {0, 4, 0}); }},
        {14.1, "the lift is up", [&] { return near(obj("Lift").position(), {69, 4, 71}, 0.2f); }},
        {14.3, "the camera has swung round", [&] { return sameTurn(obj("Camera Pivot").eulerAngles(), {0, 105, 0}); }},
        {16.3, "the lift is back", [&] { return near(obj("Lift").position(), {69, 0, 71}); }},
        {16.75, "the pulse has swelled", [&] { return near(obj("Pulse").localScale(), {3, 3, 3}); }},
        {17.3, "the windmill went round", [&] { return sameTurn(obj("Windmill Blade").eulerAngles(), {0, 45, 270}); }},
        {17.6, "the door has slid up", [&] { return near(obj("Sliding Door (PosMoving)").position(), {89, 4.5f, 91}); }},
        {18.6, "the signal arm is down", [&] { return sameTurn(obj("Signal Arm (RotRotate)").eulerAngles(), {0, 45, 90}); }},
        {19.7, "the spinner has turned", [&] { return sameTurn(obj("Spinner (ScaleScaler)").eulerAngles(), {0, 135, 0}); }},
        {21.2, "the camera has swung back", [&] { return sameTurn(obj("Camera Pivot").eulerAngles(), {0, 45, 0}); }},
        {22.5, "the flag has bowed", [&] { return sameTurn(obj("Bowing Flag (dis_rotate)").eulerAngles(), {60, 45, 0}); }},
        {23.0, "the bloom has opened", [&] { return near(obj("Bloom (dis_scale)").localScale(), {3, 3, 3}, 0.05f); }},
    };
    // Where the random movers stand before the line comes: off their homes.
    std::vector<Ref<game::RandomMover>> movers = w.findAll<game::RandomMover>();
    // Stops the test on a wrong count: the loops over `movers` would pass without checking
    // anything if the list were empty.
    ASSERT_EQ(movers.size(), 7u);
    const game::TapList taps = demoTaps();
    game::HeadlessRunOptions o;
    // Caps each playHeadless call at 1/60 s, so the loop below can look at the music time between
    // short steps and stop soon after the moment it waits for.
    o.maxSeconds = 1.0 / 60;
    game::RunSummary s;
    for (const Moment& m : moments) {
        while (musicOf(w) < m.at && !w.findFirst<game::MainLine>()->Win) s = game::playHeadless(w, taps, o);
        EXPECT_TRUE(m.check()) << m.what << " at " << m.at << " s";
        // Up to the row at 19.7 every mover must still be off its home. The rows from 21.2 on skip
        // this, since a mover flies home once the line comes near.
        if (m.at < 20) {
            for (auto& mv : movers) EXPECT_FALSE(near(mv.object().position(), mv->home())) << mv.object().name();
        }
    }
    // A cap long enough for one call to play the rest of the level. The summary from this call
    // replaces those of the short steps and is the one asserted below.
    o.maxSeconds = 60;
    s = game::playHeadless(w, taps, o);
    EXPECT_TRUE(s.won()) << s.text();
    EXPECT_EQ(s.hookFailures, 0u);
    // Both halves matter: `fired` shows that the line set the mover off, and the position shows
    // that its flight ended where it began.
    for (auto& mv : movers) {
        EXPECT_TRUE(mv->fired()) << mv.object().name() << " was reached by the line";
        EXPECT_TRUE(near(mv.object().position(), mv->home())) << mv.object().name() << " is home";
    }
}

// --- three moments drawn

constexpr int W = 320, H = 180;

using Shot = DemoShot;
// Pictures are drawn at W by H, the same constants colourOf uses for the camera's aspect and for
// its pixel lookup, so the two must change together.
Shot shootAt(double at) { return shootDemoAt("demos/animators", at, 1, W, H); }

/// The colour where the centre of the named object shows.
Px colourOf(Shot& s, const char* name) {
    SceneObject o = s.world->scene().find(name);
    // The cast keeps the aspect at 320 / 180 = 1.78; integer division would give 1 and shift the
    // projected points.
    View v = View::ofCamera(*Camera::main(s.world->scene()), static_cast<float>(W) / H);
    glm::vec2 p;
    // The test for a missing object comes first, so its position is never asked for. The 0 to 1
    // bounds then keep the pixel lookup inside the image.
    if (!o || !v.project(toGlm(o.position()), p) || p.x < 0 || p.x > 1 || p.y < 0 || p.y > 1) {
        ADD_FAILURE() << name << " is not in view";
        return {};
    }
    // The projected y grows upward while image rows count from the top, hence 1 - p.y: y 1 reads
    // row 0 and y 0 reads row 179. The pixel holds whatever was drawn in front there, so a hidden
    // object gives another's colour and fails its check.
    const uint8_t* c = s.image.at(static_cast<int>(p.x * (W - 1)), static_cast<int>((1 - p.y) * (H - 1)));
    return {c[0] / 255.f, c[1] / 255.f, c[2] / 255.f};
}


TEST(AnimatorsDemoPicture, TheRisenPillarTheLiftSeenFromTheSwungCameraAndTheOpenBloomShow) {
    {
        SCOPED_TRACE("4.6 s: the pillar has risen beside the track");
        Shot s = shootAt(4.6);
        ASSERT_FALSE(s.image.pixels.empty());
        Px p = colourOf(s, "Rising Pillar (MovingPos)");
        // Channels are compared with each other, not with exact values, which leaves room for
        // shading: 0.8, 0.5, 0.3 passes, while an even grey fails.
        EXPECT_TRUE(p.r > 0.55f && p.r > p.g + 0.15f && p.g > p.b + 0.1f) << "orange: " << p;
    }
    {
        SCOPED_TRACE("14.3 s: the camera has swung; the lift is up");
        Shot s = shootAt(14.3);
        ASSERT_FALSE(s.image.pixels.empty());
        EXPECT_TRUE(sameTurn(s.world->scene().find("Camera Pivot").eulerAngles(), {0, 105, 0}, 1e-3f));
        EXPECT_GT(s.world->scene().find("Lift").position().y, 3.5f);
        Px p = colourOf(s, "Lift");
        EXPECT_TRUE(p.g > p.r + 0.2f && p.b > p.r + 0.2f) << "cyan: " << p;
    }
    {
        SCOPED_TRACE("22.5 s: the bloom has opened as the line came near");
        Shot s = shootAt(22.5);
        ASSERT_FALSE(s.image.pixels.empty());
        // The bloom may still be growing here; the table above expects its full scale of 3 only at
        // 23.0 s.
        EXPECT_GT(s.world->scene().find("Bloom (dis_scale)").localScale().x, 2.f);
        Px p = colourOf(s, "Bloom (dis_scale)");
        EXPECT_TRUE(p.g > p.r + 0.15f && p.g > p.b + 0.15f) << "green: " << p;
    }
}

}  // namespace
}  // namespace tap::test
