/*
 * Drives three separate pieces of the menu: two tabs with one sliding panel, a page cross-fade and
 * a quality button. A tab's click starts the movements and then sets the flags in LowerSetting,
 * the state both tabs share; its onFrame repaints the tab pictures from those flags. CanvasAlpha
 * pairs each fade with a delayed switch-off of the page left behind. QualitySetting only counts
 * presses in click, and its onFrame turns the count into an engine level, a label and a kept
 * preference.
 */
#include "game/menu/SettingsPanels.h"

#include "engine/render/Quality.h"
#include "engine/render/Texture.h"
#include "engine/tween/Tween.h"
#include "engine/ui/UIButton.h"
#include "engine/ui/UIGraphics.h"
#include "engine/ui/UIGroup.h"
#include "engine/ui/UIRect.h"
#include "engine/world/World.h"

namespace tap::game {

// --- the tabs

void MenuTab::showSelected(Vec2 LowerSetting::*page) {
    // The movements take 0.25 s but the picture changes at once. The caller passes a pointer to
    // the panel's target member, so one method serves both tabs.
    SceneObject self = object();
    tween::field(self.get<UIRect>(), &UIRect::anchorPosition, OnRect, kTweenSeconds);
    LowerSetting& panel = *LowerCore;
    tween::field(panel.object().get<UIRect>(), &UIRect::anchorPosition, panel.*page, kTweenSeconds);
    showPicture(OnSprite);
    tween::scaleTo(self, OnScale, kTweenSeconds);
}

void MenuTab::showNotSelected() {
    SceneObject self = object();
    tween::field(self.get<UIRect>(), &UIRect::anchorPosition, OffRect, kTweenSeconds);
    showPicture(OffSprite);
    tween::scaleTo(self, OffScale, kTweenSeconds);
}

void MenuTab::setButton(bool on) { object().get<UIButton>()->interactable = on; }

void MenuTab::showPicture(const std::shared_ptr<Texture>& picture) { object().get<UIImage>()->picture = picture; }

void Trip::click() {
    Change();
    setting();
    LowerSetting& panel = *LowerCore;
    // Without the flags, onFrame would put the old pictures back on the next frame, since it
    // repaints from them alone.
    panel.NowIsTrip = true;
    panel.NowIsSetting = false;
    // The selected tab cannot be pressed again until the other one is.
    setButton(false);
    panel.Setting->setButton(true);
}

void Trip::Change() { showSelected(&LowerSetting::To_Trip_Rect); }

void Trip::setting() { LowerCore->Setting->showNotSelected(); }

void Setting::click() {
    changer();
    trip();
    LowerSetting& panel = *LowerCore;
    // Must be cleared, as onFrame tests NowIsTrip first and would otherwise turn the choice back
    // to Trip.
    panel.NowIsTrip = false;
    panel.NowIsSetting = true;
    setButton(false);
    panel.Trip->setButton(true);
}

void Setting::changer() { showSelected(&LowerSetting::To_Setting_Rect); }

void Setting::trip() { LowerCore->Trip->showNotSelected(); }

void LowerSetting::onBegin() {
    // Only the flag and Trip's button are set here; the panel's place and the tabs' scales stay as
    // the scene has them until a tab is clicked.
    NowIsTrip = true;
    Trip->setButton(false);
}

void LowerSetting::onFrame() {
    // The pictures follow the flags every frame; Trip wins when both are set.
    if (NowIsTrip) {
        Trip->showPicture(Trip->OnSprite);
        Setting->showPicture(Setting->OffSprite);
        NowIsTrip = true;
        // Settles the case of both flags set; with neither set, no branch runs and the pictures
        // stay as they are.
        NowIsSetting = false;
    } else if (NowIsSetting) {
        Trip->showPicture(Trip->OffSprite);
        Setting->showPicture(Setting->OnSprite);
        NowIsTrip = false;
        NowIsSetting = true;
    }
}

// --- the cross-fade of two pages

// A fade back within the fade time keeps the page it fades to: the earlier fade's
// switch-off of that page is called off.
void CanvasAlpha::to_setting() {
    cancelInvoke("sfalse");
    setting_canvas.object().setActive(true);
    tween::field(setting_canvas, &UIGroup::opacity, 1.f, kFadeSeconds);
    tween::field(ms_canvas, &UIGroup::opacity, 0.f, kFadeSeconds);
    // The string is the name registered for this method at the end of the file, so renaming it
    // means changing both.
    invoke("msfalse", kFadeSeconds);
}

void CanvasAlpha::to_ms() {
    // If to_setting ran at 0 s and this runs at 0.1 s, the pending msfalse would switch ms_canvas
    // off at 0.2 s, halfway through its fade in. Now only sfalse is pending, due at 0.3 s.
    cancelInvoke("msfalse");
    ms_canvas.object().setActive(true);
    tween::field(ms_canvas, &UIGroup::opacity, 1.f, kFadeSeconds);
    tween::field(setting_canvas, &UIGroup::opacity, 0.f, kFadeSeconds);
    invoke("sfalse", kFadeSeconds);
}

void CanvasAlpha::msfalse() { ms_canvas.object().setActive(false); }

void CanvasAlpha::sfalse() { setting_canvas.object().setActive(false); }

// --- the quality button

void QualitySetting::restoreChoice(World& world) {
    Prefs& prefs = world.prefs();
    // With no kept choice, the engine's level is left as it is.
    if (prefs.hasKey(kPrefsKey)) world.service<Quality>().setLevel(prefs.getInt(kPrefsKey));
}

std::optional<int> QualitySetting::softwareLevel(World& world) {
    // The key's presence alone decides, whatever level it holds; an empty result means the
    // player's own choice stands.
    if (world.prefs().hasKey(kPrefsKey)) return std::nullopt;
    return 0;
}

// Starting from the engine's own level (level 2 gives id 3) means the first onFrame finds nothing
// to change and writes no preference, so just opening the menu does not count as a choice.
void QualitySetting::onBegin() { id = world().service<Quality>().level() + 1; }

void QualitySetting::click() { id = id + 1; }

void QualitySetting::onFrame() {
    World& w = world();
    Quality& quality = w.service<Quality>();
    auto show = [&](int level, const std::string& label) {
        // The level is applied every frame; a change is the player's choice and is kept.
        if (quality.level() != level) {
            quality.setLevel(level);
            w.prefs().setInt(kPrefsKey, level);
        }
        shower->text = kPrefix + label;
    };
    // The ids count from 1 and the levels from 0, so id 3 shows level 2 under the name in m.
    if (id <= 1) show(0, vl);
    if (id == 2) show(1, l);
    if (id == 3) show(2, m);
    if (id == 4) show(3, h);
    if (id == 5) show(4, vh);
    if (id >= 6) {
        show(5, u);
        // From 6 a press gives 7: this frame still shows level 5, id becomes 1, and the next frame
        // applies level 0.
        if (id > 6) id = 1;
    } else if (id <= 0) {
        id = 1;
    }
}

}  // namespace tap::game

using namespace tap::game;

TAP_REGISTER(tap::game::MenuTab, tap::Behaviour) {
    t.help("A tab of the menu's lower bar (its object has a UIImage, a UIRect and a UIButton).");
    TAP_FIELD(LowerCore).help("the panel both tabs slide");
    TAP_FIELD(OnRect).help("the tab's anchor position while it is selected");
    TAP_FIELD(OffRect).help("the tab's anchor position while it is not selected");
    TAP_FIELD(OnScale).help("the tab's scale while it is selected");
    TAP_FIELD(OffScale).help("the tab's scale while it is not selected");
    TAP_FIELD(OnSprite).help("the tab's picture while it is selected");
    TAP_FIELD(OffSprite).help("the tab's picture while it is not selected");
}

// The shared fields come from MenuTab, named here as the base, so only the tab's own methods are
// listed.
TAP_REGISTER(tap::game::Trip, tap::game::MenuTab) {
    t.menu("Tapline/Menu/Trip");
    t.help("The first tab: selects itself and slides the panel to its page.");
    t.method("click", &Trip::click);
    t.method("Change", &Trip::Change);
    t.method("setting", &Trip::setting);
}

TAP_REGISTER(tap::game::Setting, tap::game::MenuTab) {
    t.menu("Tapline/Menu/Setting");
    t.help("The second tab: selects itself and slides the panel to its page.");
    t.method("click", &Setting::click);
    t.method("changer", &Setting::changer);
    t.method("trip", &Setting::trip);
}

TAP_REGISTER(tap::game::LowerSetting, tap::Behaviour) {
    t.menu("Tapline/Menu/LowerSetting");
    t.help("The sliding panel under the two tabs (its object has a UIRect); keeps the tabs' pictures.");
    TAP_FIELD(Trip);
    TAP_FIELD(Setting);
    TAP_FIELD(To_Trip_Rect).help("the panel's anchor position while Trip is selected");
    TAP_FIELD(To_Setting_Rect).help("the panel's anchor position while Setting is selected");
    TAP_FIELD(NowIsTrip);
    TAP_FIELD(NowIsSetting);
}

TAP_REGISTER(tap::game::CanvasAlpha, tap::Behaviour) {
    t.menu("Tapline/Menu/CanvasAlpha");
    t.help("Cross-fades two UI pages in 0.2 s and switches off the one faded out.");
    TAP_FIELD(setting_canvas).help("the settings page's group");
    TAP_FIELD(ms_canvas).help("the other page's group");
    t.method("to_setting", &CanvasAlpha::to_setting);
    t.method("to_ms", &CanvasAlpha::to_ms);
    t.method("msfalse", &CanvasAlpha::msfalse);
    t.method("sfalse", &CanvasAlpha::sfalse);
}

TAP_REGISTER(tap::game::QualitySetting, tap::Behaviour) {
    t.menu("Tapline/Menu/QualitySetting");
    t.help("A button that steps through the six quality levels and shows the chosen one; the choice is kept in "
           "the prefs (\"QualityLevel\").");
    TAP_FIELD(shower).help("the text that names the level");
    TAP_FIELD(vl).help("the name of level 0");
    TAP_FIELD(l).help("the name of level 1");
    TAP_FIELD(m).help("the name of level 2");
    TAP_FIELD(h).help("the name of level 3");
    TAP_FIELD(vh).help("the name of level 4");
    TAP_FIELD(u).help("the name of level 5");
    TAP_FIELD(id).help("the chosen level counted from 1; set at the start from the engine's level");
    t.method("click", &QualitySetting::click);
}
