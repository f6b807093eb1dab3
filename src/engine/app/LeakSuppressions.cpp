// LeakSanitizer's suppressions, compiled into every program of a sanitizer build (a
// program's own __lsan_default_suppressions is the list LeakSanitizer starts from).
// Each names one library whose leaks are its own; every other leak fails the run.

#if defined(__has_feature)
#if __has_feature(address_sanitizer)  // clang says so here
#define TAPLINE_LEAK_CHECK 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)  // GCC here
#define TAPLINE_LEAK_CHECK 1
#endif

#ifdef TAPLINE_LEAK_CHECK
extern "C" const char* __lsan_default_suppressions() {
    return
        // The GL driver keeps some memory until the process ends and is unloaded before
        // the leak check runs; Window keeps it loaded so that these names match.
        "leak:swrast_dri.so\nleak:kms_swrast_dri.so\nleak:libEGL_mesa.so\nleak:libGLX_mesa.so\n"
        "leak:libLLVM-15.so\nleak:libglapi.so\nleak:libX11.so\nleak:libdbus-1.so\n"
        // libvorbis leaks the codebooks of a malformed OGG stream that libsndfile gives
        // up on (no call of the library frees them). A shared level can hold such a
        // file; the leak is the library's, once per file read.
        "leak:libvorbis.so\n"
        // libpulse gives a thread of ours that waits on its main loop a record of its
        // own (pa_thread_self) that it does not free when the thread ends.
        "leak:libpulse.so\n";
}

// The leak check's tracer can crash on its way out while it walks the threads' TLS
// (a fault of the sanitizer runtime, timing-dependent; the GL driver's many threads
// make it likely): it does not follow __tls_get_addr then. ASAN_OPTIONS still adds to it.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
#endif
