#pragma once
// The game's window: an SDL2 window with an OpenGL 3.3 core context, and the
// translation of SDL's events into the engine's input (touch counts as pointer 0).
//
//   Window window;
//   if (!window.open({.width = 1280, .height = 720}, &error)) ...
//   window.pumpEvents(world.input());    // at the start of each frame
//   ... draw ...; window.swap();

#include <string>

#include "engine/input/Input.h"

struct SDL_Window;

namespace tap {

struct WindowSettings {
    int width = 1280;
    int height = 720;
    bool fullscreen = false;
    bool vsync = true;
    /// Not shown on screen (tests, screenshots).
    bool hidden = false;
    std::string title = "Tapline";
};

class Window {
public:
    Window() = default;
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    /// Opens the window and makes its GL context current; false with `error` set
    /// when SDL or the driver cannot (no display, no GL 3.3).
    bool open(const WindowSettings& settings, std::string* error = nullptr);
    bool isOpen() const { return window_ != nullptr; }
    void close();

    /// Feeds every pending SDL event to `input`. Returns false once the window was
    /// asked to close. F11 switches full screen here and is also passed on.
    bool pumpEvents(Input& input);
    void swap();
    void setFullscreen(bool on);
    bool fullscreen() const { return fullscreen_; }
    void setVsync(bool on);
    /// The drawable size in pixels.
    int width() const;
    int height() const;
    /// The GL driver's name, for logs ("4.5 (Core Profile) Mesa 22.3.6 / llvmpipe").
    std::string driver() const;

private:
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    bool fullscreen_ = false;
    bool ownsVideo_ = false;
};

/// The engine key for an SDL keycode; Key::None for keys the engine does not name.
Key keyFromSdl(int sdlKeycode);

}  // namespace tap
