#pragma once
// SDL starts and stops its subsystems (video, audio, controllers, and the events they
// share) by counts that two threads must not change at once. The window opens on the
// main thread while a level is read on another, and the level's music may start the
// audio: every SDL_InitSubSystem and SDL_QuitSubSystem is made holding this lock.
//
//   { std::lock_guard lock(sdlSubsystemLock()); SDL_InitSubSystem(SDL_INIT_AUDIO); }

#include <mutex>

namespace tap {

inline std::mutex& sdlSubsystemLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace tap
