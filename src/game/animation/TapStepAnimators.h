#pragma once
// Tap-step animators: one tween in a window of music time whose start is usually the
// time of a recorded tap. The window opens at `waittime` and lasts `needtime`; the
// tween starts on the first frame of the run inside it. Whenever the music is before
// the window again after the tween started (a continue from a crown at an earlier
// time), the object goes back to where it stood at the start and the next pass
// through the window tweens again.
//
// Their editor operations take the target from the object as it stands: Paste copies
// the object's world position (world Euler angles) into the target, Undo takes back
// the last paste, and Get ("GetWaittimeByTap") sets waittime to the recorded time of
// tap number `Tap` ("ClickRecord.<level>:<Tap>" in prefs), pastes and adds the offset.
//
// ScaleScaler turns its object exactly as RotRotate does; it scales nothing.

#include "engine/reflect/ComponentType.h"

namespace tap::game {

class MainLine;

/// The tap-step family: the window, the tap number, and Get.
class TapStepAnimator : public Behaviour {
    TAP_COMPONENT(TapStepAnimator)
public:
    float needtime = 0;
    float waittime = 0;
    /// The recorded tap (counted from 1) whose time Get copies into waittime; 0: none.
    int32_t Tap = 0;
    /// True: world position (rotation); false: local.
    bool World = false;

    /// The editor's "GetWaittimeByTap".
    void Get();
    bool done() const { return Done; }
    Vec3 lastTarget() const { return last; }

    void onBegin() override;
    void onFrame() override;

protected:
    Vec3 last{0, 0, 0};
    bool Done = false;
    Vec3 start{0, 0, 0};
    Ref<game::MainLine> line;

    /// Target before the last paste into `last`; the object's world value into the target.
    void paste();
    void undo();

private:
    virtual Vec3& target() = 0;
    virtual Vec3& offset() = 0;
    /// The object's world position or world Euler angles.
    virtual Vec3 current() const = 0;
    virtual void putBack() = 0;
    virtual void startTween() = 0;
};

class PosMoving : public TapStepAnimator {
    TAP_COMPONENT(PosMoving)
public:
    Vec3 newpos{0, 0, 0};
    Vec3 autoaddpos{0, 0, 0};

    void PastePos() { paste(); }
    void UndoPos() { undo(); }

private:
    Vec3& target() override { return newpos; }
    Vec3& offset() override { return autoaddpos; }
    Vec3 current() const override;
    void putBack() override;
    void startTween() override;
};

class RotRotate : public TapStepAnimator {
    TAP_COMPONENT(RotRotate)
public:
    /// Euler angles in degrees.
    Vec3 newrot{0, 0, 0};
    Vec3 autoaddrot{0, 0, 0};

    void Pasterot() { paste(); }
    void Undorot() { undo(); }

private:
    Vec3& target() override { return newrot; }
    Vec3& offset() override { return autoaddrot; }
    Vec3 current() const override;
    void putBack() override;
    void startTween() override;
};

class ScaleScaler : public TapStepAnimator {
    TAP_COMPONENT(ScaleScaler)
public:
    /// Euler angles in degrees, as RotRotate's newrot.
    Vec3 newsca{0, 0, 0};
    Vec3 autoaddsca{0, 0, 0};

    void Pastesca() { paste(); }
    void Undosca() { undo(); }

private:
    Vec3& target() override { return newsca; }
    Vec3& offset() override { return autoaddsca; }
    Vec3 current() const override;
    void putBack() override;
    void startTween() override;
};

}  // namespace tap::game
