#pragma once
// Something drawn over the game in the live loop, such as the level maker's
// editor panel. It sees the window's events before the game (and may keep them from
// it), says whether the world steps in a frame and for how long, and draws after the
// game's UI, into the same frame.
//
// The loop calls, each frame: the window's events through event(), then stepTime(),
// then world.step() when it gave a time, then the game's drawing (beside what
// reservedRight() keeps), then draw().

#include <optional>

#include "engine/render/Camera.h"

union SDL_Event;

namespace tap {

class Window;
class World;

class LiveOverlay {
public:
    virtual ~LiveOverlay() = default;
    /// The window is open and its GL context current.
    virtual void attach(Window& window) = 0;
    /// The window is about to close (its GL context is still current).
    virtual void detach() = 0;
    /// true: the event is the overlay's, and the game does not see it (see
    /// Window::setEventFilter for what always reaches the game).
    virtual bool event(const SDL_Event& e) = 0;
    /// How far the world steps this frame, given the frame time the loop would step;
    /// nothing: the world stands still this frame (held, or not playing).
    virtual std::optional<float> stepTime(float frameTime) { return frameTime; }
    /// Pixels at the window's right edge that the overlay takes for itself: the game
    /// draws (and lays its interface out) in the rest.
    virtual int reservedRight(int /*width*/) const { return 0; }
    /// A placement the game is drawn from instead of its main camera's (a free view).
    virtual std::optional<CameraEye> eye() const { return std::nullopt; }
    /// Draws over the frame, `width` x `height` pixels (the whole window).
    virtual void draw(World& world, int width, int height) = 0;
};

}  // namespace tap
