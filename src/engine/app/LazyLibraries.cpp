// SDL2, the GL libraries, FreeType, libzip and libsndfile are not linked: the program
// opens each at the first call of one of its functions. A command that opens no window,
// draws no text, reads no pack and decodes no sound (a headless run of a level whose
// music is Ogg Vorbis, measured from its pages; a level check; validation) never loads
// them, nor the sixty-odd libraries they bring (the display servers' and the sound
// servers' clients, the codecs, the compressors and the crypto library among them).
//
// Every function of these libraries the program calls has a forwarder of the same name
// below (LazyLibraries.inc, written by scripts/make-lazy-libraries from the libraries'
// own headers, which the compiler holds each forwarder to). A function that has none is
// an undefined reference at link time.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>
#include <SDL2/SDL.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <sndfile.h>
#include <zip.h>

namespace tap {
namespace {

enum class Lazy { Sdl, Gl, Egl, Glx, Freetype, Zip, Sndfile };

struct Library {
    explicit Library(const char* n) : name(n) {}
    const char* name;
    void* handle = nullptr;
    std::once_flag once;
};

Library& library(Lazy which) {
    static Library libraries[] = {Library("libSDL2-2.0.so.0"), Library("libOpenGL.so.0"), Library("libEGL.so.1"),
                                  Library("libGLX.so.0"), Library("libfreetype.so.6"), Library("libzip.so.4"),
                                  Library("libsndfile.so.1")};
    Library& lib = libraries[static_cast<int>(which)];
    std::call_once(lib.once, [&lib] {
        lib.handle = dlopen(lib.name, RTLD_NOW | RTLD_LOCAL);
        if (!lib.handle) {
            // Without it the program could not have started had it been linked.
            std::fprintf(stderr, "tapline: %s could not be loaded (%s)\n", lib.name, dlerror());
            std::_Exit(127);
        }
    });
    return lib;
}

void* lazySymbol(Lazy which, const char* name) {
    Library& lib = library(which);
    void* f = dlsym(lib.handle, name);
    if (!f) {
        std::fprintf(stderr, "tapline: %s has no %s\n", lib.name, name);
        std::_Exit(127);
    }
    return f;
}

}  // namespace
}  // namespace tap

#define TAP_LAZY_FORWARD(lib, ret, name, params, args)                                                        \
    extern "C" ret name params {                                                                                \
        static const auto f = reinterpret_cast<decltype(&name)>(tap::lazySymbol(tap::Lazy::lib, #name));     \
        return f args;                                                                                          \
    }

#include "engine/app/LazyLibraries.inc"
