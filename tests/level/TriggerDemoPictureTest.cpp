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
#include "game/tools/HeadlessRun.h"
#include "game/triggers/CarrierRides.h"
#include "level/LevelFiles.h"
#include "support/TestWorld.h"

namespace tap::test {
namespace {

constexpr int W = 320, H = 180;
const std::filesystem::path kDemo = kContent / "demos/triggers";

struct Px {
    float r, g, b;
};

struct Shot {
    std::unique_ptr<World> world;
    Image image;
};

/// The demo played with its taps up to music time `at`, and the frame drawn then.
Shot shootAt(double at) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    Shot s{makeWorld(), {}};
    auto loaded = loadSceneFile(*s.world, kDemo / "level.json");
    if (!loaded.ok()) {
        ADD_FAILURE() << problemsText(loaded.problems);
        return s;
    }
    s.world->setScene(std::move(loaded.scene));
    std::string error;
    auto taps = game::TapList::read(kDemo / "taps.txt", &error);
    if (!taps) {
        ADD_FAILURE() << error;
        return s;
    }
    auto project = readProject(kContent / "project.json");
    auto png = std::filesystem::temp_directory_path() /
               ("trigger-demo-" + std::to_string(::getpid()) + "-" + std::to_string(static_cast<int>(at * 10)) + ".png");
    std::filesystem::remove(png);
    LiveOptions o;
    o.window.width = W;
    o.window.height = H;
    o.window.vsync = false;
    if (project.project) {
        o.fontFile = project.project->fontFile;
        o.fontFace = project.project->fontFace;
    }
    World& world = *s.world;
    o.clock = [&world] {
        auto line = world.findFirst<game::MainLine>();
        return line && line->start_audio ? line->start_audio->preciseTime() : world.time();
    };
    // The base takes the first tap, the runner the second once it is let go.
    auto start = std::make_shared<game::StartTaps>(taps->times, world);
    EXPECT_EQ(start->count(), 2u);
    o.beforeFrame = [start](World& w) { start->feed(w); };
    for (size_t i = start->count(); i < taps->times.size(); ++i) o.script.tapAt(taps->times[i]);
    o.fixedFps = 60;
    o.screenshotFile = png;
    o.screenshotAt = at;
    o.stopAfter = at + 1;
    LiveResult r = runLive(world, o);
    EXPECT_EQ(r.exitCode, 0) << "no window or no GL here: " << r.error;
    EXPECT_TRUE(r.screenshotWritten);
    int w = 0, h = 0, n = 0;
    stbi_uc* data = stbi_load(png.string().c_str(), &w, &h, &n, 4);
    if (!data) {
        ADD_FAILURE() << "no picture at " << png;
        return s;
    }
    s.image = Image{w, h, std::vector<uint8_t>(data, data + static_cast<size_t>(w) * h * 4)};
    stbi_image_free(data);
    std::filesystem::remove(png);
    return s;
}

/// The picture's colour where a world point shows.
Px seen(const Shot& s, Vec3 world) {
    View v = View::ofCamera(*Camera::main(s.world->scene()), static_cast<float>(W) / H);
    glm::vec2 p;
    if (!v.project(toGlm(world), p)) {
        ADD_FAILURE() << "the point is not in view";
        return {};
    }
    const int x = std::clamp(static_cast<int>(p.x * W), 0, W - 1), y = std::clamp(static_cast<int>((1 - p.y) * H), 0, H - 1);
    const uint8_t* px = s.image.at(x, y);
    return {px[0] / 255.f, px[1] / 255.f, px[2] / 255.f};
}

std::ostream& operator<<(std::ostream& os, Px p) { return os << "(" << p.r << ", " << p.g << ", " << p.b << ")"; }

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
