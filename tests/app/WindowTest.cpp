// The game's window: the size it opens at, drawing at the size it has after a resize
// and a full-screen switch (offscreen, and on an X server without a window manager),
// and touch and game controller input as SDL delivers it.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/app/Screenshot.h"
#include "engine/app/Window.h"
#include "engine/render/Camera.h"
#include "engine/render/Screen.h"
#include "engine/render/gl/Gl.h"
#include "engine/render/gl/GlRenderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UIGraphics.h"
#include "engine/ui/UIRect.h"
#include "engine/ui/draw/UIRenderer.h"
#include "support/TestWorld.h"

extern char** environ;

namespace tap {
namespace {

/// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old, had_ = true;
        setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (had_) setenv(name_.c_str(), old_.c_str(), 1);
        else unsetenv(name_.c_str());
    }

private:
    std::string name_, old_;
    bool had_ = false;
};

const Rgba kSky{0.2f, 0.6f, 0.3f, 1};
const Rgba kCorner{1, 0.1f, 0.8f, 1};

/// A camera that clears to green and a magenta square in the top right corner of the
/// UI: drawn at the wrong size, the square is not in the corner of the picture.
struct Picture {
    std::unique_ptr<World> world = test::makeWorld();
    Picture() {
        SceneObject cam = world->create("Main Camera");
        cam.setTag("MainCamera");
        auto& c = cam.add<Camera>();
        c.clearMode = ClearMode::SolidColor;
        c.backgroundColor = kSky;
        SceneObject canvas = world->create("Canvas");
        canvas.add<Canvas>().referenceResolution = {1920, 1080};
        SceneObject corner = world->create("Corner", canvas);
        auto& r = corner.add<UIRect>();
        r.anchor = r.pivot = {1, 1};
        r.size = {108, 108};  // a tenth of the height
        corner.add<UIImage>().color = kCorner;
    }
    /// What the live loop draws into `window` at its size now (and swaps, as it does).
    Image draw(Window& window, GlRenderer& renderer, UIRenderer& ui) {
        const int w = window.width(), h = window.height();
        world->service<Screen>().width = w;
        world->service<Screen>().height = h;
        world->step(1.f / 60);
        renderer.draw(w, h);
        ui.draw(*world, w, h);
        glFinish();
        Image img = readFramebuffer(w, h);
        window.swap();
        return img;
    }
};

bool near(const uint8_t* p, Rgba c) {
    return std::abs(p[0] / 255.f - c.r) < 0.05f && std::abs(p[1] / 255.f - c.g) < 0.05f &&
           std::abs(p[2] / 255.f - c.b) < 0.05f;
}

/// The picture fills `w` x `h`: the square in its top right corner, the sky at the
/// other three corners.
void expectDrawnAt(const Image& img, int w, int h) {
    ASSERT_EQ(img.width, w);
    ASSERT_EQ(img.height, h);
    const int inset = std::max(2, h / 40);
    EXPECT_TRUE(near(img.at(w - inset, inset), kCorner)) << "no square at the top right of " << w << " x " << h;
    EXPECT_TRUE(near(img.at(w - h / 10 - inset, h / 10 + inset), kSky)) << "the square is larger than a tenth";
    EXPECT_TRUE(near(img.at(inset, inset), kSky));
    EXPECT_TRUE(near(img.at(inset, h - inset), kSky));
    EXPECT_TRUE(near(img.at(w - inset, h - inset), kSky));
}

void pushKey(SDL_Keycode key) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    SDL_PushEvent(&e);
    e.type = SDL_KEYUP;
    SDL_PushEvent(&e);
}

/// Pumps for `ms` milliseconds of the wall clock (a window manager or the X server
/// carries a switch out in its own time).
void pumpFor(Window& window, Input& input, int ms) {
    const Uint64 end = SDL_GetTicks64() + static_cast<Uint64>(ms);
    do {
        window.pumpEvents(input);
        SDL_Delay(10);
    } while (SDL_GetTicks64() < end);
}

TEST(Window, FitsTheDisplaysUsableAreaKeepingItsAspect) {
    struct Case {
        int w, h, areaW, areaH, wantW, wantH;
    } cases[] = {
        {1280, 720, 1920, 1080, 1280, 720},  // fits as it is
        {1280, 720, 1280, 690, 1113, 626},   // a 720p screen with a panel: shorter by the title bar
        {1280, 720, 1024, 768, 992, 558},    // narrower than the window
        {720, 1280, 1280, 800, 414, 736},    // a tall window on a wide screen
    };
    for (const Case& c : cases) {
        SurfaceSize s = fitInto(c.w, c.h, c.areaW, c.areaH);
        EXPECT_EQ(s.width, c.wantW) << c.w << "x" << c.h << " in " << c.areaW << "x" << c.areaH;
        EXPECT_EQ(s.height, c.wantH) << c.w << "x" << c.h << " in " << c.areaW << "x" << c.areaH;
    }

    ScopedEnv driver("SDL_VIDEODRIVER", "offscreen");
    Window window;
    WindowSettings s;
    s.hidden = true;
    s.vsync = false;
    s.fitDisplay = true;
    std::string error;
    ASSERT_TRUE(window.open(s, &error)) << error;
    SDL_Rect usable;
    ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &usable), 0);
    SurfaceSize want = fitInto(1280, 720, usable.w, usable.h);
    EXPECT_EQ(window.width(), want.width);
    EXPECT_EQ(window.height(), want.height);
    EXPECT_LE(window.height() + 48, usable.h);
}

TEST(Window, AResizeAndAFullScreenSwitchDrawAtTheNewSize) {
    ScopedEnv driver("SDL_VIDEODRIVER", "offscreen");
    Picture pic;
    Window window;
    std::string error;
    // Shown: SDL keeps a hidden window's full-screen switch until it shows.
    ASSERT_TRUE(window.open({320, 180, false, false, false, "resize test"}, &error)) << error;
    GlRenderer renderer(*pic.world);
    UIRenderer ui(renderer);
    Input& input = pic.world->input();
    expectDrawnAt(pic.draw(window, renderer, ui), 320, 180);

    // A user drags the window larger.
    SDL_SetWindowSize(window.sdlWindow(), 480, 300);
    window.pumpEvents(input);
    EXPECT_EQ(window.width(), 480);
    EXPECT_EQ(window.height(), 300);
    expectDrawnAt(pic.draw(window, renderer, ui), 480, 300);

    // F11: the whole display, then back to the window as it was.
    SDL_Rect display;
    ASSERT_EQ(SDL_GetDisplayBounds(0, &display), 0);
    pushKey(SDLK_F11);
    window.pumpEvents(input);
    EXPECT_TRUE(window.fullscreen());
    expectDrawnAt(pic.draw(window, renderer, ui), display.w, display.h);
    pushKey(SDLK_F11);
    window.pumpEvents(input);
    EXPECT_FALSE(window.fullscreen());
    expectDrawnAt(pic.draw(window, renderer, ui), 480, 300);
}

/// An X server of its own, without a window manager; skipped where Xvfb is missing.
class BareXServer : public ::testing::Test {
protected:
    void SetUp() override {
        if (::access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "no Xvfb here";
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        // -displayfd: the server picks a free display and writes its number to fd 3.
        const char* argv[] = {"/usr/bin/Xvfb", "-displayfd", "3", "-screen", "0", "640x480x24", "-nolisten", "tcp", nullptr};
        int rc = posix_spawn(&server_, argv[0], &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        ASSERT_EQ(rc, 0);
        std::string number;
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb did not start";
        display_ = ":" + number;
    }
    void TearDown() override {
        if (server_ > 0) {
            ::kill(server_, SIGTERM);
            ::waitpid(server_, nullptr, 0);
        }
    }
    pid_t server_ = 0;
    std::string display_;
};

TEST_F(BareXServer, FullScreenWithoutAWindowManagerCoversTheScreenAndDrawsAtItsSize) {
    ScopedEnv x("DISPLAY", display_.c_str());
    ScopedEnv driver("SDL_VIDEODRIVER", "x11");
    Picture pic;
    Window window;
    std::string error;
    ASSERT_TRUE(window.open({320, 180, false, false, false, "bare x"}, &error)) << error;
    GlRenderer renderer(*pic.world);
    UIRenderer ui(renderer);
    Input& input = pic.world->input();
    pumpFor(window, input, 100);
    expectDrawnAt(pic.draw(window, renderer, ui), 320, 180);

    // Nobody carries out SDL's full-screen request here: the window does it itself.
    pushKey(SDLK_F11);
    pumpFor(window, input, 600);
    EXPECT_TRUE(window.fullscreen());
    EXPECT_TRUE(window.borderlessFullscreen());
    // The GL driver takes up the window's new size with the first swap after it.
    pic.draw(window, renderer, ui);
    expectDrawnAt(pic.draw(window, renderer, ui), 640, 480);

    pushKey(SDLK_F11);
    pumpFor(window, input, 600);
    EXPECT_FALSE(window.fullscreen());
    expectDrawnAt(pic.draw(window, renderer, ui), 320, 180);
}

TEST(WindowInput, TouchIsThePointerAndTheLastFingerDownLeads) {
    ScopedEnv driver("SDL_VIDEODRIVER", "offscreen");
    Window window;
    std::string error;
    ASSERT_TRUE(window.open({400, 200, false, false, true, "touch"}, &error)) << error;
    Input input;
    auto finger = [](Uint32 type, SDL_FingerID id, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.touchId = 1;
        e.tfinger.fingerId = id;
        e.tfinger.x = x;
        e.tfinger.y = y;
        SDL_PushEvent(&e);  // stamps it with SDL_GetTicks
    };
    auto frame = [&] {
        window.pumpEvents(input);
        input.beginFrame();
    };
    const double before = static_cast<double>(SDL_GetTicks()) / 1000;
    finger(SDL_FINGERDOWN, 7, 0.25f, 0.5f);
    frame();
    EXPECT_TRUE(input.pointerDown());
    EXPECT_TRUE(input.tapped());
    EXPECT_FLOAT_EQ(input.pointerPosition().x, 100);
    EXPECT_FLOAT_EQ(input.pointerPosition().y, 100);
    ASSERT_EQ(input.frameEvents().size(), 1u);
    EXPECT_GE(input.frameEvents()[0].wallTime, before);
    EXPECT_LE(input.frameEvents()[0].wallTime, static_cast<double>(SDL_GetTicks()) / 1000);

    // A second thumb while the first rests: a new press (after the first lets go).
    finger(SDL_FINGERDOWN, 8, 0.75f, 0.5f);
    frame();
    EXPECT_TRUE(input.pointerDown());
    ASSERT_EQ(input.frameEvents().size(), 2u);
    EXPECT_EQ(input.frameEvents()[0].type, InputEvent::Type::PointerUp);
    EXPECT_EQ(input.frameEvents()[1].type, InputEvent::Type::PointerDown);
    EXPECT_FLOAT_EQ(input.pointerPosition().x, 300);
    // The first finger leaving is not the pointer's release any more.
    finger(SDL_FINGERUP, 7, 0.25f, 0.5f);
    frame();
    EXPECT_TRUE(input.pointerHeld());
    EXPECT_TRUE(input.frameEvents().empty());
    finger(SDL_FINGERMOTION, 8, 0.5f, 0.25f);
    finger(SDL_FINGERUP, 8, 0.5f, 0.25f);
    frame();
    EXPECT_TRUE(input.pointerUp());
    EXPECT_FALSE(input.pointerHeld());
    EXPECT_FLOAT_EQ(input.pointerPosition().x, 200);
    EXPECT_FLOAT_EQ(input.pointerPosition().y, 50);
}

TEST(WindowInput, AControllersButtonsTapAsTheSpaceKeyWithTheirTimes) {
    ScopedEnv driver("SDL_VIDEODRIVER", "offscreen");
    Window window;
    std::string error;
    ASSERT_TRUE(window.open({320, 180, false, false, true, "controller"}, &error)) << error;
    Input input;
    auto button = [](Uint32 type, Uint8 b) {
        SDL_Event e{};
        e.type = type;
        e.cbutton.which = 0;
        e.cbutton.button = b;
        e.cbutton.state = type == SDL_CONTROLLERBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        SDL_PushEvent(&e);
    };
    auto frame = [&] {
        window.pumpEvents(input);
        input.beginFrame();
    };
    const double before = static_cast<double>(SDL_GetTicks()) / 1000;
    button(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_A);
    frame();
    EXPECT_TRUE(input.keyDown(Key::Space));
    EXPECT_TRUE(input.tapped());
    ASSERT_EQ(input.frameEvents().size(), 1u);
    EXPECT_GE(input.frameEvents()[0].wallTime, before);
    EXPECT_LE(input.frameEvents()[0].wallTime, static_cast<double>(SDL_GetTicks()) / 1000);

    // Two buttons held are one key held: it goes up with the last.
    button(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_X);
    button(SDL_CONTROLLERBUTTONUP, SDL_CONTROLLER_BUTTON_A);
    frame();
    EXPECT_TRUE(input.keyHeld(Key::Space));
    EXPECT_FALSE(input.keyDown(Key::Space));
    button(SDL_CONTROLLERBUTTONUP, SDL_CONTROLLER_BUTTON_X);
    frame();
    EXPECT_TRUE(input.keyUp(Key::Space));
    // The shoulder and the d-pad tap too; Back goes back; Guide is the system's.
    for (Uint8 b : {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, SDL_CONTROLLER_BUTTON_DPAD_UP}) {
        button(SDL_CONTROLLERBUTTONDOWN, b);
        frame();
        EXPECT_TRUE(input.keyDown(Key::Space)) << int(b);
        button(SDL_CONTROLLERBUTTONUP, b);
        frame();
    }
    button(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_BACK);
    frame();
    EXPECT_TRUE(input.keyDown(Key::Escape));
    EXPECT_FALSE(input.tapped());
    button(SDL_CONTROLLERBUTTONUP, SDL_CONTROLLER_BUTTON_BACK);
    button(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_GUIDE);
    frame();
    EXPECT_FALSE(input.tapped());
}

}  // namespace
}  // namespace tap
