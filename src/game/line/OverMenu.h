#pragma once
// The end of a run as the player sees it: the result screen (OverMenu), the give-up
// button of the continue panel (ExitContinue), the live percentage on the continue
// panel (RelifeShowPer) and the key that plays the level again (PlayAgain).

#include <memory>

#include "engine/input/KeyType.h"
#include "engine/reflect/ComponentType.h"
#include "game/core/ProgramState.h"

namespace tap {
class UIText;
class UIImage;
class UIRawImage;
class Texture;
}  // namespace tap

namespace tap::game {

class MainLine;

class OverMenu : public Behaviour {
    TAP_COMPONENT(OverMenu)
public:
    Ref<MainLine> line;
    Ref<UIText> LevelNameZh_CNLabel;
    Ref<UIText> DiamondLabel;
    /// The picture beside DiamondLabel; both go in a level without diamonds.
    SceneObject DiamondIcon;
    Ref<UIRawImage> CrownIcon1, CrownIcon2, CrownIcon3;
    Ref<UIRawImage> PerCrownIcon1, PerCrownIcon2, PerCrownIcon3;
    /// The result shown last was perfect: 100 %, every diamond and every crown of the
    /// level (one flag for the whole program).
    static inline thread_local bool& perfact = ProgramState::OverMenuPerfact;
    std::shared_ptr<Texture> NoLightCrown, LightCrown;
    std::shared_ptr<Texture> NoLightPerCrown, LightPerCrown;
    Ref<UIImage> ProgressImage;
    Ref<UIText> ProgressText;
    Ref<UIImage> PerfectImage;

    /// Fills the result screen; only Percentage is read, the counts come from `line`.
    void GameOver(bool win, int Percentage, int PickDimaondCount, int PickCrownCount);
    void onBegin() override;
    void onFrame() override;

private:
    void showCrowns(bool perfect);
};

class ExitContinue : public Behaviour {
    TAP_COMPONENT(ExitContinue)
public:
    Ref<game::MainLine> MainLine;
    SceneObject ContinueUI;
    void onBegin() override;
    /// Give up instead of continuing: the result screen shows.
    void click();
};

class RelifeShowPer : public Behaviour {
    TAP_COMPONENT(RelifeShowPer)
public:
    Ref<MainLine> line;
    Ref<UIText> shower;
    Ref<UIImage> bar;
    void onBegin() override;
    void onFrame() override;

private:
    std::string a;
    float b = 0;
};

class PlayAgain : public Behaviour {
    TAP_COMPONENT(PlayAgain)
public:
    Key PlayAgainKey = Key::R;
    void onFrame() override;
    /// Plays the level again now (a button on the result screen calls it by name).
    void again();
};

}  // namespace tap::game
