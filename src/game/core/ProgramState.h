#pragma once
// Program-wide state: plain statics that survive scene loads and are reset only when
// the program starts. The components that own them in the level makers' vocabulary
// (TransporterWith::OK, CameraShake::startShake, OverMenu::perfact, ...) expose them
// as static references into this one place, so that a test can reset them all.

#include <cstdint>

namespace tap::game {

struct ProgramState {
    // The level chosen in the menu.
    static inline int32_t NowLevelId = 0;
    static inline float NowLevelModelX = 0;
    // A carrier ride holds the line's trail still.
    static inline bool TransporterWithOK = false;
    // Camera shake requests.
    static inline bool CameraShakeStartShake = false;
    static inline float CameraShakeSeconds = 0;
    static inline bool CameraShakeStarted = false;
    static inline float CameraShakeQuake = 0.2f;
    // The result screen shown last was perfect.
    static inline bool OverMenuPerfact = false;
    // The music offset of the timing tools.
    static inline float SynMusicDelaySecond = 0;
    static inline int32_t MusicDelayBlast = 0;

    /// Back to the values the program starts with (tests, and level checks that play a level
    /// many times over as if the program had just started).
    static void reset();
};

}  // namespace tap::game
