#pragma once
// Timed routines: C++20 coroutines that wait a number of seconds and go on.
//
//   tap::Routine CameraShake::WaitForSecond(float a) {
//       co_await tap::seconds(a);
//       startShake = false;
//   }
//   ... startRoutine(WaitForSecond(seconds));
//
// `co_await untilMusic(12.5)` waits for a music time instead (MusicClock).
//
// A routine belongs to the component that started it: it goes on while the
// component is disabled and ends (without running further) when it is destroyed.

#include <coroutine>
#include <exception>
#include <utility>

namespace tap {

/// Wait this many seconds of game time.
struct WaitSeconds {
    float seconds;
};
inline WaitSeconds seconds(float s) { return {s}; }
/// Wait until the music clock reaches this time (seconds of music).
struct WaitMusic {
    double time;
};
inline WaitMusic untilMusic(double t) { return {t}; }
/// Wait until the next frame's timer step.
struct WaitFrame {};
inline WaitFrame nextFrame() { return {}; }

class Routine {
public:
    struct promise_type {
        double waitSeconds = 0;  // how long the routine asked to wait at its last suspension
        bool waitFrame = false;
        bool waitMusic = false;  // waits for the music time waitUntil
        double waitUntil = 0;
        std::exception_ptr error;

        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
        std::suspend_always await_transform(WaitSeconds w) {
            waitSeconds = w.seconds > 0 ? w.seconds : 0;
            waitFrame = waitMusic = false;
            return {};
        }
        std::suspend_always await_transform(WaitFrame) {
            waitSeconds = 0;
            waitFrame = true;
            waitMusic = false;
            return {};
        }
        std::suspend_always await_transform(WaitMusic w) {
            waitSeconds = 0;
            waitFrame = false;
            waitMusic = true;
            waitUntil = w.time;
            return {};
        }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : h_(h) {}
    Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            reset();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    ~Routine() { reset(); }

    bool done() const { return !h_ || h_.done(); }
    /// Runs to the next wait. Rethrows what the body threw.
    void resume() {
        if (done()) return;
        h_.resume();
        if (h_.promise().error) std::rethrow_exception(std::exchange(h_.promise().error, nullptr));
    }
    promise_type& promise() { return h_.promise(); }
    void reset() {
        if (h_) h_.destroy();
        h_ = {};
    }

private:
    Handle h_{};
};

}  // namespace tap
