/*
 * Starts one tween on an object when the music clock enters a window, and corrects the object's
 * state when the clock stands elsewhere. onBegin must run first, because it finds the line and
 * records the start state that putBack later writes. onFrame then chooses from the line's start
 * flag and the music time which subclass hook to call, with Done and checked() carrying state
 * between frames. ScaleSelf stands apart: it waits in a routine and does not consult the music
 * clock.
 */
#include "game/animation/MusicAnimators.h"

#include "engine/audio/MusicClock.h"
#include "engine/tween/Tween.h"
#include "engine/world/World.h"
#include "game/line/MainLine.h"

namespace tap::game {

void MusicTimedAnimator::onBegin() {
    MainLine = world().findFirst<game::MainLine>();
    takeStart();
}

void MusicTimedAnimator::onFrame() {
    // Widened to double before the addition, so the sum is not rounded to float before it is
    // compared with the clock. waittime 10 and needtime 2 give a window from 10 to 12, both ends
    // included.
    const double end = static_cast<double>(waittime) + needtime;
    if (!MainLine->start) {
        // The next start (a continue from a crown at an earlier music time, say) puts
        // the object back once more.
        checked() = false;
    } else {
        const double t = world().service<MusicClock>().now();
        if (t >= waittime && t <= end) {
            if (!Done) {
                // The full needtime, even when the first frame in the window came late.
                startTween();
                Done = true;
            }
            // Switching off also protects a tween that began late: entered at 11.5 in a window
            // from 10 to 12, it runs until about 13.5, and a frame at 12.1 would otherwise reach
            // holdAtTarget and snap the object to its end.
            setEnabled(false);
            return;
        }
        if (t > end) {
            // The window went by unseen (the run started or went on past it).
            Done = false;
            // The component stays enabled and repeats this each frame, so a run continued before
            // the window can still put the object back and fire.
            holdAtTarget();
            return;
        }
        Done = false;
        // One write per run start is enough; without the flag the start state would be forced on
        // the object every frame until the window opens.
        if (!checked()) {
            checked() = true;
            putBack();
        }
        return;
    }
    // Reached only while the run is off; a component enabled again after firing switches itself
    // off here.
    if (Done) setEnabled(false);
}

void MovingPos::takeStart() { StartPos = object().localPosition(); }
void MovingPos::putBack() { object().setLocalPosition(StartPos); }
void MovingPos::holdAtTarget() {
    if (SpaceWorld) object().setPosition(NewPos);
    else object().setLocalPosition(NewPos);
}
// The last argument asks for local space, hence the negation. It has to agree with holdAtTarget,
// or the tweened and the held object would end in different places.
void MovingPos::startTween() { tween::moveTo(object(), NewPos, needtime, !SpaceWorld); }

void RotateRot::takeStart() { StartRot = object().localEulerAngles(); }
void RotateRot::putBack() { object().setLocalEulerAngles(StartRot); }
void RotateRot::holdAtTarget() {
    if (SpaceWorld) object().setEulerAngles(NewRot);
    else object().setLocalEulerAngles(NewRot);
}
void RotateRot::startTween() { tween::rotateTo(object(), NewRot, needtime, !SpaceWorld); }

void ScaleSiz::takeStart() { StartSca = object().localScale(); }
void ScaleSiz::putBack() { object().setLocalScale(StartSca); }
void ScaleSiz::holdAtTarget() { object().setLocalScale(NewSca); }
void ScaleSiz::startTween() { tween::scaleTo(object(), NewSca, needtime); }

void ScaleSelf::onBegin() { startRoutine(ScaleLater()); }

// scale and scaletime are read after the wait, so a change made during it still counts.
Routine ScaleSelf::ScaleLater() {
    co_await tap::seconds(waittime);
    tween::scaleTo(object(), scale, scaletime);
}

}  // namespace tap::game

using namespace tap::game;

TAP_REGISTER(tap::game::MusicTimedAnimator, tap::Behaviour) {
    t.help("Scenery that tweens once when the music reaches waittime.");
    TAP_FIELD(MainLine).hidden();
    TAP_FIELD(waittime).help("music time (s) at which the tween starts");
    TAP_FIELD(needtime).help("duration of the tween (s); the window lasts as long");
    TAP_FIELD(Done).hidden();
}

TAP_REGISTER(tap::game::MovingPos, tap::game::MusicTimedAnimator) {
    t.menu("Tapline/Animation/MovingPos");
    t.help("Moves its object to NewPos when the music reaches waittime; before the window the object stands "
           "where it started, past it at NewPos.");
    TAP_FIELD(NewPos).help("the target position");
    TAP_FIELD(SpaceWorld).help("NewPos is a world position (else a position in the parent's space)");
    TAP_FIELD(StartPos).hidden();
    TAP_FIELD(CheckedPos).hidden();
}

TAP_REGISTER(tap::game::RotateRot, tap::game::MusicTimedAnimator) {
    t.menu("Tapline/Animation/RotateRot");
    t.help("Turns its object to NewRot when the music reaches waittime, the shortest way.");
    TAP_FIELD(NewRot).help("target Euler angles (degrees)");
    TAP_FIELD(SpaceWorld).help("NewRot is a world rotation (else relative to the parent)");
    TAP_FIELD(StartRot).hidden();
    TAP_FIELD(CheckedRot).hidden();
}

TAP_REGISTER(tap::game::ScaleSiz, tap::game::MusicTimedAnimator) {
    t.menu("Tapline/Animation/ScaleSiz");
    t.help("Scales its object to NewSca when the music reaches waittime.");
    TAP_FIELD(NewSca).help("the target local scale");
    TAP_FIELD(StartSca).hidden();
    TAP_FIELD(CheckedRot).hidden();
}

TAP_REGISTER(tap::game::ScaleSelf, tap::Behaviour) {
    t.menu("Tapline/Animation/ScaleSelf");
    t.help("Shrinks its object to nothing between 5 s and 7 s after the level loads.");
    TAP_FIELD(scale).hidden();
    TAP_FIELD(waittime).hidden();
    TAP_FIELD(scaletime).hidden();
}
