#include "engine/app/Window.h"

#include <SDL2/SDL.h>
#include <dlfcn.h>

#include "engine/render/gl/Gl.h"

namespace tap {

namespace {

// Kept loaded, the GL driver's allocations can be named by LeakSanitizer's
// suppressions (engine/app/LeakSuppressions.cpp).
void keepDriverLoaded() {
#if defined(__SANITIZE_ADDRESS__)
    for (const char* lib : {"swrast_dri.so", "kms_swrast_dri.so", "libEGL_mesa.so.0", "libGLX_mesa.so.0", "libLLVM-15.so.1",
                            "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "/usr/lib/x86_64-linux-gnu/dri/kms_swrast_dri.so"})
        dlopen(lib, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
#endif
}

}  // namespace

Window::~Window() { close(); }

bool Window::open(const WindowSettings& s, std::string* error) {
    close();
    auto fail = [&](const std::string& what) {
        if (error) *error = what + ": " + SDL_GetError();
        close();
        return false;
    };
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail("SDL cannot start its video");
        ownsVideo_ = true;
    }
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
    window_ = SDL_CreateWindow(s.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, std::max(s.width, 1),
                               std::max(s.height, 1), flags);
    if (!window_) return fail("SDL cannot open a window");
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) return fail("SDL cannot make an OpenGL 3.3 core context");
    if (SDL_GL_MakeCurrent(window_, context_) != 0) return fail("the OpenGL context cannot be made current");
    keepDriverLoaded();
    fullscreen_ = s.fullscreen;
    setVsync(s.vsync);
    return true;
}

void Window::close() {
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
    context_ = nullptr;
    window_ = nullptr;
    if (ownsVideo_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    ownsVideo_ = false;
}

void Window::setVsync(bool on) {
    // Adaptive vsync first (late frames tear instead of waiting a whole interval).
    if (on && SDL_GL_SetSwapInterval(-1) == 0) return;
    SDL_GL_SetSwapInterval(on ? 1 : 0);
}

void Window::setFullscreen(bool on) {
    if (!window_) return;
    if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0) fullscreen_ = on;
}

int Window::width() const {
    int w = 0, h = 0;
    if (window_) SDL_GL_GetDrawableSize(window_, &w, &h);
    return w;
}

int Window::height() const {
    int w = 0, h = 0;
    if (window_) SDL_GL_GetDrawableSize(window_, &w, &h);
    return h;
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

bool Window::pumpEvents(Input& input) {
    bool open = true;
    SDL_Event e;
    // Pointer positions are in window pixels; the drawable may be larger (high DPI).
    auto toPixels = [&](float x, float y) {
        int ww = 1, wh = 1;
        if (window_) SDL_GetWindowSize(window_, &ww, &wh);
        float sx = static_cast<float>(width()) / static_cast<float>(std::max(ww, 1));
        float sy = static_cast<float>(height()) / static_cast<float>(std::max(wh, 1));
        return Vec2{x * sx, y * sy};
    };
    // Every event carries SDL's timestamp (milliseconds of SDL_GetTicks), so the music
    // clock can tell when a tap happened, not only which frame saw it.
    auto send = [&](InputEvent::Type type, Key key, Vec2 at) {
        InputEvent ev{type, key, at};
        ev.wallTime = static_cast<double>(e.common.timestamp) / 1000.0;
        input.push(ev);
    };
    using T = InputEvent::Type;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT: open = false; break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) open = false;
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
                Vec2 at{e.tfinger.x * static_cast<float>(width()), e.tfinger.y * static_cast<float>(height())};
                send(e.type == SDL_FINGERDOWN ? T::PointerDown : e.type == SDL_FINGERUP ? T::PointerUp : T::PointerMove,
                     Key::None, at);
                break;
            }
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                if (e.key.repeat) break;
                Key k = keyFromSdl(e.key.keysym.sym);
                if (e.type == SDL_KEYDOWN && k == Key::F11) setFullscreen(!fullscreen_);
                if (k == Key::None) break;
                send(e.type == SDL_KEYDOWN ? T::KeyDown : T::KeyUp, k, {});
                break;
            }
            default: break;
        }
    }
    return open;
}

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
        default: return Key::None;
    }
}

}  // namespace tap
