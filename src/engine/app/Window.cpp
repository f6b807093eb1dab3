/*
 * Runs an SDL window with an OpenGL 3.3 core context and turns SDL's events into the game's input
 * events. Opening starts the SDL subsystems that are not up yet, makes the window and its context,
 * and measures the drawing surface; closing undoes this and gives back only the subsystems this
 * window started. Each frame the event pump drains SDL's queue, and afterwards it may carry out a
 * delayed check of the last full-screen switch. The size that drawing uses is the real GL
 * surface's where that can be read, so size changes go through one refresh step, which also scales
 * pointer and finger positions.
 */
#include "engine/app/Window.h"

#include <SDL2/SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <string_view>

#include "engine/base/SdlSubsystems.h"
#include "engine/render/gl/Gl.h"

namespace tap {

namespace {

// Kept loaded, the GL driver's allocations can be named by LeakSanitizer's
// suppressions (engine/app/LeakSuppressions.cpp).
void keepDriverLoaded() {
#if defined(__SANITIZE_ADDRESS__)
    // RTLD_NOLOAD touches only libraries that are in the process already, and RTLD_NODELETE then
    // keeps those mapped until exit. A name that is not loaded just gives null, so the list may
    // name more drivers than a machine has.
    for (const char* lib : {"swrast_dri.so", "kms_swrast_dri.so", "libEGL_mesa.so.0", "libGLX_mesa.so.0", "libLLVM-15.so.1",
                            "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "/usr/lib/x86_64-linux-gnu/dri/kms_swrast_dri.so"})
        dlopen(lib, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
#endif
}

}  // namespace

Window::~Window() { close(); }

// Gives the size unchanged when it fits, else shrinks both sides by one factor so the proportions
// stay. For 1920 x 1080 in an area of 1366 x 768 the room is 1334 x 704, the height is the tighter
// limit (704 / 1080 = 0.652), and the result is 1252 x 704.
SurfaceSize fitInto(int width, int height, int areaWidth, int areaHeight) {
    // Room for a frame at the sides and a title bar above: the window's frame is the
    // window manager's and only known once the window is up.
    constexpr int kSide = 16, kTitle = 48;
    // The floors keep the room positive on a tiny area: a width of 50 would leave 18 and counts as
    // 64.
    const int maxW = std::max(areaWidth - 2 * kSide, 64), maxH = std::max(areaHeight - kTitle - kSide, 36);
    if (width <= maxW && height <= maxH) return {width, height};
    const double scale = std::min(static_cast<double>(maxW) / width, static_cast<double>(maxH) / height);
    // Rounding may take a very thin side to 0, so each side is kept at 1 or more.
    return {std::max(1, static_cast<int>(std::lround(width * scale))), std::max(1, static_cast<int>(std::lround(height * scale)))};
}

// Every failure after this point goes through `fail`, which closes whatever was made so far, so a
// false return leaves no window, context or owned subsystem behind.
bool Window::open(const WindowSettings& s, std::string* error) {
    close();
    settings_ = s;
    // The SDL error text is read before close(), since the SDL calls in there could replace it.
    auto fail = [&](const std::string& what) {
        if (error) *error = what + ": " + SDL_GetError();
        close();
        return false;
    };
    {
        std::unique_lock lock(sdlSubsystemLock());
        if (!SDL_WasInit(SDL_INIT_VIDEO)) {
            if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
                // `fail` runs close(), which takes this same lock, so it has to be let go first.
                lock.unlock();
                return fail("SDL cannot start its video");
            }
            // Set only when this call started video; close() must not stop a subsystem that
            // someone else had up already.
            ownsVideo_ = true;
        }
        // Controllers are a comfort: without the subsystem the game still plays.
        if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER) && SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0)
            ownsControllers_ = true;
    }
    // SDL reads these attributes when the window and context are created, so they have to be set
    // before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    flags |= s.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
    if (s.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    int w = std::max(s.width, 1), h = std::max(s.height, 1);
    int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
    SDL_Rect usable;
    if (s.fitDisplay && SDL_GetDisplayUsableBounds(0, &usable) == 0) {
        SurfaceSize fit = fitInto(w, h, usable.w, usable.h);
        w = fit.width, h = fit.height;
        // Centred in the usable area, the title bar inside it too.
        x = usable.x + (usable.w - w) / 2;
        // The 16 is half the difference between the room kept above (48) and below (16). With a
        // usable height of 768 and a window of 704 this gives 32 + 16 = 48: the title bar fits
        // above, and 16 stay free below.
        y = usable.y + std::max(0, (usable.h - h) / 2 + 16);
    }
    // Kept even when opening in full screen, as the size setFullscreen(false) goes back to.
    windowedW_ = w, windowedH_ = h;
    window_ = SDL_CreateWindow(s.title.c_str(), x, y, w, h, flags);
    if (!window_) return fail("SDL cannot open a window");
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) return fail("SDL cannot make an OpenGL 3.3 core context");
    if (SDL_GL_MakeCurrent(window_, context_) != 0) return fail("the OpenGL context cannot be made current");
    // Runs once the context exists, because only then has the GL driver been loaded and can be
    // pinned.
    keepDriverLoaded();
    SDL_GetWindowPosition(window_, &windowedX_, &windowedY_);
    SDL_Rect display;
    if (s.fullscreen && SDL_GetDisplayBounds(0, &display) == 0) {
        // Opened in full screen: leaving it, the window comes back in the middle.
        windowedX_ = display.x + (display.w - w) / 2;
        windowedY_ = display.y + (display.h - h) / 2;
    }
    fullscreen_ = s.fullscreen;
    way_ = s.fullscreen ? FullscreenWay::Desktop : FullscreenWay::None;
    // pumpEvents looks at the size again 300 ms from now, when the window manager has had time to
    // act.
    if (s.fullscreen) recheckAt_ = SDL_GetTicks64() + 300;
    // The swap interval belongs to the current context, so this has to come after
    // SDL_GL_MakeCurrent.
    setVsync(s.vsync);
    refreshSize();
    return true;
}

// May run on a window that was never opened, was half opened or is closed already: each handle is
// tested and each field put back. The order matters: controllers close before their subsystem
// stops, and the context goes before its window.
void Window::close() {
    for (auto& [id, c] : controllers_) SDL_GameControllerClose(c);
    controllers_.clear();
    tapButtonsHeld_ = 0;
    fingerDown_ = false;
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
    context_ = nullptr;
    window_ = nullptr;
    width_ = height_ = 0;
    way_ = FullscreenWay::None;
    fullscreen_ = false;
    recheckAt_ = 0;
    // The same lock as in open(), so that checking, starting and stopping subsystems do not
    // interleave with other users of it.
    std::lock_guard lock(sdlSubsystemLock());
    if (ownsControllers_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    ownsControllers_ = false;
    if (ownsVideo_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    ownsVideo_ = false;
}

void Window::setVsync(bool on) {
    vsync_ = on;
    // Adaptive vsync first (late frames tear instead of waiting a whole interval).
    if (on && SDL_GL_SetSwapInterval(-1) == 0) return;
    // Reached with `on` when the driver refuses adaptive vsync; plain vsync is the fallback.
    SDL_GL_SetSwapInterval(on ? 1 : 0);
}

// Asks what the driver really uses, since setVsync does not check whether its last request worked.
// Adaptive vsync reports -1 and counts as taken.
bool Window::vsyncTaken() const { return window_ && vsync_ && SDL_GL_GetSwapInterval() != 0; }

double Window::refreshRate() const {
    constexpr double kUnknown = 60;
    if (!window_) return kUnknown;
    SDL_DisplayMode mode{};
    const int display = SDL_GetWindowDisplayIndex(window_);
    // SDL reports a rate of 0 when the display does not tell it, which is treated like a failed
    // query.
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0 || mode.refresh_rate <= 0) return kUnknown;
    return mode.refresh_rate;
}

void Window::setFullscreen(bool on) {
    if (!window_ || on == fullscreen_) return;
    if (on) {
        // Position and size must be read before the switch; afterwards they would be those of the
        // full screen.
        SDL_GetWindowPosition(window_, &windowedX_, &windowedY_);
        SDL_GetWindowSize(window_, &windowedW_, &windowedH_);
        // When SDL refuses, neither `way_` nor `fullscreen_` has changed, so the window still
        // counts as windowed.
        if (SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) return;
        way_ = FullscreenWay::Desktop;
        fullscreen_ = true;
    } else {
        // Full screen is left the way it was entered: the borderless kind is an ordinary window to
        // SDL, so only its border comes back here and its size is restored below.
        if (way_ == FullscreenWay::Desktop) SDL_SetWindowFullscreen(window_, 0);
        if (way_ == FullscreenWay::Borderless) SDL_SetWindowBordered(window_, SDL_TRUE);
        way_ = FullscreenWay::None;
        fullscreen_ = false;
        // Not every system gives the window its old size back (none does without a
        // window manager, nor SDL's offscreen driver): it is asked for again.
        int w = 0, h = 0;
        SDL_GetWindowSize(window_, &w, &h);
        if (w != windowedW_ || h != windowedH_) SDL_SetWindowSize(window_, windowedW_, windowedH_);
        SDL_SetWindowPosition(window_, windowedX_, windowedY_);
    }
    refreshSize();
    // A window manager carries the switch out a moment later: look again then.
    recheckAt_ = SDL_GetTicks64() + 300;
}

// Covers the display with a plain window without a border, for when real full screen had no
// effect. `fullscreen_` stays true, and only `way_` records the difference for the way back.
void Window::useBorderlessFullscreen() {
    SDL_Rect b;
    if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &b) != 0) return;
    // SDL does not change the border of a window in full screen, so that state ends first.
    SDL_SetWindowFullscreen(window_, 0);
    SDL_SetWindowBordered(window_, SDL_FALSE);
    SDL_SetWindowPosition(window_, b.x, b.y);
    SDL_SetWindowSize(window_, b.w, b.h);
    way_ = FullscreenWay::Borderless;
    refreshSize();
    recheckAt_ = SDL_GetTicks64() + 300;
}

// Has to follow everything that may change the window's size. When the surface cannot be measured,
// SDL's drawable size is used instead.
void Window::refreshSize() {
    if (!window_) return;
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    std::optional<SurfaceSize> surface = currentGlSurfaceSize();
    // With the offscreen driver a surface of the wrong size is replaced by making a new window.
    // The surface is then measured again, so a failed replacement still leaves the true size in
    // `width_` and `height_`.
    if (surface && (surface->width != w || surface->height != h) && std::string_view(SDL_GetCurrentVideoDriver()) == "offscreen") {
        remakeSurface(w, h);
        surface = currentGlSurfaceSize();
    }
    // What the surface is, not what SDL asked for: drawing larger than the window
    // would leave the game cut off inside it.
    width_ = surface ? surface->width : w;
    height_ = surface ? surface->height : h;
}

// Moves the existing context to a new window of the wanted size, so textures, buffers and other GL
// objects live on. An SDL_Window pointer taken earlier is invalid after a successful call.
void Window::remakeSurface(int width, int height) {
    Uint32 keep = SDL_GetWindowFlags(window_) &
                  (SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS | SDL_WINDOW_RESIZABLE |
                   SDL_WINDOW_ALLOW_HIGHDPI);
    int x = 0, y = 0;
    SDL_GetWindowPosition(window_, &x, &y);
    SDL_Window* next = SDL_CreateWindow(settings_.title.c_str(), x, y, width, height, keep | SDL_WINDOW_OPENGL);
    if (!next) return;
    // The context is current on the new window before the old one is destroyed; if that fails, the
    // old window is made current again and stays in use.
    if (SDL_GL_MakeCurrent(next, context_) != 0) {
        SDL_DestroyWindow(next);
        SDL_GL_MakeCurrent(window_, context_);
        return;
    }
    SDL_DestroyWindow(window_);
    window_ = next;
    // The new window has a new surface, which need not have taken over the swap interval.
    setVsync(vsync_);
}

bool Window::softwareRenderer() const {
    if (!context_) return false;
    const GLubyte* s = glGetString(GL_RENDERER);
    if (!s) return false;
    const std::string_view name(reinterpret_cast<const char*>(s));
    // A part of the renderer's name is enough, as drivers add details: "llvmpipe (LLVM ...)"
    // matches the first entry. Upper and lower case count.
    for (std::string_view cpu : {"llvmpipe", "softpipe", "swrast", "SwiftShader", "Software Rasterizer"})
        if (name.find(cpu) != std::string_view::npos) return true;
    return false;
}

std::string Window::driver() const {
    if (!context_) return {};
    auto str = [](GLenum e) {
        const GLubyte* s = glGetString(e);
        return s ? std::string(reinterpret_cast<const char*>(s)) : std::string("?");
    };
    return str(GL_VERSION) + " / " + str(GL_RENDERER);
}

void Window::swap() {
    if (window_) SDL_GL_SwapWindow(window_);
}

// Two buttons pressed and let go in turn give one tap: the first press counts to 1 and sends the
// key down, the second counts to 2, the first release returns to 1, and the last reaches 0 and
// sends the key up.
void Window::controllerButton(int button, bool down, Input& input, double wallTime) {
    auto send = [&](InputEvent::Type type, Key key) {
        InputEvent ev{type, key, {}};
        ev.wallTime = wallTime;
        input.push(ev);
    };
    using T = InputEvent::Type;
    if (button == SDL_CONTROLLER_BUTTON_GUIDE) return;  // the system's
    if (button == SDL_CONTROLLER_BUTTON_BACK) {
        send(down ? T::KeyDown : T::KeyUp, Key::Escape);
        return;
    }
    // Every other button taps. With several held, the space key is down until the last
    // goes up, as one key would be.
    if (down) {
        if (tapButtonsHeld_++ == 0) send(T::KeyDown, Key::Space);
    } else if (tapButtonsHeld_ > 0) {
        // A release with nothing counted is ignored; it can arrive when the event filter kept the
        // matching press.
        if (--tapButtonsHeld_ == 0) send(T::KeyUp, Key::Space);
    }
}

// Returns false once the user asked to close the window, but still empties the queue, so events
// behind the request are not lost.
bool Window::pumpEvents(Input& input) {
    bool open = true;
    SDL_Event e;
    // Pointer positions are in window pixels; the drawable may be larger (high DPI).
    auto toPixels = [&](float x, float y) {
        int ww = 1, wh = 1;
        if (window_) SDL_GetWindowSize(window_, &ww, &wh);
        // In a window of 800 x 600 with a drawable of 1600 x 1200, a click at (100, 50) becomes
        // (200, 100).
        float sx = static_cast<float>(width()) / static_cast<float>(std::max(ww, 1));
        float sy = static_cast<float>(height()) / static_cast<float>(std::max(wh, 1));
        return Vec2{x * sx, y * sy};
    };
    // Every event carries SDL's timestamp (milliseconds of SDL_GetTicks), so the music
    // clock can tell when a tap happened, not only which frame saw it.
    auto stamp = [&] { return static_cast<double>(e.common.timestamp) / 1000.0; };
    auto send = [&](InputEvent::Type type, Key key, Vec2 at) {
        InputEvent ev{type, key, at};
        ev.wallTime = stamp();
        input.push(ev);
    };
    using T = InputEvent::Type;
    while (SDL_PollEvent(&e)) {
        // A true result means the filter claimed the event. Releases pass on regardless, so that a
        // key or button pressed before the filter began claiming does not stay down in the game.
        if (filter_ && filter_(e)) {
            switch (e.type) {
                case SDL_MOUSEBUTTONUP: case SDL_FINGERUP: case SDL_KEYUP: case SDL_CONTROLLERBUTTONUP:
                case SDL_QUIT: case SDL_WINDOWEVENT: case SDL_CONTROLLERDEVICEADDED: case SDL_CONTROLLERDEVICEREMOVED:
                    break;  // handled below as well
                default: continue;
            }
        }
        switch (e.type) {
            case SDL_QUIT: open = false; break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) open = false;
                if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) refreshSize();
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                // Touches arrive as finger events too; the mouse copies SDL makes of them are dropped.
                if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
                send(e.type == SDL_MOUSEBUTTONDOWN ? T::PointerDown : T::PointerUp, Key::None,
                     toPixels(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
                break;
            case SDL_MOUSEMOTION:
                if (e.motion.which == SDL_TOUCH_MOUSEID) break;
                send(T::PointerMove, Key::None, toPixels(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)));
                break;
            case SDL_FINGERDOWN:
            case SDL_FINGERUP:
            case SDL_FINGERMOTION: {
                // SDL gives finger positions as fractions of the window from 0 to 1, so they are
                // multiplied by the drawable size directly: 0.5 of 1600 is 800.
                Vec2 at{e.tfinger.x * static_cast<float>(width()), e.tfinger.y * static_cast<float>(height())};
                const int64_t finger = e.tfinger.fingerId;
                // If finger A goes down and then B, the game sees down, up, down. A's later moves
                // and release no longer match `pointerFinger_` and are dropped, and B's release
                // ends the touch.
                if (e.type == SDL_FINGERDOWN) {
                    // The finger that went down last is the pointer: the one before it lets go.
                    if (fingerDown_) send(T::PointerUp, Key::None, at);
                    pointerFinger_ = finger;
                    fingerDown_ = true;
                    send(T::PointerDown, Key::None, at);
                } else if (fingerDown_ && finger == pointerFinger_) {
                    if (e.type == SDL_FINGERUP) fingerDown_ = false;
                    send(e.type == SDL_FINGERUP ? T::PointerUp : T::PointerMove, Key::None, at);
                }
                break;
            }
            case SDL_CONTROLLERDEVICEADDED:
                // In this event `which` is a device index, while the removal event carries the
                // joystick's instance id. The map is keyed by instance id so that removal finds
                // its controller.
                if (SDL_IsGameController(e.cdevice.which))
                    if (SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which))
                        controllers_[SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c))] = c;
                break;
            case SDL_CONTROLLERDEVICEREMOVED:
                if (auto it = controllers_.find(e.cdevice.which); it != controllers_.end()) {
                    SDL_GameControllerClose(it->second);
                    controllers_.erase(it);
                }
                break;
            case SDL_CONTROLLERBUTTONDOWN:
            case SDL_CONTROLLERBUTTONUP:
                controllerButton(e.cbutton.button, e.type == SDL_CONTROLLERBUTTONDOWN, input, stamp());
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                // Held keys repeat in SDL; dropping the repeats gives one KeyDown per press and
                // keeps a held F11 from toggling again and again.
                if (e.key.repeat) break;
                Key k = keyFromSdl(e.key.keysym.sym);
                // F11 switches full screen here and is still sent on as a key.
                if (e.type == SDL_KEYDOWN && k == Key::F11) setFullscreen(!fullscreen_);
                if (k == Key::None) break;
                send(e.type == SDL_KEYDOWN ? T::KeyDown : T::KeyUp, k, {});
                break;
            }
            default: break;
        }
    }
    if (recheckAt_ && SDL_GetTicks64() >= recheckAt_) {
        // Cleared before the check, because useBorderlessFullscreen sets a new time that must
        // survive.
        recheckAt_ = 0;
        refreshSize();
        // Full screen asked of the system and not carried out (no window manager): the
        // surface kept its size while SDL reports the display's.
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window_, &w, &h);
        // If the surface is still 1280 x 720 while SDL reports 1920 x 1080, the system ignored the
        // request. Once `way_` is Borderless this cannot trigger again.
        if (way_ == FullscreenWay::Desktop && (w != width_ || h != height_)) useBorderlessFullscreen();
    }
    return open;
}

// Letters, digits and function keys are mapped by their distance from the first of the run, so
// SDLK_c becomes Key::A + 2. This needs those runs in Key to stay consecutive and in the same
// order as SDL's.
Key keyFromSdl(int sym) {
    if (sym >= SDLK_a && sym <= SDLK_z) return static_cast<Key>(static_cast<int>(Key::A) + (sym - SDLK_a));
    if (sym >= SDLK_0 && sym <= SDLK_9) return static_cast<Key>(static_cast<int>(Key::Alpha0) + (sym - SDLK_0));
    if (sym >= SDLK_F1 && sym <= SDLK_F12) return static_cast<Key>(static_cast<int>(Key::F1) + (sym - SDLK_F1));
    switch (sym) {
        case SDLK_SPACE: return Key::Space;
        case SDLK_RETURN: case SDLK_KP_ENTER: return Key::Return;
        case SDLK_ESCAPE: return Key::Escape;
        case SDLK_BACKSPACE: return Key::Backspace;
        case SDLK_TAB: return Key::Tab;
        case SDLK_LEFT: return Key::LeftArrow;
        case SDLK_RIGHT: return Key::RightArrow;
        case SDLK_UP: return Key::UpArrow;
        case SDLK_DOWN: return Key::DownArrow;
        case SDLK_LSHIFT: return Key::LeftShift;
        case SDLK_RSHIFT: return Key::RightShift;
        case SDLK_LCTRL: return Key::LeftControl;
        case SDLK_RCTRL: return Key::RightControl;
        case SDLK_LALT: return Key::LeftAlt;
        case SDLK_RALT: return Key::RightAlt;
        // pumpEvents sends nothing for a key that ends up here, so a new key needs a case above to
        // reach the game.
        default: return Key::None;
    }
}

}  // namespace tap
