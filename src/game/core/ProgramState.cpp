/*
 * Puts each program-wide static back to the value its declaration gives it, so the two lists must
 * change together.
 */
#include "game/core/ProgramState.h"

namespace tap::game {

void ProgramState::reset() {
    NowLevelId = 0;
    NowLevelModelX = 0;
    TransporterWithOK = false;
    CameraShakeStartShake = false;
    CameraShakeSeconds = 0;
    CameraShakeStarted = false;
    CameraShakeQuake = 0.2f;
    OverMenuPerfact = false;
    SynMusicDelaySecond = 0;
    MusicDelayBlast = 0;
}

}  // namespace tap::game
