#include "game/triggers/DownBase.h"

#include <vector>

#include "engine/tween/Tween.h"
#include "engine/world/World.h"
#include "game/line/MainLine.h"

namespace tap::game {

void Down_Base::onBegin() {
    SceneObject self = object();
    Vec3 p = self.position();
    // World height to reach: a base at y 4 with DownY 3 goes to y 1.
    Downer = {p.x, p.y - DownY, p.z};
    line = world().findFirst<MainLine>();
    line->setEnabled(false);
    line->object().setParent(self, true);
}

void Down_Base::onFrame() {
    Input& in = world().input();
    if (!caner || !(in.pointerDown() || in.keyDown(Key::Space))) return;
    caner = false;
    descent_ = tween::moveTo(object(), Downer, DownTimes);
    SceneObject lo = line->object();
    turn_ = tween::rotateTo(lo, DownRot, DownTimes);
    // The landing effect only shows the start: without one the base still lets the
    // line go, where a missing template would otherwise leave the runner off for good.
    if (line->jump_effect) {
        const Vec3 p = lo.position();
        world().clone(line->jump_effect, {p.x, p.y + line->Jump_Effect_Deviation, p.z}, lo.rotation()).destroyAfter(1);
    }
    invoke("ending", DownTimes);
}

void Down_Base::ending() {
    // The descent ends here whichever finishes first in a frame, the tweens or this timer:
    // the base at the bottom, the line turned to its heading, never the other way round.
    descent_.kill();
    turn_.kill();
    if (!caner) object().setPosition(Downer);
    line->object().setEulerAngles(line->NowForward);
    line->setEnabled(true);
    setEnabled(false);
    const std::vector<SceneObject> children = object().children();
    for (SceneObject c : children) c.setParent({}, true);
}

}  // namespace tap::game

using namespace tap::game;

TAP_REGISTER(tap::game::Down_Base, tap::Behaviour) {
    t.menu("Tapline/Triggers/Down_Base");
    t.help("Holds the line at the start and carries it down at the first tap; the next tap starts the run.");
    // The name must match the string that onFrame passes to invoke.
    t.method("ending", &Down_Base::ending);
    TAP_FIELD(Downer).hidden();
    TAP_FIELD(line).hidden();
    TAP_FIELD(DownRot).help("Euler angles the line turns to on the way down");
    TAP_FIELD(DownY).help("how far the base goes down");
    TAP_FIELD(DownTimes).help("seconds the descent takes");
    TAP_FIELD(caner).hidden();
}
