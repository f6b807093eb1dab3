/*
 * Turns the numbers held by MainLine into what the player sees once a run has ended or paused on
 * the continue panel. OverMenu::GameOver writes the bar and the texts once, while
 * OverMenu::onFrame works out the crowns and the perfect badge again each frame. ExitContinue
 * leads from the continue panel to that same GameOver call, and RelifeShowPer polls the percentage
 * while it runs. The perfect flag is program-wide, so its value outlasts the scene reload that
 * PlayAgain asks for.
 */
#include "game/line/OverMenu.h"

#include <algorithm>

#include "engine/app/SceneList.h"
#include "engine/render/Texture.h"
#include "engine/tween/Tween.h"
#include "engine/ui/UIGraphics.h"
#include "engine/world/World.h"
#include "game/line/MainLine.h"

namespace tap::game {

// The diamond test is made once, so LevelDiamonds must already be counted when this runs. Nothing
// here looks up `line`; it has to be set beforehand.
void OverMenu::onBegin() {
    PerfectImage.object().setActive(false);
    const bool diamonds = line->LevelDiamonds > 0;
    DiamondLabel.object().setActive(diamonds);
    if (DiamondIcon) DiamondIcon.setActive(diamonds);
}

void OverMenu::GameOver(bool, int Percentage, int, int) {
    // The bar moves to its value over two seconds, while the texts show the final numbers at once.
    // Dividing by 100.f keeps the fraction: 37 gives 0.37, where an integer division would give 0.
    tween::field(ProgressImage, &UIImage::fillAmount, Percentage / 100.f, 2);
    ProgressText->text = std::to_string(Percentage) + "%";
    DiamondLabel->text = std::to_string(line->PickDiamondCount) + "/" + std::to_string(line->LevelDiamonds);
}

void OverMenu::onFrame() {
    // The crowns follow the perfect state one frame late: this uses last frame's value.
    showCrowns(perfact);
    MainLine& l = *line;
    // A level without diamonds and crowns passes the last two tests as 0 >= 0, so 100 % alone
    // makes it perfect.
    perfact = l.NowPercentage >= 100 && l.PickDiamondCount >= l.LevelDiamonds && l.PickCrown >= l.LevelCrowns;
    PerfectImage.object().setActive(perfact);
}

void OverMenu::showCrowns(bool perfect) {
    const Ref<UIRawImage>* shown = perfect ? &PerCrownIcon1 : &CrownIcon1;
    const Ref<UIRawImage>* hidden = perfect ? &CrownIcon1 : &PerCrownIcon1;
    const std::shared_ptr<Texture>& lit = perfect ? LightPerCrown : LightCrown;
    const std::shared_ptr<Texture>& unlit = perfect ? NoLightPerCrown : NoLightCrown;
    // The three icons of each set are declared one after another; a level with fewer
    // crowns shows as many icons as it has crowns.
    const int crowns = std::min(3, static_cast<int>(line->LevelCrowns));
    for (int i = 0; i < 3; ++i) hidden[i].object().setActive(false);
    for (int i = 0; i < 3; ++i) shown[i].object().setActive(i < crowns);
    int n = line->PickCrown;
    // With two crowns picked n is 2, so icons 0 and 1 are lit and icon 2 is not.
    for (int i = 0; i < 3; ++i) shown[i]->texture = n > i ? lit : unlit;
}

void ExitContinue::onBegin() { MainLine = world().findFirst<game::MainLine>(); }

// This swaps panels and fills in the result; it does not call the line's own GameOver, so nothing
// is stored from here.
void ExitContinue::click() {
    SceneObject over = MainLine->OverTab;
    over.setActive(true);  // no fade: the group's opacity stays as it was
    over.get<OverMenu>()->GameOver(false, MainLine->NowPercentage, MainLine->PickDiamondCount, MainLine->PickCrown);
    ContinueUI.setActive(false);
}

void RelifeShowPer::onBegin() { line = world().findFirst<MainLine>(); }

void RelifeShowPer::onFrame() {
    // Kept as a float so that the division below gives a fraction: 45 becomes 0.45.
    b = static_cast<float>(line->NowPercentage);
    shower->text = std::to_string(line->NowPercentage) + "%";
    bar->setFillAmount(b / 100);
}

// Nothing here looks at the state of the run, so the key restarts the level in the middle of a run
// too.
void PlayAgain::onFrame() {
    if (world().input().keyDown(PlayAgainKey)) again();
}

void PlayAgain::again() { world().service<SceneList>().reload(); }

}  // namespace tap::game

using namespace tap::game;

TAP_REGISTER(tap::game::OverMenu, tap::Behaviour) {
    t.menu("Tapline/UI/OverMenu");
    t.help("The result screen: percentage, diamonds and crowns out of the level's, the perfect badge.");
    TAP_FIELD(line);
    TAP_FIELD(LevelNameZh_CNLabel);
    TAP_FIELD(DiamondLabel);
    TAP_FIELD(DiamondIcon).help("the picture beside the diamonds, hidden with them in a level without diamonds");
    TAP_FIELD(CrownIcon1);
    TAP_FIELD(CrownIcon2);
    TAP_FIELD(CrownIcon3);
    TAP_FIELD(PerCrownIcon1);
    TAP_FIELD(PerCrownIcon2);
    TAP_FIELD(PerCrownIcon3);
    TAP_FIELD(NoLightCrown);
    TAP_FIELD(LightCrown);
    TAP_FIELD(NoLightPerCrown);
    TAP_FIELD(LightPerCrown);
    TAP_FIELD(ProgressImage);
    TAP_FIELD(ProgressText);
    TAP_FIELD(PerfectImage);
}

TAP_REGISTER(tap::game::ExitContinue, tap::Behaviour) {
    t.menu("Tapline/UI/ExitContinue");
    t.help("The give-up button of the continue panel.");
    t.method("click", &ExitContinue::click);
    TAP_FIELD(MainLine).help("set at the start to the scene's line");
    TAP_FIELD(ContinueUI);
}

TAP_REGISTER(tap::game::RelifeShowPer, tap::Behaviour) {
    t.menu("Tapline/UI/RelifeShowPer");
    t.help("Shows the line's percentage as text and a bar.");
    TAP_FIELD(line).help("set at the start to the scene's line");
    TAP_FIELD(shower);
    TAP_FIELD(bar);
    TAP_FIELD(a).hidden();
    TAP_FIELD(b).hidden();
}

TAP_REGISTER(tap::game::PlayAgain, tap::Behaviour) {
    t.menu("Tapline/UI/PlayAgain");
    t.help("A key that plays the level again from the start.");
    // Buttons find the method by this string, so it must stay the same even if the C++ method is
    // renamed.
    t.method("again", &PlayAgain::again);
    TAP_FIELD(PlayAgainKey);
}
