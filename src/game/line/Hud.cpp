/*
 * Turns the state of the scene's `MainLine` into two fades, one for the tap hint and one for the
 * in-play display. Both behaviours look the line up as they begin and then poll it each frame, so
 * a scene that uses them needs a line. Each keeps a flag of what it last asked for and starts a
 * tween only when the line's state no longer matches it.
 */
#include "game/line/Hud.h"

#include <string>

#include "engine/tween/Tween.h"
#include "engine/ui/UIGraphics.h"
#include "engine/ui/UIGroup.h"
#include "engine/world/World.h"
#include "game/line/Ending.h"
#include "game/line/MainLine.h"

namespace tap::game {

namespace {
// Without a UIGroup nothing fades, though the caller's flag has already changed.
void fadeTo(SceneObject o, bool on, float seconds) {
    if (auto group = o.get<UIGroup>()) tween::field(group, &UIGroup::opacity, on ? 1.f : 0.f, seconds);
}
}  // namespace

void TapHint::onBegin() {
    line = world().findFirst<MainLine>();
    shown_ = wanted();
    // Set at once, in step with `shown_`, so the level doesn't open with a fade.
    if (auto group = object().get<UIGroup>()) group->opacity = shown_ ? 1.f : 0.f;
}

bool TapHint::wanted() const {
    const MainLine& l = *line;
    if (l.start) return false;
    // Waiting for the first tap: not stopped; waiting to run on after a revival: stopped, alive.
    return (atStart && !l.Is_Stop) || (atResume && l.Is_Stop && !l.Over);
}

void TapHint::onFrame() {
    const bool want = wanted();
    // Without this a new tween would start every frame.
    if (want == shown_) return;
    shown_ = want;
    fadeTo(object(), want, fadeTime);
}

void RunHud::onBegin() {
    line = world().findFirst<MainLine>();
    // Counted here too: this may begin before the line does.
    levelDiamonds_ = static_cast<int>(world().findAll<Diamond>().size());
    if (levelDiamonds_ > 0) return;
    if (diamonds) diamonds.object().setActive(false);
    if (icon) icon.setActive(false);
}

void RunHud::onFrame() {
    const MainLine& l = *line;
    // `shownDiamonds_` begins at -1, so a count of 0 is written too: "0/10" on the first frame of
    // a level with ten.
    if (diamonds && l.PickDiamondCount != shownDiamonds_) {
        shownDiamonds_ = l.PickDiamondCount;
        diamonds->text = std::to_string(shownDiamonds_) + "/" + std::to_string(levelDiamonds_);
    }
    // `MainLine::fadeIn` activates a panel at opacity 0, so this display fades out while the panel
    // fades in.
    const bool panel = (l.OverTab && l.OverTab.activeInScene()) || (l.ContinueTab && l.ContinueTab.activeInScene());
    if (panel == hidden_) return;
    hidden_ = panel;
    fadeTo(object(), !panel, fadeTime);
}

}  // namespace tap::game

using namespace tap::game;

TAP_REGISTER(tap::game::TapHint, tap::Behaviour) {
    t.menu("Tapline/UI/TapHint");
    t.help("A hint shown while the line waits for a tap (its UIGroup fades out when the tap comes).");
    TAP_FIELD(line).help("set at the start to the scene's line");
    TAP_FIELD(atStart).help("shown before the first tap of the level");
    TAP_FIELD(atResume).help("shown while the line waits to run on after a revival");
    TAP_FIELD(fadeTime).help("seconds of the fade in and out").range(0, 10);
}

TAP_REGISTER(tap::game::RunHud, tap::Behaviour) {
    t.menu("Tapline/UI/RunHud");
    t.help("The in-play display: the diamonds picked up, faded out while a panel of the line is on.");
    TAP_FIELD(line).help("set at the start to the scene's line");
    TAP_FIELD(diamonds).help("shows the diamonds picked up, out of the level's");
    TAP_FIELD(icon).help("the picture beside the count, hidden with it in a level without diamonds");
    TAP_FIELD(fadeTime).help("seconds of the fade out and back").range(0, 10);
}
