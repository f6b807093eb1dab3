/*
 * Counts diamonds and carries the line from the opening gate to the win. Ending_Open hands the
 * line's entry to Ending::doopen, which just slides the halves; Ending_Trigger hands it to
 * Ending::open, which books win on the line's music time. win ends the run and then goes back to
 * Ending_Trigger::playsound for the jingle. Gate and end zone thus refer to each other: the zone
 * holds the gate in a registered field, while the gate looks the zone up in onBegin. The counts
 * themselves are kept on the MainLine.
 */
#include "game/line/Ending.h"

#include "engine/physics/Collider.h"
#include "engine/tween/Spins.h"
#include "engine/tween/Tween.h"
#include "engine/world/World.h"
#include "game/line/FollowCamera.h"
#include "game/line/MainLine.h"

namespace tap::game {

void Diamond::onBegin() {
    world().service<Spins>().add(object(), *this, {0, 1, 0});  // a fixed step per frame
    MainLine = world().findFirst<game::MainLine>();
}

void Diamond::onZoneEnter(Collider& other) {
    if (!other.object().has<game::MainLine>()) return;  // a trail segment passes through
    MainLine->PickDiamondCount += 1;
    SceneObject self = object();
    World& w = world();
    // Both clones take their place from the diamond, so they are made before it is destroyed. The
    // remains also take its rotation; the effect does not.
    w.clone(remains, self.position(), self.rotation()).destroyAfter(8);
    w.clone(PickDiamondEffect, self.position(), Quat{}).destroyAfter(8);
    self.destroy();
}

void Ending::onBegin() {
    // The halves are found by child name, so renaming these children leaves doopen without its
    // halves.
    Ending_Left = object().findChild("Ending_Left");
    Ending_Right = object().findChild("Ending_Right");
    EndTrigger = world().findFirst<Ending_Trigger>();
    MainLine = world().findFirst<game::MainLine>();
}

void Ending::doopen() {
    // The halves get opposite values: a Rate of 5 gives local z -0.5 for the left and 0.5 for the
    // right.
    tween::moveAxis(Ending_Left, Axis::Z, Rate * -0.1f, OpenNeedTime, true);
    tween::moveAxis(Ending_Right, Axis::Z, Rate * 0.1f, OpenNeedTime, true);
}

void Ending::open() {
    MainLine->canuse = false;
    // A camera object without a FollowCamera is left as it is.
    if (auto cam = MainLine->Camera.get<FollowCamera>()) cam->setEnabled(false);
    // The win comes WinWaitTime after the line entered the gate, in music time: the
    // line stops where it is then, at any frame rate.
    MainLine->actAt(MainLine->runTime() + WinWaitTime, [self = Ref<Ending>(*this)] {
        // The callback holds a Ref instead of a bare this, because the gate may be gone by the
        // time it runs; get then gives null and no win follows. Entered at 60 s with a WinWaitTime
        // of 1, the win is due at 61 s.
        if (Ending* e = self.get()) e->world().guard(e, Hook::Timer, [e] { e->win(); });
    });
}

void Ending::win() {
    MainLine->GameOver(true, true);
    EndTrigger->playsound();
}

void Ending_Trigger::onBegin() { Line = world().findFirst<MainLine>(); }

void Ending_Trigger::enter(Collider&) {
    Ending->open();
    Line->NowPercentage = 100;
}

void Ending_Trigger::playsound() {
    // A crown spent by a revival no longer counts: with two picked up and one spent, Crown::Easter
    // has brought PickCrown down to 1, so crowns1 plays. At zero there is no jingle.
    int n = Line->PickCrown;
    if (n <= 0) return;
    SceneObject jingle = n == 1 ? crowns1 : n == 2 ? crowns2 : crowns3;
    world().clone(jingle, object().position(), object().rotation());
}

void Ending_Open::enter(Collider&) { ending->doopen(); }

}  // namespace tap::game

using namespace tap::game;

TAP_REGISTER(tap::game::Diamond, tap::Behaviour) {
    t.menu("Tapline/Line/Diamond");
    t.help("A pickup counted on the line; leaves remains and an effect.");
    TAP_FIELD(MainLine).help("set at the start to the scene's line");
    TAP_FIELD(remains);
    TAP_FIELD(PickDiamondEffect);
}

TAP_REGISTER(tap::game::Ending, tap::Behaviour) {
    t.menu("Tapline/Line/Ending");
    t.help("The end gate; its children Ending_Left and Ending_Right slide apart.");
    t.method("win", &Ending::win);
    t.method("open", &Ending::open);
    t.method("doopen", &Ending::doopen);
    TAP_FIELD(MainLine).hidden();
    TAP_FIELD(EndTrigger).hidden();
    TAP_FIELD(Rate).help("how far the halves open (local z of 0.1 x Rate each way)");
    TAP_FIELD(OpenNeedTime).help("seconds the opening takes");
    TAP_FIELD(WinWaitTime).help("seconds from the end zone to the win");
    TAP_FIELD(Ending_Left).hidden();
    TAP_FIELD(Ending_Right).hidden();
}

TAP_REGISTER(tap::game::Ending_Trigger, tap::game::LineTrigger) {
    t.menu("Tapline/Line/Ending_Trigger");
    t.help("The end zone: 100 %, no more turns, the win after the gate's wait.");
    t.method("playsound", &Ending_Trigger::playsound);
    TAP_FIELD(Ending);
    TAP_FIELD(Line).hidden();
    TAP_FIELD(crowns1).help("cloned at the win with one crown");
    TAP_FIELD(crowns2).help("with two crowns");
    TAP_FIELD(crowns3).help("with three or more crowns");
}

TAP_REGISTER(tap::game::Ending_Open, tap::game::LineTrigger) {
    t.menu("Tapline/Line/Ending_Open");
    t.help("The zone before the gate that opens it.");
    TAP_FIELD(ending);
}
