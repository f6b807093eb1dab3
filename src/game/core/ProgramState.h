#pragma once
// Program-wide state: plain statics that survive scene loads and are reset only when
// the program starts. The components that own them in the level makers' vocabulary
// (TransporterWith::OK, CameraShake::startShake, OverMenu::perfact, ...) expose them
// as static references into this one place, so that a test can reset them all.
//
// Each thread has its own copy (the references are thread_local too): worlds run on
// their own threads side by side (a level check plays its runs on every core) and each
// sees the program-wide state of a program of its own. Live play runs its world on
// the main thread, so there it is the program's state as ever.

#include <cstdint>

namespace tap::game {

struct ProgramState {
    // The level chosen in the menu.
    static inline thread_local int32_t NowLevelId = 0;
    static inline thread_local float NowLevelModelX = 0;
    // A carrier ride holds the line's trail still.
    static inline thread_local bool TransporterWithOK = false;
    // Camera shake requests.
    static inline thread_local bool CameraShakeStartShake = false;
    static inline thread_local float CameraShakeSeconds = 0;
    static inline thread_local bool CameraShakeStarted = false;
    static inline thread_local float CameraShakeQuake = 0.2f;
    // The result screen shown last was perfect.
    static inline thread_local bool OverMenuPerfact = false;
    // The music offset of the timing tools.
    static inline thread_local float SynMusicDelaySecond = 0;
    static inline thread_local int32_t MusicDelayBlast = 0;

    /// Back to the values the program starts with (tests, and level checks that play a level
    /// many times over as if the program had just started).
    static void reset();
};

}  // namespace tap::game
