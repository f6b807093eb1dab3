/*
 * Plays one tween per pass through a window of music time, and fills in that window and its target
 * from the editor. At run time onBegin records the object's world value and finds the line, then
 * onFrame starts the tween or puts the object back. In the editor Get combines a recorded tap
 * time, a paste and an offset. The base class does all of this through subclass hooks; target()
 * and offset() return references, so it can write the subclass's own fields.
 */
#include "game/animation/TapStepAnimators.h"

#include <string>

#include "engine/audio/MusicClock.h"
#include "engine/tween/Tween.h"
#include "engine/world/World.h"
#include "game/core/ProgramState.h"
#include "game/line/MainLine.h"

namespace tap::game {

namespace {
// The tap record store's key of tap `n` of the level chosen in the menu, built anew at
// each use: "ClickRecord.3:12".
std::string clickRecordKey(int32_t n) {
    return "ClickRecord." + std::to_string(ProgramState::NowLevelId) + ":" + std::to_string(n);
}
}  // namespace

void TapStepAnimator::onBegin() {
    // current() gives a world value and putBack writes a world value, so the restored state
    // matches whether World is set or not.
    start = current();
    line = world().findFirst<game::MainLine>();
}

void TapStepAnimator::onFrame() {
    const double t = world().service<MusicClock>().now();
    // Both ends count: waittime 4 and needtime 0.5 accept a frame from 4 to 4.5. Done keeps the
    // next frame in the window from starting a second tween. If no frame of the run falls inside
    // the window, no tween starts and the object is left as it is.
    if (line->start && t >= waittime && t <= static_cast<double>(waittime) + needtime && !Done) {
        startTween();
        Done = true;
        return;
    }
    // Also while the run is not started: a continue at an earlier time arms it again.
    if (Done && t < waittime) {
        // Clearing Done here limits the put-back to the first frame before the window. After
        // firing at 4, a continue at 2 restores the object once, and the pass at 4 tweens again.
        Done = false;
        putBack();
    }
}

void TapStepAnimator::paste() {
    // Saved before the overwrite, and only one step deep: with target 1, pasting 5 and then 7
    // leaves last at 5, so undo returns to 5 and the 1 is gone.
    last = target();
    target() = current();
}

// last is kept, so a second undo changes nothing, and the pasted value cannot be brought back this
// way.
void TapStepAnimator::undo() { target() = last; }

// Tap 0 leaves waittime, the target and last untouched.
void TapStepAnimator::Get() {
    if (Tap == 0) return;
    waittime = world().prefs().getFloat(clickRecordKey(Tap));  // a missing key reads 0
    // The paste comes before the offset, so the sum starts from the object and not from the old
    // target: an object at 3 with offset 2 gives 5, however often Get runs. One undo removes paste
    // and offset together, but waittime keeps its new value.
    paste();
    target() += offset();
}

Vec3 PosMoving::current() const { return object().position(); }
void PosMoving::putBack() { object().setPosition(start); }
// The last argument asks for local space, so World is negated.
void PosMoving::startTween() { tween::moveTo(object(), newpos, needtime, !World); }

Vec3 RotRotate::current() const { return object().eulerAngles(); }
void RotRotate::putBack() { object().setEulerAngles(start); }
void RotRotate::startTween() { tween::rotateTo(object(), newrot, needtime, !World); }

Vec3 ScaleScaler::current() const { return object().eulerAngles(); }
void ScaleScaler::putBack() { object().setEulerAngles(start); }
void ScaleScaler::startTween() { tween::rotateTo(object(), newsca, needtime, !World); }

}  // namespace tap::game

using namespace tap::game;

TAP_REGISTER(tap::game::TapStepAnimator, tap::Behaviour) {
    t.help("Scenery that tweens once in a window of music time, usually opened by a recorded tap.");
    TAP_FIELD(needtime).help("duration of the tween (s), and the length of the window");
    TAP_FIELD(waittime).help("music time (s) at which the tween starts");
    TAP_FIELD(Tap).help("the recorded tap (from 1) whose time GetWaittimeByTap copies into waittime; 0: none");
    TAP_FIELD(World).help("world (else local) position or rotation");
    // Written with the scene: an Undo run in a later editor session (a later `tapline
    // command`) still finds the target the last paste replaced.
    TAP_FIELD(last).help("the target before the last paste, which Undo brings back");
    TAP_FIELD(Done).hidden();
    TAP_FIELD(start).hidden();
    TAP_FIELD(line).hidden();
    t.method("Get", &TapStepAnimator::Get);
    // The command refers to the method by the string it was registered under just above, so the
    // two must change together.
    t.command("GetWaittimeByTap", "Get");
}

TAP_REGISTER(tap::game::PosMoving, tap::game::TapStepAnimator) {
    t.menu("Velmarik/Gerenal/PosMoving");
    t.help("Moves its object to newpos in the window of music time from waittime; Paste takes the object's world "
           "position as the target.");
    TAP_FIELD(newpos).help("target position (world or local, as World says)")
        .menuItem("Undo", "UndoPos").menuItem("Paste", "PastePos");
    TAP_FIELD(autoaddpos).help("offset GetWaittimeByTap adds to the pasted position")
        .menuItem("Undo", "UndoPos").menuItem("Paste", "PastePos");
    // The menu items above name this method by its string; renaming it here means renaming it
    // there.
    t.method("PastePos", &PosMoving::PastePos);
    t.method("UndoPos", &PosMoving::UndoPos);
}

TAP_REGISTER(tap::game::RotRotate, tap::game::TapStepAnimator) {
    t.menu("Velmarik/Gerenal/RotRotate");
    t.help("Turns its object to newrot in the window of music time from waittime, the shortest way; Paste takes "
           "the object's world Euler angles as the target.");
    TAP_FIELD(newrot).help("target Euler angles (degrees; world or local, as World says)")
        .menuItem("Undo", "Undorot").menuItem("Paste", "Pasterot");
    TAP_FIELD(autoaddrot).help("offset GetWaittimeByTap adds to the pasted angles")
        .menuItem("Undo", "Undorot").menuItem("Paste", "Pasterot");
    t.method("Pasterot", &RotRotate::Pasterot);
    t.method("Undorot", &RotRotate::Undorot);
}

TAP_REGISTER(tap::game::ScaleScaler, tap::game::TapStepAnimator) {
    t.menu("Velmarik/Gerenal/ScaleScaler");
    t.help("Turns its object to the Euler angles newsca in the window of music time from waittime, as RotRotate "
           "does (it does not scale).");
    TAP_FIELD(newsca).help("target Euler angles (degrees; world or local, as World says)")
        .menuItem("Undo", "Undosca").menuItem("Paste", "Pastesca");
    TAP_FIELD(autoaddsca).help("offset GetWaittimeByTap adds to the pasted angles")
        .menuItem("Undo", "Undosca").menuItem("Paste", "Pastesca");
    t.method("Pastesca", &ScaleScaler::Pastesca);
    t.method("Undosca", &ScaleScaler::Undosca);
}
