/*
 * Holds small components that each do one job and share no state with one another. The buttons act
 * once per press through the World: the SceneList, the prefs or the UrlOpener. The others poll
 * every frame: LoadingBlock watches its image's colour to chain its fades, ToText copies a label,
 * LoadingScreen follows the SceneList's loading state, and ButtonKey turns a key into a press of
 * its button after checking that the button responds and lies on the canvas.
 */
#include "game/menu/SmallControls.h"

#include "engine/app/SceneList.h"
#include "engine/app/UrlOpener.h"
#include "engine/log/Log.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UIButton.h"
#include "engine/ui/UIGraphics.h"
#include "engine/ui/UIGroup.h"
#include "engine/ui/UIRect.h"
#include "engine/world/World.h"

namespace tap::game {

// --- LoadingBlock

void LoadingBlock::onBegin() { frist(); }

void LoadingBlock::onFrame() {
    // A fade that reached its colour starts the other one; while the image still shows
    // the colour reached, this happens again every frame.
    Rgba now = object().get<UIImage>()->color;
    // The comparison is exact, so colours in between match neither end and a running fade is left
    // alone.
    if (now == Color1) second();
    now = object().get<UIImage>()->color;
    if (now == Color2) frist();
}

void LoadingBlock::frist() { tween::field(object().get<UIImage>(), &UIImage::color, Color1, Times); }

void LoadingBlock::second() { tween::field(object().get<UIImage>(), &UIImage::color, Color2, Times); }

// --- SceneLoader, Quit, openurl, ToText

void SceneLoader::Click() {
    tap::SceneList& loader = world().service<tap::SceneList>();
    if (Self) loader.reload();
    else loader.loadInBackground(LoadSceneID);
}

void Quit::click() {
    World& w = world();
    // Results and tool records written without a save of their own survive the exit.
    w.prefs().save();
    w.quit();
    log().debug("Quit The Game!");
}

void openurl::click() { world().service<UrlOpener>().open(url); }

// Anything else written to this label is overwritten on the next frame.
void ToText::onFrame() { object().get<UIText>()->text = follow->text; }

// --- LoadingScreen, ButtonKey

void LoadingScreen::onBegin() { Panel.setActive(world().service<tap::SceneList>().loading()); }

void LoadingScreen::onFrame() {
    bool loading = world().service<tap::SceneList>().loading();
    // Polling catches a background load whichever control started it; the comparison keeps
    // setActive for the frames where the state changes.
    if (Panel.activeSelf() != loading) Panel.setActive(loading);
}

void ButtonKey::onFrame() {
    if (!world().input().keyDown(key)) return;
    SceneObject self = object();
    UIButton& button = *self.get<UIButton>();
    // Checked here before click is called: with a button that is switched off, not interactable or
    // held back by a UIGroup, the key has no effect.
    if (!button.enabled() || !button.interactable || !UIGroup::interactableAt(self)) return;
    // A button on a page slid off the screen is not there to be pressed.
    if (auto rect = self.get<UIRect>()) {
        // Without a canvas, as without a rect, the position test is skipped and the key still
        // presses the button.
        if (Canvas* canvas = rect->canvas()) {
            UIRectangle r = rect->canvasRect();
            // Only the centre counts. On a canvas 800 wide, a button from 700 to 860 has its
            // middle at 780 and passes across the width, though part of it is cut off; one from
            // 760 to 900 has it at 830 and is ignored.
            Vec2 middle = (r.min + r.max) * 0.5f;
            if (!UIRectangle{{0, 0}, canvas->size()}.contains(middle)) return;
        }
    }
    button.click();
}

}  // namespace tap::game

using namespace tap::game;

TAP_REGISTER(tap::game::LoadingBlock, tap::Behaviour) {
    t.menu("Tapline/Menu/LoadingBlock");
    t.help("Pulses the image on its object between two colours for as long as it exists.");
    TAP_FIELD(Color1).help("the first colour of the pulse");
    TAP_FIELD(Color2).help("the second colour of the pulse");
    TAP_FIELD(Times).help("seconds of each fade");
    t.method("frist", &LoadingBlock::frist);
    t.method("second", &LoadingBlock::second);
}

TAP_REGISTER(tap::game::SceneLoader, tap::Behaviour) {
    t.menu("Tapline/Menu/SceneLoader");
    t.help("A button that loads a scene of the project in the background, or reloads the current one.");
    TAP_FIELD(LoadSceneID).help("the scene's number in the project's scene list");
    TAP_FIELD(Self).help("reload the scene loaded now instead (LoadSceneID is not used)");
    t.method("Click", &SceneLoader::Click);
}

TAP_REGISTER(tap::game::Quit, tap::Behaviour) {
    t.menu("Tapline/Menu/Quit");
    t.help("A button that saves the prefs and ends the program.");
    t.method("click", &Quit::click);
}

TAP_REGISTER(tap::game::openurl, tap::Behaviour) {
    t.menu("Tapline/Menu/openurl");
    t.help("A button that opens a web address in the system's browser; only http and https addresses are opened.");
    TAP_FIELD(url).help("the address, http:// or https://");
    t.method("click", &openurl::click);
}

TAP_REGISTER(tap::game::ToText, tap::Behaviour) {
    t.menu("Tapline/Menu/ToText");
    t.help("Copies another text's words into the text on its object, every frame.");
    TAP_FIELD(follow).help("the text to copy");
}

TAP_REGISTER(tap::game::LoadingScreen, tap::Behaviour) {
    t.menu("Tapline/Menu/LoadingScreen");
    t.help("Shows its panel while a scene loads in the background (put it on an object outside the panel).");
    TAP_FIELD(Panel).help("the loading screen's object");
}

TAP_REGISTER(tap::game::ButtonKey, tap::Behaviour) {
    t.menu("Tapline/Menu/ButtonKey");
    t.help("A key that presses the button on its object, while the button responds and is on the screen.");
    // Stays Key::Return unless the scene sets another key.
    TAP_FIELD(key);
}
