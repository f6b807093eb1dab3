#pragma once
// Down_Base: a base that holds the line at the level's start and carries it down at
// the first tap. At the start it takes the scene's line as its child (the line keeps
// its world placement) and switches the runner off, so the runner ignores taps. The
// first tap tweens the base down by DownY and the line round to DownRot over
// DownTimes seconds, with the line's landing effect; "ending" then turns the line to
// its heading, switches the runner back on, lets go of every child and switches the
// base off. Later taps are the runner's again: the next one starts the run.

#include "engine/reflect/ComponentType.h"
#include "engine/tween/Tween.h"

namespace tap::game {

class MainLine;

class Down_Base : public Behaviour {
    TAP_COMPONENT(Down_Base)
public:
    Vec3 DownRot{0, -90, 0};
    float DownY = 0;
    float DownTimes = 0;

    /// The end of the descent (the timer "ending"): the line is the runner's again.
    void ending();
    /// Still waiting for the first tap.
    bool waiting() const { return caner; }

    void onBegin() override;
    void onFrame() override;

private:
    Vec3 Downer{};
    Ref<game::MainLine> line;
    bool caner = true;
    Tween descent_, turn_;
};

}  // namespace tap::game
