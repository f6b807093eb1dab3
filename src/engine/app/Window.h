#pragma once
// The game's window: an SDL2 window with an OpenGL 3.3 core context, and the
// translation of SDL's events into the engine's input.
//
// Input: the left mouse button is pointer 0; so is touch (the finger that went down
// last is the pointer: a second thumb tapping while the first rests still taps); a
// game controller's buttons tap as the space key does (Back goes back as Escape does;
// Guide is the system's). Every event carries SDL's timestamp.
//
// Size: the window opens at the size asked for, or shrunk to fit the display's usable
// area (`fitDisplay`), and can be resized. What the game draws at is the size of the
// GL surface, taken again at every resize and full-screen switch. F11 switches full
// screen; where the system does not carry the request out (no window manager), the
// window covers the display without a border instead.
//
//   Window window;
//   if (!window.open({.width = 1280, .height = 720}, &error)) ...
//   window.pumpEvents(world.input());    // at the start of each frame
//   ... draw ...; window.swap();

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "engine/app/GlSurface.h"
#include "engine/input/Input.h"

struct SDL_Window;
struct _SDL_GameController;
union SDL_Event;

namespace tap {

struct WindowSettings {
    int width = 1280;
    int height = 720;
    bool fullscreen = false;
    bool vsync = true;
    /// Not shown on screen (tests, screenshots).
    bool hidden = false;
    std::string title = "Tapline";
    /// Shrinks the size (keeping its aspect) to fit the usable area of the display (the
    /// screen less its panels), with room for a title bar.
    bool fitDisplay = false;
};

/// `width` x `height` shrunk to fit a usable area of `areaWidth` x `areaHeight` with
/// room for a window's frame and title bar, keeping the aspect.
SurfaceSize fitInto(int width, int height, int areaWidth, int areaHeight);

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
    /// Whether full screen is the borderless window that stands in where the system did
    /// not carry out the request.
    bool borderlessFullscreen() const { return way_ == FullscreenWay::Borderless; }
    void setVsync(bool on);
    /// The display paces the swap (vsync asked for and the driver took it). A driver
    /// may take it and still not wait (a virtual display): see LiveOptions::maxFps.
    bool vsyncTaken() const;
    /// Frames a second of the display the window is on (60 when it does not say).
    double refreshRate() const;
    /// The size the game draws at, in pixels: the GL surface's.
    int width() const { return width_; }
    int height() const { return height_; }
    /// The GL driver's name, for logs ("4.5 (Core Profile) Mesa 22.3.6 / llvmpipe").
    std::string driver() const;
    /// The GL driver draws on the CPU (Mesa's llvmpipe or softpipe, SwiftShader).
    bool softwareRenderer() const;
    /// The SDL window (tests resize it as a user would).
    SDL_Window* sdlWindow() const { return window_; }
    /// The GL context (an overlay drawing with its own renderer needs it).
    void* glContext() const { return context_; }
    /// Sees every event before the game does. It returns true to keep a press, a
    /// motion or a key from the game (a panel over the game has it); releases still
    /// reach the game, so nothing it holds stays held. Window events are always the
    /// window's own.
    using EventFilter = std::function<bool(const SDL_Event&)>;
    void setEventFilter(EventFilter filter) { filter_ = std::move(filter); }

private:
    enum class FullscreenWay { None, Desktop, Borderless };
    /// Takes the drawing size again (after a resize or a full-screen switch).
    void refreshSize();
    /// A new window of the size SDL gives this one, with the GL context moved onto it:
    /// for a driver whose surface keeps its first size.
    void remakeSurface(int width, int height);
    void useBorderlessFullscreen();
    void controllerButton(int button, bool down, Input& input, double wallTime);

    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    WindowSettings settings_;
    bool fullscreen_ = false;
    FullscreenWay way_ = FullscreenWay::None;
    int windowedX_ = 0, windowedY_ = 0, windowedW_ = 0, windowedH_ = 0;
    /// When to look again whether the surface is what SDL says (ticks; 0: no look due).
    uint64_t recheckAt_ = 0;
    int width_ = 0, height_ = 0;
    bool vsync_ = true;
    bool ownsVideo_ = false;
    bool ownsControllers_ = false;
    std::map<int32_t, _SDL_GameController*> controllers_;
    /// Controller buttons held that tap (the space key is down while any is).
    int tapButtonsHeld_ = 0;
    /// The finger that is pointer 0, while one is down.
    int64_t pointerFinger_ = 0;
    bool fingerDown_ = false;
    EventFilter filter_;
};

/// The engine key for an SDL keycode; Key::None for keys the engine does not name.
Key keyFromSdl(int sdlKeycode);

}  // namespace tap
