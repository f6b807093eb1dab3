/*
 * Asks EGL first and then GLX for the size of the current draw surface, and gives a size only when
 * both sides are above zero.
 */
#include "engine/app/GlSurface.h"

// Kept apart from the rest of the engine: the GLX header brings Xlib's macros (None, Bool).
#include <EGL/egl.h>
#include <GL/glx.h>

namespace tap {

std::optional<SurfaceSize> currentGlSurfaceSize() {
    if (eglGetCurrentContext() != EGL_NO_CONTEXT) {
        EGLDisplay display = eglGetCurrentDisplay();
        EGLSurface surface = eglGetCurrentSurface(EGL_DRAW);
        EGLint w = 0, h = 0;
        if (surface != EGL_NO_SURFACE && eglQuerySurface(display, surface, EGL_WIDTH, &w) &&
            eglQuerySurface(display, surface, EGL_HEIGHT, &h) && w > 0 && h > 0)
            return SurfaceSize{w, h};
        // With an EGL context current the answer ends here, and GLX is not asked.
        return std::nullopt;
    }
    if (glXGetCurrentContext()) {
        Display* display = glXGetCurrentDisplay();
        GLXDrawable drawable = glXGetCurrentDrawable();
        // glXQueryDrawable returns no status, so a side still at 0 afterwards counts as no answer.
        unsigned w = 0, h = 0;
        if (!display || !drawable) return std::nullopt;
        glXQueryDrawable(display, drawable, GLX_WIDTH, &w);
        glXQueryDrawable(display, drawable, GLX_HEIGHT, &h);
        if (w > 0 && h > 0) return SurfaceSize{static_cast<int>(w), static_cast<int>(h)};
    }
    return std::nullopt;
}

}  // namespace tap
