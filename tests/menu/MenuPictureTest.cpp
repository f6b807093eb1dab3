// The bundled menu drawn through a real (offscreen) GL context: the level select with
// its colour, model and play button, the settings page after a press on its tab, and
// the quality button taking the drawing from the highest level to the lowest.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <unistd.h>

#include <stb/stb_image.h>

#include "engine/app/LiveApp.h"
#include "engine/app/Screenshot.h"
#include "engine/app/Window.h"
#include "engine/io/Project.h"
#include "engine/io/SceneFile.h"
#include "engine/render/Quality.h"
#include "engine/render/Screen.h"
#include "engine/render/gl/GlRenderer.h"
#include "game/menu/SettingsPanels.h"
#include "level/LevelFiles.h"
#include "menu/MenuWorld.h"
#include "support/TestWorld.h"

namespace tap::test {
namespace {

// A quarter of the 1920 x 1080 canvas in each direction, so one pixel covers 4 canvas units.
constexpr int W = 480, H = 270;

struct Px {
    float r, g, b;
};

// Coordinates outside the picture are moved to its nearest edge. The picture must have at least
// one pixel, as the clamp has no valid range without one.
Px pixel(const Image& img, int x, int y) {
    const uint8_t* p = img.at(std::clamp(x, 0, img.width - 1), std::clamp(y, 0, img.height - 1));
    return {p[0] / 255.f, p[1] / 255.f, p[2] / 255.f};
}

/// The pixel at canvas units (1920 x 1080, from the bottom left).
Px at(const Image& img, float cx, float cy) {
    // Canvas y counts from the bottom and picture rows from the top, hence H minus the scaled
    // value. The play button at (770, 250) gives 192.5 and 270 - 62.5 = 207.5, cut to pixel (192,
    // 207).
    return pixel(img, static_cast<int>(cx * W / 1920), static_cast<int>(H - cy * H / 1080));
}

// The largest difference in a single channel, so a limit such as 0.03 holds for red, green and
// blue each.
float diff(Px a, Px b) { return std::max({std::fabs(a.r - b.r), std::fabs(a.g - b.g), std::fabs(a.b - b.b)}); }

std::unique_ptr<World> loadMenu() {
    // The 0 keeps a value already set in the environment, so a run can still choose another
    // driver. Both must be set before SDL starts up.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    auto world = makeWorld();
    SceneReadOptions o;
    o.projectFolder = kContent;
    o.buildIndex = 0;
    auto loaded = loadSceneFile(*world, kContent / "menu/menu.json", o);
    // A failed load is recorded and the world returned without the menu, since a fatal ASSERT
    // cannot be used in a function that returns a value.
    if (!loaded.ok()) ADD_FAILURE() << problemsText(loaded.problems);
    else world->setScene(std::move(loaded.scene));
    return world;
}

/// The menu run live with `script` until `seconds`, and the frame drawn then.
Image shoot(World& world, double seconds, InputScript script = {}) {
    // The process id and the time keep tests running side by side from writing the same file.
    auto png = std::filesystem::temp_directory_path() /
               ("menu-" + std::to_string(::getpid()) + "-" + std::to_string(static_cast<int>(seconds * 100)) + ".png");
    // An older picture is removed first, so that a run which writes nothing cannot pass with a
    // stale one.
    std::filesystem::remove(png);
    LiveOptions o;
    o.window = {W, H, false, false, true, "menu test"};
    auto project = readProject(kContent / "project.json");
    if (project.project) {
        o.fontFile = project.project->fontFile;
        o.fontFace = project.project->fontFace;
    }
    o.script = std::move(script);
    // With fixed steps the script's times and the moment of the picture fall on the same frames
    // however fast the machine is.
    o.fixedFps = 60;
    o.screenshotFile = png;
    o.screenshotAt = seconds;
    LiveResult r = runLive(world, o);
    EXPECT_EQ(r.exitCode, 0) << "no window or no GL here: " << r.error;
    int w = 0, h = 0, n = 0;
    // The 4 asks for RGBA whatever the file holds, so the buffer is w * h * 4 bytes long
    // regardless of n.
    stbi_uc* data = stbi_load(png.string().c_str(), &w, &h, &n, 4);
    if (!data) {
        ADD_FAILURE() << "no picture at " << png;
        return {};
    }
    // The pixels are copied into the vector before the decoder's buffer is freed. The cast comes
    // first so the product is computed in size_t.
    Image img{w, h, std::vector<uint8_t>(data, data + static_cast<size_t>(w) * h * 4)};
    stbi_image_free(data);
    std::filesystem::remove(png);
    return img;
}

const Px kFirstLevelColour{0.40f, 0.34f, 0.60f};

TEST(MenuPicture, TheLevelSelectShowsTheLevelsColourItsModelAndThePlayButton) {
    auto world = loadMenu();
    Image img = shoot(*world, 0.5);
    ASSERT_FALSE(img.pixels.empty());
    // A pixel close to the corner, where only the camera's background is expected.
    EXPECT_LT(diff(pixel(img, 3, 3), kFirstLevelColour), 0.03f) << "the camera takes the level's colour";
    Px play = at(img, 960 - 190, 250);  // the play button, beside its label
    EXPECT_GT(play.r, 0.9f);
    EXPECT_GT(play.g, 0.7f);
    EXPECT_LT(play.b, 0.45f);
    // The model fills the middle of the picture.
    int other = 0, total = 0;
    // The middle block has 160 columns and 54 rows, 8640 pixels in all. More than half of them
    // must differ clearly from the background, which an empty scene could not achieve.
    for (int y = H * 2 / 5; y < H * 3 / 5; ++y)
        for (int x = W / 3; x < W * 2 / 3; ++x, ++total) other += diff(pixel(img, x, y), kFirstLevelColour) > 0.1f;
    EXPECT_GT(other, total / 2);
}

TEST(MenuPicture, APressOnTheSettingsTabSlidesInTheSettingsPage) {
    auto world = loadMenu();
    InputScript script;
    // Input uses pixels from the top left, so canvas y is flipped as in at(): the tab at (1150,
    // 70) becomes (287.5, 252.5).
    Vec2 tab{(960 + 190) * W / 1920.f, H - 70 * H / 1080.f};
    script.at(0.3, {InputEvent::Type::PointerDown, Key::None, tab});
    // Three frames after the press at 60 a second. The picture at 1.0 s then leaves 0.65 s for the
    // slide.
    script.at(0.35, {InputEvent::Type::PointerUp, Key::None, tab});
    Image img = shoot(*world, 1.0, std::move(script));
    ASSERT_FALSE(img.pixels.empty());
    EXPECT_TRUE(world->findFirst<game::LowerSetting>()->NowIsSetting);
    Px play = at(img, 960 - 190, 250);
    // The same place and the same limits as in the test above, now expected not to match.
    EXPECT_FALSE(play.r > 0.9f && play.g > 0.7f && play.b < 0.45f) << "the play button slid away";
    Px backdrop = at(img, 960 - 480, 540 + 60);  // the settings page's dark backdrop
    EXPECT_LT(backdrop.r + backdrop.g + backdrop.b, 0.9f);
    Px quality = at(img, 960 - 300, 540 + 200);  // the quality button, lighter than the backdrop
    // Compared with the backdrop and not with a fixed colour, so the check only asks for the
    // contrast that makes the button visible.
    EXPECT_GT(quality.r + quality.g + quality.b, backdrop.r + backdrop.g + backdrop.b + 0.2f);
}

TEST(MenuPicture, TheQualityButtonTakesTheDrawingFromTheHighestLevelToTheLowest) {
    auto world = loadMenu();
    // The window comes before the renderer, because GL calls need a current context.
    Window window;
    std::string error;
    ASSERT_TRUE(window.open({W, H, false, false, true, "menu quality"}, &error)) << error;
    GlRenderer renderer(*world);
    // This test drives the world without runLive, so it tells Screen the size itself.
    world->service<Screen>().width = W;
    world->service<Screen>().height = H;
    // Starts at the highest level, so that a single press has to wrap round to level 0.
    world->service<Quality>().setLevel(5);
    stepFrames(*world, 30);

    renderer.draw(W, H);
    // Read straight after the draw, before the second draw replaces the framebuffer.
    Image high = readFramebuffer(W, H);
    EXPECT_EQ(renderer.settings().shadowMapSize, 4096);
    EXPECT_EQ(renderer.settings().msaaSamples, 8);

    // The quality button lies on the settings page, so the tab is pressed first and the page gets
    // 20 frames to arrive.
    press(*world, "Canvas/Settings Tab");
    stepFrames(*world, 20);
    press(*world, "Canvas/Pages/Settings Page/Quality");
    world->step(1.f / 60);
    ASSERT_EQ(world->service<Quality>().level(), 0);
    // The press must also store the new level, not just apply it.
    EXPECT_EQ(world->prefs().getInt(game::QualitySetting::kPrefsKey), 0);
    renderer.draw(W, H);
    Image lowest = readFramebuffer(W, H);
    EXPECT_EQ(renderer.settings().shadowMapSize, 0);
    EXPECT_FLOAT_EQ(renderer.settings().renderScale, 0.5f);

    int changed = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) changed += diff(pixel(high, x, y), pixel(lowest, x, y)) > 0.08f;
    // At least one pixel in fifty, that is more than 2592 of 129600, must change visibly. The
    // settings alone would not prove that the picture follows them.
    EXPECT_GT(changed, W * H / 50) << "the shadows go and the edges coarsen";
}

}  // namespace
}  // namespace tap::test
