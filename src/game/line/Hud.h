#pragma once
// What the player sees of a run besides the line: the hint that says to tap while the
// line waits for a tap (at the start, and after a revival), and the in-play display
// (the percentage, the diamonds picked up), which makes way for the continue panel and
// the result screen so that no number shows twice.

#include "engine/reflect/ComponentType.h"

namespace tap {
class UIText;
}

namespace tap::game {

class MainLine;

/// On a UI object with a UIGroup: shown while the line waits for a tap, faded out
/// when the tap comes.
class TapHint : public Behaviour {
    TAP_COMPONENT(TapHint)
public:
    /// Set at the start to the scene's line.
    Ref<MainLine> line;
    /// Shown before the first tap of the level.
    bool atStart = true;
    /// Shown while the line waits to run on after a revival at a crown.
    bool atResume = false;
    float fadeTime = 0.4f;

    void onBegin() override;
    void onFrame() override;
    bool shown() const { return shown_; }

private:
    bool wanted() const;
    bool shown_ = false;
};

/// On the in-play display (an object with a UIGroup): keeps `diamonds` at the count
/// picked up out of the level's ("3/10"; with `icon`, gone in a level without
/// diamonds), and fades the display out while the continue panel or the
/// result screen of the line is on.
class RunHud : public Behaviour {
    TAP_COMPONENT(RunHud)
public:
    /// Set at the start to the scene's line.
    Ref<MainLine> line;
    Ref<UIText> diamonds;
    /// The picture beside the count, hidden with it in a level without diamonds.
    SceneObject icon;
    float fadeTime = 0.3f;

    void onBegin() override;
    void onFrame() override;
    bool hidden() const { return hidden_; }

private:
    bool hidden_ = false;
    int shownDiamonds_ = -1;
    int levelDiamonds_ = 0;
};

}  // namespace tap::game
