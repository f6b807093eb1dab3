/*
 * Opens the aubio shared library with dlopen on first use and defines C functions under aubio's
 * own names that forward into it. A forwarder finds its target through symbol(), which asks
 * library() for the handle, so the first forwarded call or aubioAvailable does the loading. The
 * outcome, a handle or an error text, is kept for the rest of the process: a failed load is not
 * tried again.
 */
#include "studio/AubioLibrary.h"

#include <dlfcn.h>

#include <aubio/aubio.h>

#include <mutex>
#include <stdexcept>

namespace tap::game {

namespace {
struct Library {
    void* handle = nullptr;
    std::string error;
};

Library& library() {
    static Library lib;
    static std::once_flag once;
    std::call_once(once, [] {
        for (const char* name : {"libaubio.so.5", "libaubio.so"}) {
            // RTLD_LOCAL keeps aubio's symbols out of the global scope, where they would share
            // names with the forwarders below. RTLD_NOW makes unresolved functions fail here
            // instead of in the middle of an analysis.
            lib.handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
            if (lib.handle) return;
            // Keeps the error of the first name tried, so when both fail the message is about
            // libaubio.so.5.
            if (lib.error.empty()) lib.error = dlerror();
        }
    });
    return lib;
}

template <class F>
F symbol(const char* name) {
    Library& lib = library();
    // A null handle must not reach dlsym: glibc takes it as RTLD_DEFAULT and searches the whole
    // program.
    void* f = lib.handle ? dlsym(lib.handle, name) : nullptr;
    if (!f)
        throw std::runtime_error(std::string("aubio could not be loaded (") +
                                 (lib.handle ? "it has no " + std::string(name) : lib.error) + ")");
    return reinterpret_cast<F>(f);
}
}  // namespace

bool aubioAvailable(std::string* why) {
    Library& lib = library();
    if (!lib.handle && why) *why = "aubio could not be loaded (" + lib.error + ")";
    return lib.handle != nullptr;
}

}  // namespace tap::game

// Each forwards to the function of the same name in the library, looked up once.
#define TAP_AUBIO_FORWARD(ret, name, params, args)                              \
    extern "C" ret name params {                                                \
        static const auto f = tap::game::symbol<ret(*) params>(#name);         \
        return f args;                                                          \
    }

TAP_AUBIO_FORWARD(fvec_t*, new_fvec, (uint_t length), (length))
TAP_AUBIO_FORWARD(void, del_fvec, (fvec_t * s), (s))
TAP_AUBIO_FORWARD(aubio_tempo_t*, new_aubio_tempo, (const char_t* method, uint_t buf, uint_t hop, uint_t rate),
                  (method, buf, hop, rate))
TAP_AUBIO_FORWARD(void, del_aubio_tempo, (aubio_tempo_t * o), (o))
TAP_AUBIO_FORWARD(void, aubio_tempo_do, (aubio_tempo_t * o, const fvec_t* in, fvec_t* out), (o, in, out))
TAP_AUBIO_FORWARD(smpl_t, aubio_tempo_get_last_s, (aubio_tempo_t * o), (o))
TAP_AUBIO_FORWARD(aubio_onset_t*, new_aubio_onset, (const char_t* method, uint_t buf, uint_t hop, uint_t rate),
                  (method, buf, hop, rate))
TAP_AUBIO_FORWARD(void, del_aubio_onset, (aubio_onset_t * o), (o))
TAP_AUBIO_FORWARD(void, aubio_onset_do, (aubio_onset_t * o, const fvec_t* in, fvec_t* out), (o, in, out))
TAP_AUBIO_FORWARD(smpl_t, aubio_onset_get_last_s, (const aubio_onset_t* o), (o))
TAP_AUBIO_FORWARD(uint_t, aubio_onset_set_threshold, (aubio_onset_t * o, smpl_t threshold), (o, threshold))
