#pragma once
// The size of the surface the current GL context draws into, asked of GLX or EGL
// themselves. SDL reports the size it asked for, which is not always the size it got:
// without a window manager a full-screen request changes nothing on the screen, and
// SDL's offscreen driver keeps the surface it made first whatever size it is given.

#include <optional>

namespace tap {

struct SurfaceSize {
    int width = 0, height = 0;
};

/// The current context's draw surface in pixels; nullopt when no context is current
/// or neither GLX nor EGL can tell.
std::optional<SurfaceSize> currentGlSurfaceSize();

}  // namespace tap
