/*
 * Keeps a running figure of how long this process's sound takes to leave the server, polled over a
 * second client connection. start() loads libpulse, connects and leaves two threads running: the
 * library's loop thread, which runs the callbacks, and an asking thread that requests the list of
 * playback streams and then sleeps. The list callback picks out this process's streams and stores
 * a median in the owner's atomics, which are read without a lock. Dropping the connection ends
 * both threads.
 */
#include "engine/audio/ServerLatency.h"

#include <dlfcn.h>
#include <pulse/pulseaudio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace tap {

namespace {

/// The few functions of libpulse this needs, from the library loaded at run time.
struct Pulse {
#define TAP_PULSE_FUNCTIONS(X)                                                                               \
    X(pa_threaded_mainloop_new) X(pa_threaded_mainloop_free) X(pa_threaded_mainloop_start)                     \
    X(pa_threaded_mainloop_stop) X(pa_threaded_mainloop_lock) X(pa_threaded_mainloop_unlock)                   \
    X(pa_threaded_mainloop_wait) X(pa_threaded_mainloop_signal) X(pa_threaded_mainloop_get_api)               \
    X(pa_context_new) X(pa_context_unref) X(pa_context_connect) X(pa_context_disconnect)                       \
    X(pa_context_get_state) X(pa_context_set_state_callback) X(pa_context_get_sink_input_info_list)           \
    X(pa_operation_get_state) X(pa_operation_unref) X(pa_proplist_gets)
// Each member has the name and exact pointer type of its function, so a name added to the list
// above is both declared here and looked up in get().
#define TAP_PULSE_MEMBER(name) decltype(&::name) name = nullptr;
    TAP_PULSE_FUNCTIONS(TAP_PULSE_MEMBER)
#undef TAP_PULSE_MEMBER

    /// The library, or null when it is not there.
    static const Pulse* get() {
        // Runs once, and a null result is kept too: a library missing at the first call is not
        // looked for again. A single absent function also gives null, so whoever gets a table can
        // call every entry.
        static const Pulse* pulse = [] () -> const Pulse* {
            void* lib = dlopen("libpulse.so.0", RTLD_NOW | RTLD_LOCAL);
            if (!lib) return nullptr;
            static Pulse p;
            bool all = true;
#define TAP_PULSE_LOAD(name)                                                 \
    p.name = reinterpret_cast<decltype(&::name)>(dlsym(lib, #name));         \
    all = all && p.name;
            TAP_PULSE_FUNCTIONS(TAP_PULSE_LOAD)
#undef TAP_PULSE_LOAD
            return all ? &p : nullptr;
        }();
        return pulse;
    }
};

}  // namespace

struct ServerLatency::Connection {
    const Pulse& pa;
    ServerLatency& owner;
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    std::string pid = std::to_string(::getpid());
    std::thread asker;
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    static constexpr size_t kKept = 9;
    static constexpr double kMostSeconds = 1;
    std::array<double, kKept> recent{};
    size_t next = 0;

    Connection(const Pulse& p, ServerLatency& o) : pa(p), owner(o) {}

    // The order matters: asker waits on the loop, so it is joined while the loop still runs; the
    // loop thread is stopped before the context is touched without its lock; the loop is freed
    // last because the context uses it. The null checks let this clean up after a connect() that
    // gave up halfway.
    ~Connection() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        if (asker.joinable()) asker.join();
        if (loop) pa.pa_threaded_mainloop_stop(loop);
        if (context) {
            pa.pa_context_disconnect(context);
            pa.pa_context_unref(context);
        }
        if (loop) pa.pa_threaded_mainloop_free(loop);
    }

    static void stateChanged(pa_context*, void* self) {
        auto* c = static_cast<Connection*>(self);
        c->pa.pa_threaded_mainloop_signal(c->loop, 0);
    }

    // Called on the loop thread for each stream, then with eol set, which wakes ask(). Only this
    // callback touches recent and next, so they need no lock. 50000 us in the buffer and 20000 us
    // in the sink make 0.07 s.
    static void sinkInput(pa_context*, const pa_sink_input_info* info, int eol, void* self) {
        auto* c = static_cast<Connection*>(self);
        if (eol || !info) {
            c->pa.pa_threaded_mainloop_signal(c->loop, 0);
            return;
        }
        const char* pid = c->pa.pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID);
        if (!pid || c->pid != pid) return;
        const double latency = static_cast<double>(info->buffer_usec + info->sink_usec) * 1e-6;
        // A sink waking from suspension says its largest latency for a moment; a second
        // is no playback latency.
        if (latency > kMostSeconds) return;
        // An answer catches the server's buffer wherever it stands between two writes:
        // the figure kept is the median of the last answers.
        c->recent[c->next % kKept] = latency;
        ++c->next;
        const size_t n = std::min(c->next, kKept);
        // A copy is sorted, since recent must keep its order of arrival for the oldest answer to
        // be the one overwritten. Nine answers give sorted[4]; two give the larger, sorted[1].
        std::array<double, kKept> sorted = c->recent;
        std::sort(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(n));
        c->owner.seconds_.store(sorted[n / 2], std::memory_order_relaxed);
        c->owner.answers_.fetch_add(1, std::memory_order_relaxed);
    }

    bool connect() {
        loop = pa.pa_threaded_mainloop_new();
        if (!loop) return false;
        context = pa.pa_context_new(pa.pa_threaded_mainloop_get_api(loop), "Tapline latency");
        if (!context) return false;
        pa.pa_context_set_state_callback(context, &Connection::stateChanged, this);
        if (pa.pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return false;
        // Callbacks run under this lock and the wait gives it up only while sleeping, so no change
        // of state slips by between the test and the wait.
        pa.pa_threaded_mainloop_lock(loop);
        if (pa.pa_threaded_mainloop_start(loop) < 0) {
            pa.pa_threaded_mainloop_unlock(loop);
            return false;
        }
        pa_context_state_t state;
        while ((state = pa.pa_context_get_state(context)) != PA_CONTEXT_READY && PA_CONTEXT_IS_GOOD(state))
            pa.pa_threaded_mainloop_wait(loop);
        pa.pa_threaded_mainloop_unlock(loop);
        if (state != PA_CONTEXT_READY) return false;
        asker = std::thread([this] { ask(); });
        return true;
    }

    void ask() {
        std::unique_lock lock(mutex);
        while (!stopping) {
            // mutex is released during the exchange with the server so that the destructor can set
            // stopping meanwhile; wait_for tests it before sleeping, so that wake is not lost.
            lock.unlock();
            pa.pa_threaded_mainloop_lock(loop);
            if (pa.pa_context_get_state(context) == PA_CONTEXT_READY) {
                if (pa_operation* op = pa.pa_context_get_sink_input_info_list(context, &Connection::sinkInput, this)) {
                    while (pa.pa_operation_get_state(op) == PA_OPERATION_RUNNING) pa.pa_threaded_mainloop_wait(loop);
                    pa.pa_operation_unref(op);
                }
            }
            pa.pa_threaded_mainloop_unlock(loop);
            lock.lock();
            wake.wait_for(lock, std::chrono::duration<double>(kAskSeconds), [this] { return stopping; });
        }
    }
};

ServerLatency::ServerLatency() = default;
// The explicit stop() is needed: the atomics are declared after connection_ and would be destroyed
// first, while the callback could still store into them.
ServerLatency::~ServerLatency() { stop(); }

bool ServerLatency::start() {
    stop();
    const Pulse* pa = Pulse::get();
    if (!pa) return false;
    auto c = std::make_unique<Connection>(*pa, *this);
    if (!c->connect()) return false;
    connection_ = std::move(c);
    return true;
}

void ServerLatency::stop() { connection_.reset(); }

}  // namespace tap
