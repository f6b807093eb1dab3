#include "game/line/Crown.h"

#include "engine/audio/AudioPlayer.h"
#include "engine/audio/MusicClock.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/MeshRenderer.h"
#include "engine/tween/RenderTweens.h"
#include "engine/tween/Spins.h"
#include "engine/world/World.h"
#include "game/line/MainLine.h"

namespace tap::game {

void Crown::onBegin() {
    world().service<Spins>().add(object(), *this, {0, 1, 0});  // a fixed step per frame
    // Each icon has its own material copy, so each fades on its own.
    crown_icon.object().get<MeshRenderer>()->material().setColor({1, 1, 1, 0});
    MainLine = world().findFirst<game::MainLine>();
    MainLineCom = MainLine.object().get<game::MainLine>();
}

void Crown::onZoneEnter(Collider& other) {
    SceneObject o = other.object();
    if (o.compareTag("line")) {
        game::MainLine& l = *MainLine;
        Resurrection_position = l.object().position();
        Resurrection_Audio_Time = static_cast<float>(l.runTime());  // the instant of the entry
        Resurrection_FoWard = l.NowForward;
        Resurrection_Speed = l.Speed;
        // The ticks due by the recorded time: a revival counts on from there.
        Resurrection_Percentage = l.countPercentage(Resurrection_Audio_Time);
    }
    if (!o.has<game::MainLine>() || picked_) return;
    MeshRenderer& icon = *crown_icon.object().get<MeshRenderer>();
    iconFade_ = tween::materialAlpha(icon, 1, 2);
    game::MainLine& l = *MainLine;
    SceneObject self = object();
    if (!l.Crown1) l.Crown1 = self;
    else if (!l.Crown2) l.Crown2 = self;
    else l.Crown3 = self;  // a fourth crown overwrites the third
    self.get<MeshRenderer>()->setEnabled(false);
    self.get<BoxCollider>()->setEnabled(false);
    TempEffect = world().clone(CrownEffect, self.position(), Quat{});
    tween::moveTo(TempEffect, crown_icon.object().position(), 3);
    TempEffect.destroyAfter(3);
    picked_ = true;
    l.PickCrown += 1;
    l.PC += 1;
}

void Crown::Easter() {
    game::MainLine& l = *MainLine;
    if (!kill_crown) {
        // The first revival at this crown costs it; later ones cost nothing.
        l.PickCrown -= 1;
        l.PC -= 1;
        kill_crown = true;
    }
    l.PickDiamondCount = 0;
    l.PickCrown = l.PC;
    used = true;
    // A revival soon after the pick-up must not leave the fade-in running after the
    // fade-out ends: the spent crown's icon would light up again.
    iconFade_.kill();
    tween::materialAlpha(*crown_icon.object().get<MeshRenderer>(), 0, 1);
    l.NowPercentage = Resurrection_Percentage;
    l.Way.push_back(l.LineBody);
    l.LineBody = {};
    // The whole trail goes, also the part before the crown.
    for (size_t n = l.Way.size(); n > 0; --n) {
        SceneObject s = l.Way.front();
        l.Way.pop_front();
        if (s) s.destroy();
    }
    SceneObject lo = l.object();
    lo.get<RigidBody>()->isKinematic = false;
    lo.setPosition(Resurrection_position);
    l.NowForward = Resurrection_FoWard;
    // A speed zone past the crown changed the speed: the line runs on at the crown's.
    if (Resurrection_Speed > 0) l.Speed = Resurrection_Speed;
    lo.setLocalEulerAngles(Resurrection_FoWard);
    l.Over = false;
    l.start = false;
    l.Is_Stop = true;
    if (l.start_audio) world().service<MusicClock>().seek(Resurrection_Audio_Time);
}

void CrownIcon::onBegin() {
    for (const Ref<Crown>& c : world().findAll<Crown>())
        if (c->crown_icon == this) return;
    object().setActive(false);
    if (slot) slot.setActive(false);
}

void Continue::onBegin() { MainLine = world().findFirst<game::MainLine>(); }

void Continue::Click() {
    // Pressed in the frame its panel came on (before its own start): it finds the line now.
    if (!MainLine) MainLine = world().findFirst<game::MainLine>();
    MainLine->GoToEaster();
    ContinueUI.setActive(false);
}

}  // namespace tap::game

using namespace tap::game;

TAP_REGISTER(tap::game::Crown, tap::Behaviour) {
    t.menu("Tapline/Line/Crown");
    t.help("A checkpoint: records the run when the line passes, and revives it there.");
    t.method("Easter", &Crown::Easter);
    TAP_FIELD(MainLine).help("set at the start to the scene's line");
    TAP_FIELD(MainLineCom).hidden();
    TAP_FIELD(Resurrection_position).hidden();
    TAP_FIELD(Resurrection_FoWard).hidden();
    TAP_FIELD(Resurrection_Audio_Time).hidden();
    TAP_FIELD(Resurrection_Speed).hidden();
    TAP_FIELD(Resurrection_Percentage).hidden();
    TAP_FIELD(crown_icon).help("the icon that shows this crown as collected");
    TAP_FIELD(CrownEffect).help("the effect that flies to the icon");
    t.field(&Crown::picked_, "picked").hidden();
    TAP_FIELD(TempEffect).hidden();
    TAP_FIELD(used);
    TAP_FIELD(kill_crown);
}

TAP_REGISTER(tap::game::CrownIcon, tap::Behaviour) {
    t.menu("Tapline/Line/CrownIcon");
    t.help("Marks a crown icon object; it and its slot go away when no crown of the level lights it.");
    TAP_FIELD(slot).help("the empty place the icon lights up in, hidden with the icon");
}

TAP_REGISTER(tap::game::Continue, tap::Behaviour) {
    t.menu("Tapline/UI/Continue");
    t.help("The continue button: revives at the last crown.");
    t.method("Click", &Continue::Click);
    TAP_FIELD(ContinueUI);
    TAP_FIELD(MainLine).help("set at the start to the scene's line");
}
