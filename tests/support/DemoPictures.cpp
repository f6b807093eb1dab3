/*
 * Plays a demo level through the live app offscreen, reads the screenshot back as pixels and looks
 * up colours in it by world position. The shot keeps its world because the later lookup projects
 * points through that world's main camera. Failures are recorded in the running test instead of
 * thrown, and a shot returned early has an empty image.
 */
#include "support/DemoPictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <unistd.h>

#include <stb/stb_image.h>

#include "engine/app/LiveApp.h"
#include "engine/audio/AudioPlayer.h"
#include "engine/io/Project.h"
#include "engine/io/SceneFile.h"
#include "engine/render/Camera.h"
#include "engine/render/gl/View.h"
#include "game/line/MainLine.h"
#include "studio/HeadlessRun.h"
#include "level/LevelFiles.h"
#include "support/TestWorld.h"

namespace tap::test {

std::ostream& operator<<(std::ostream& os, Px p) { return os << "(" << p.r << ", " << p.g << ", " << p.b << ")"; }

DemoShot shootDemoAt(const std::filesystem::path& folder, double at, size_t startTaps, int width, int height) {
    // The final 0 leaves a driver already set in the environment as it is.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const std::filesystem::path demo = kContent / folder;
    DemoShot s{makeWorld(), {}, width, height};
    auto loaded = loadSceneFile(*s.world, demo / "level.json");
    if (!loaded.ok()) {
        ADD_FAILURE() << problemsText(loaded.problems);
        return s;
    }
    s.world->setScene(std::move(loaded.scene));
    std::string error;
    auto taps = game::TapList::read(demo / "taps.txt", &error);
    if (!taps) {
        ADD_FAILURE() << error;
        return s;
    }
    auto project = readProject(kContent / "project.json");
    // The process id keeps parallel test processes apart, and the time goes in as whole tenths:
    // 12.34 becomes 123.
    auto png = std::filesystem::temp_directory_path() /
               (folder.filename().string() + "-demo-" + std::to_string(::getpid()) + "-" +
                std::to_string(static_cast<int>(at * 10)) + ".png");
    // A picture left from an earlier run must not pass for this one's.
    std::filesystem::remove(png);
    LiveOptions o;
    o.window.width = width;
    o.window.height = height;
    o.window.vsync = false;
    if (project.project) {
        o.fontFile = project.project->fontFile;
        o.fontFace = project.project->fontFace;
    }
    World& world = *s.world;
    // Until the line exists and has its start_audio, the world's own time stands in.
    o.clock = [&world] {
        auto line = world.findFirst<game::MainLine>();
        return line && line->start_audio ? line->start_audio->preciseTime() : world.time();
    };
    auto start = std::make_shared<game::StartTaps>(taps->times, world);
    EXPECT_EQ(start->count(), startTaps);
    o.beforeFrame = [start](World& w) { start->feed(w); };
    // Taps counted by StartTaps come through beforeFrame, so the script begins after them: with a
    // count of 2, at index 2.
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
    // Four channels were asked for, hence four bytes a pixel; they are copied before stb's buffer
    // is freed.
    s.image = Image{w, h, std::vector<uint8_t>(data, data + static_cast<size_t>(w) * h * 4)};
    stbi_image_free(data);
    std::filesystem::remove(png);
    return s;
}

Px seenIn(const DemoShot& s, Vec3 world) {
    const int W = s.width, H = s.height;
    View v = View::ofCamera(*Camera::main(s.world->scene()), static_cast<float>(W) / H);
    glm::vec2 p;
    if (!v.project(toGlm(world), p)) {
        ADD_FAILURE() << "the point is not in view";
        return {};
    }
    // Projection gives fractions with y up, while image rows run down: (0.25, 0.75) in 320 x 180
    // is column 80, row 45. A fraction of exactly 1 would land one past the edge, so it is
    // clamped.
    const int x = std::clamp(static_cast<int>(p.x * W), 0, W - 1), y = std::clamp(static_cast<int>((1 - p.y) * H), 0, H - 1);
    const uint8_t* px = s.image.at(x, y);
    return {px[0] / 255.f, px[1] / 255.f, px[2] / 255.f};
}

}  // namespace tap::test
