#pragma once
// Crowns are checkpoints: passing one records where the line was, its heading, the
// music's play time and the percentage; the crown vanishes, an effect flies to its
// icon, and it is counted. Continue revives the line at the most recent crown; the
// first revival at a crown spends it.

#include "engine/reflect/ComponentType.h"
#include "engine/tween/Tween.h"

namespace tap::game {

class MainLine;
class CrownIcon;

class Crown : public Behaviour {
    TAP_COMPONENT(Crown)
public:
    Ref<game::MainLine> MainLine;
    Ref<CrownIcon> crown_icon;
    SceneObject CrownEffect;
    /// A revival has been made at this crown.
    bool used = false;
    /// This crown has been spent (its count taken back).
    bool kill_crown = false;

    /// Restores the run to this crown.
    void Easter();
    bool picked() const { return picked_; }
    Vec3 resurrectionPosition() const { return Resurrection_position; }
    float resurrectionAudioTime() const { return Resurrection_Audio_Time; }
    Vec3 resurrectionHeading() const { return Resurrection_FoWard; }
    int32_t resurrectionPercentage() const { return Resurrection_Percentage; }

    /// Also starts its spin: one degree a frame about its own y axis (Spins). Its
    /// zone keeps the rotation it was placed with while its picture turns.
    void onBegin() override;
    void onZoneEnter(Collider& other) override;

private:
    Ref<game::MainLine> MainLineCom;
    Vec3 Resurrection_position{0, 0, 0};
    Vec3 Resurrection_FoWard{0, 0, 0};
    float Resurrection_Audio_Time = 0;
    float Resurrection_Speed = 0;  // the line's speed at the crown (0: not passed yet)
    int32_t Resurrection_Percentage = 0;
    bool picked_ = false;
    SceneObject TempEffect;
    Tween iconFade_;  // the icon's fade-in, stopped when a revival fades the icon out
};

/// Marks the crown icon objects; the icon's look is its object's mesh renderer. An
/// icon no crown of the level lights goes away at the start, with its slot.
class CrownIcon : public Behaviour {
    TAP_COMPONENT(CrownIcon)
public:
    /// The empty place the icon lights up in (hidden with the icon).
    SceneObject slot;
    void onBegin() override;
};

class Continue : public Behaviour {
    TAP_COMPONENT(Continue)
public:
    SceneObject ContinueUI;
    Ref<game::MainLine> MainLine;
    void onBegin() override;
    /// Revives at the last crown and hides the continue panel.
    void Click();
};

}  // namespace tap::game
