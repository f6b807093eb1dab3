#pragma once
// Timers that call a registered method by name, and the timed routines, of a world.
// Both belong to the component that started them and end when it is destroyed.

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/scene/Handle.h"
#include "engine/time/Routine.h"

namespace tap {

class Component;
struct MethodDesc;

class Timers {
public:
    void invoke(Component& owner, std::string_view method, double now, float delay);
    void invokeRepeating(Component& owner, std::string_view method, double now, float delay, float period);
    void cancel(Component& owner, std::string_view method);
    bool isInvoking(const Component& owner, std::string_view method) const;
    /// Calls `method` once in the first timer step whose music time has reached
    /// `musicTime` (see MusicClock).
    void invokeAtMusic(Component& owner, std::string_view method, double musicTime);
    void start(Component& owner, Routine routine, double now);
    /// Where music-time timers and `untilMusic` waits read the music time (the music
    /// clock sets it; unset, they wait for game time).
    void setMusicClock(std::function<double()> now) { music_ = std::move(now); }
    /// Destroys object `obj` after the delay.
    void destroyLater(Handle object, double now, float delay);

    /// The timer step of a frame: fires every timer and resumes every routine that is due.
    void run(double now, uint64_t frame);
    /// Drops everything (scene unload).
    void clear();
    size_t pendingTimers() const { return timers_.size(); }
    size_t runningRoutines() const { return routines_.size(); }

private:
    struct Timer {
        Handle owner;
        const MethodDesc* method;
        double due;
        double period;  // < 0: once
        uint64_t seq;
        bool cancelled = false;
        double musicDue = kNoMusic;  // a music-time timer: due at this music time
    };
    static constexpr double kNoMusic = std::numeric_limits<double>::quiet_NaN();
    struct Running {
        Handle owner;
        Routine routine;
        double due;
        uint64_t resumeFrame;  // for nextFrame waits: not before this frame
        uint64_t seq;
        double musicDue = kNoMusic;  // waiting for this music time
    };
    double musicNow(double now) const { return music_ ? music_() : now; }
    void setWait(Running& r, double now, uint64_t frame);
    struct Destruction {
        Handle object;
        double due;
    };
    std::vector<Timer> timers_;
    std::vector<Running> routines_;
    std::vector<Destruction> destructions_;
    uint64_t seq_ = 0;
    uint64_t frame_ = 0;
    std::function<double()> music_;
};

}  // namespace tap
