#pragma once
// Pickups and the end of a level: Diamond is counted when the line touches it; the
// gate (Ending) opens its two halves when the line enters Ending_Open, and the end
// zone (Ending_Trigger) takes the controls away and wins the run a fixed time later,
// with a jingle chosen by the crowns picked up.

#include "engine/reflect/ComponentType.h"
#include "game/triggers/LineTrigger.h"

namespace tap::game {

class MainLine;
class Ending_Trigger;

class Diamond : public Behaviour {
    TAP_COMPONENT(Diamond)
public:
    Ref<game::MainLine> MainLine;
    SceneObject remains;
    SceneObject PickDiamondEffect;

    /// Also starts its spin: one degree a frame about its own y axis (Spins). Its
    /// zone keeps the rotation it was placed with while its picture turns.
    void onBegin() override;
    void onZoneEnter(Collider& other) override;
};

class Ending : public Behaviour {
    TAP_COMPONENT(Ending)
public:
    float Rate = 1;
    float OpenNeedTime = 1;
    float WinWaitTime = 1;

    /// Takes the controls away, stops the follow camera and wins after WinWaitTime.
    void open();
    /// Slides the two halves apart.
    void doopen();
    void win();
    void onBegin() override;

private:
    Ref<game::MainLine> MainLine;
    Ref<Ending_Trigger> EndTrigger;
    SceneObject Ending_Left;
    SceneObject Ending_Right;
};

class Ending_Trigger : public LineTrigger {
    TAP_COMPONENT(Ending_Trigger)
public:
    Ref<game::Ending> Ending;
    SceneObject crowns1, crowns2, crowns3;

    /// Clones the jingle for the number of crowns picked up.
    void playsound();
    void onBegin() override;

private:
    Ref<MainLine> Line;

protected:
    void enter(Collider& other) override;
};

class Ending_Open : public LineTrigger {
    TAP_COMPONENT(Ending_Open)
public:
    Ref<Ending> ending;

protected:
    void enter(Collider& other) override;
};

}  // namespace tap::game
