/*
 * Shows one level at a time: every frame MenuSettings copies the record that NowLevelId picks from
 * LevelInfos into its own fields and the widgets. An LRButton press changes that id and starts the
 * slide and the colour fade; the next MenuSettings::onFrame brings the name, clip, keys and bests
 * into line. PlayLevel takes its scene number from those copied fields, and DelPlayerMassage
 * clears the prefs behind the bests. A press also blocks the play, Setting and Trip buttons until
 * the clicks routine frees them.
 */
#include "game/menu/LevelSelect.h"

#include <algorithm>

#include "engine/app/SceneList.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioPlayer.h"
#include "engine/log/Log.h"
#include "engine/render/Camera.h"
#include "engine/render/ParticleEffect.h"
#include "engine/time/Routine.h"
#include "engine/ui/UIButton.h"
#include "engine/ui/UIGraphics.h"
#include "engine/world/World.h"
#include "game/menu/SettingsPanels.h"

namespace tap::game {

namespace {
void setButton(SceneObject o, bool on) { o.get<UIButton>()->interactable = on; }
}  // namespace

// --- MenuSettings

LevelMassage& MenuSettings::selected() const {
    // The id outlives the scene, so it is checked at each use. With three records 0 to 2 are
    // valid, while -1 and 3 throw; an empty list makes every id throw.
    if (NowLevelId < 0 || static_cast<size_t>(NowLevelId) >= LevelInfos.size())
        throw MissingReference("level record " + std::to_string(NowLevelId) + " of LevelInfos (it holds " +
                               std::to_string(LevelInfos.size()) + ")");
    return *LevelInfos[static_cast<size_t>(NowLevelId)];
}

void MenuSettings::onBegin() {
    LevelMassage& level = selected();
    // The colour goes to the camera set in the scene, before findFirst replaces the reference
    // below. MainCamera must therefore be set before this runs.
    MainCamera->backgroundColor = level.ThisLevelCameraBackColor;
    World& w = world();
    MainCamera = w.findFirst<Camera>();
    PlayButton = w.findFirst<PlayLevel>();
    AudioPlayer = w.findFirst<tap::AudioPlayer>();
    PlayButton.require();
    AudioPlayer->setClip(level.ThisLevelSound);
    // The camera's first child has to be the object that carries the ParticleEffect.
    MainCamera.object().child(0).get<ParticleEffect>()->play();
    AudioPlayer->play();
    // Puts the holder at the x that onFrame saved last, to match the level id that was kept along
    // with it.
    LevelModelHolder.setPosition({NowLevelModelX, 0, 0});
    slideTarget_ = LevelModelHolder.position();
}

void MenuSettings::onFrame() {
    // The order matters. MassageSeter still works with the keys of the previous frame;
    // MassageChanger then replaces both keys and values, so the texts and the crown models below
    // show the level selected now.
    MassageSeter();
    MassageChanger();
    PDC_TextChanger();
    NowLevelModelX = LevelModelHolder.position().x;

    const int32_t count = static_cast<int32_t>(LevelInfos.size());
    showArrow(*Left, NowLevelId > 0);
    showArrow(*Right, NowLevelId < count - 1);

    LevelMassage& level = selected();
    level.ThisLevelCrownModel1.setActive(NowCro >= 1);
    level.ThisLevelCrownModel2.setActive(NowCro >= 2);
    level.ThisLevelCrownModel3.setActive(NowCro >= 3);
    // The perfect model stands in for the three crown models instead of joining them. Only the
    // selected level's models are touched; those of the other levels stay as they were last set.
    if (NowCro >= 3 && NowDia >= 10 && NowPer >= 100) {
        level.ThisLevelCrownModel1.setActive(false);
        level.ThisLevelCrownModel2.setActive(false);
        level.ThisLevelCrownModel3.setActive(false);
        level.ThisLevelPerfactCrownHolder.setActive(true);
    } else {
        level.ThisLevelPerfactCrownHolder.setActive(false);
    }

    // Steps go from where the holder comes to rest: its own place, or the end of the
    // slide it is on.
    Vec3 rest = slide_.running() ? slideTarget_ : LevelModelHolder.position();
    // Example: a step right from x = 0 slides toward -45. If the left arrow is pressed when the
    // holder is at -20, rest is -45 and LV3Next is 0, exactly the previous model's place; counting
    // from -20 would stop the holder at 25, between two models.
    LV3Next = rest + Vec3{kModelSpacing, 0, 0};
    LV3Last = rest + Vec3{-kModelSpacing, 0, 0};
}

void MenuSettings::MassageSeter() {
    Prefs& prefs = world().prefs();
    // Keeps the larger of the two values: 40 held and 55 stored gives 55, while 55 held and 40
    // stored stays 55.
    if (prefs.getInt(Get_Per) >= NowPer) NowPer = prefs.getInt(Get_Per);
    if (prefs.getInt(Get_Dia) >= NowDia) NowDia = prefs.getInt(Get_Dia);
    if (prefs.getInt(Get_Cro) >= NowCro) NowCro = prefs.getInt(Get_Cro);
}

void MenuSettings::MassageChanger() {
    LevelMassage& level = selected();
    // Runs every frame, so the clip is set only when it differs. Playback is not started here
    // after a step; LRButton::clicks does that once the lock ends.
    if (AudioPlayer->clip() != level.ThisLevelSound) AudioPlayer->setClip(level.ThisLevelSound);
    NameShower->text = level.LevelNames;
    SceneId = level.SceneId;
    Get_Per = level.ThisLevelPerGeter;
    Get_Dia = level.ThisLevelDiamondGeter;
    Get_Cro = level.ThisLevelCrownGeter;
    Prefs& prefs = world().prefs();
    // Read after the keys have been replaced; any earlier, these would be the bests of the level
    // shown before.
    NowPer = prefs.getInt(Get_Per);
    NowDia = prefs.getInt(Get_Dia);
    NowCro = prefs.getInt(Get_Cro);
}

void MenuSettings::PDC_TextChanger() {
    // Shown as stored: nothing caps the diamonds at ten.
    DiamondShower->text = std::to_string(NowDia) + "/10";
    PerShower->text = std::to_string(NowPer) + "%";
    // The difficulty text is optional, unlike the two above, which are used without a test.
    if (DifficultyShower) DifficultyShower->text = difficultyText(selected().Difficulty);
}

std::string MenuSettings::difficultyText(int32_t difficulty) {
    if (difficulty <= 0) return {};
    // Values above the maximum show as full: 6 gives four lit stars. Zero and negative values have
    // already returned an empty text.
    const int32_t lit = std::min(difficulty, kMaxDifficulty);
    std::string text = "难度 Difficulty ";
    for (int32_t i = 0; i < kMaxDifficulty; ++i) text += i < lit ? "★" : "☆";
    return text;
}

// Called for both arrows every frame, so anything else that sets an arrow's colour or interactable
// state is overwritten on the next frame.
void MenuSettings::showArrow(LRButton& arrow, bool usable) {
    SceneObject o = arrow.object();
    o.get<UIImage>()->color = usable ? Rgba::white() : kDisabledArrow;
    setButton(o, usable);
}

// `target` is taken by value because callers pass LV3Next or LV3Last, which are both rewritten
// below. Through a reference, the first write could shift the target before the second one used
// it.
void MenuSettings::slideHolderTo(Vec3 target) {
    // The slide in progress is stopped first, so that two tweens never move the holder at once.
    slide_.kill();
    slide_ = tween::moveTo(LevelModelHolder, target, kSlideSeconds);
    slideTarget_ = target;
    // Renewed here as well as in onFrame, so another press before the next frame already steps
    // from the new target.
    LV3Next = target + Vec3{kModelSpacing, 0, 0};
    LV3Last = target + Vec3{-kModelSpacing, 0, 0};
}

// --- LevelMassage

void LevelMassage::onBegin() { Menu = world().findFirst<MenuSettings>(); }

// --- LRButton

void LRButton::onBegin() {
    Trip = world().findFirst<game::Trip>();
    Setting = world().findFirst<game::Setting>();
}

void LRButton::click() {
    // The lock is a flag of its own because showArrow rewrites the arrow's interactable state
    // every frame. It covers this arrow alone: the other one can still be pressed, even during the
    // slide.
    if (!canclick) return;
    game::MenuSettings& menu = *MenuSettings;
    // A reference to the program-wide id, so changing it changes what selected() returns from here
    // on.
    int32_t& id = ProgramState::NowLevelId;
    const int32_t count = static_cast<int32_t>(menu.LevelInfos.size());
    // The id stays within the list: with three levels, a right step works from 0 and 1 but not
    // from 2.
    if (LeftOrRight == lr::Right && id < count - 1) {
        id += 1;
        menu.slideHolderTo(menu.LV3Last);  // the models slide toward -x
    }
    if (LeftOrRight == lr::Left && id > 0) {
        id -= 1;
        menu.slideHolderTo(menu.LV3Next);
    }
    // Whether or not the level changed, the controls rest for a second.
    canclick = false;
    setButton(menu.PlayButton.object(), false);
    startRoutine(clicks());
    // Comes after the id has changed, so the fade heads for the new level's colour. If the id did
    // not change, it heads for the current level's colour.
    tween::field(menu.MainCamera, &Camera::backgroundColor, menu.selected().ThisLevelCameraBackColor,
                 game::MenuSettings::kColorSeconds);
    setButton(Setting.object(), false);
    setButton(Trip.object(), false);
}

Routine LRButton::clicks() {
    // One second is longer than the 0.75 s slide, so the slide started by this press has ended
    // when the buttons come back.
    co_await seconds(kLockSeconds);
    canclick = true;
    game::MenuSettings& menu = *MenuSettings;
    setButton(menu.PlayButton.object(), true);
    setButton(Setting.object(), true);
    setButton(Trip.object(), true);
    // The preview of the level now chosen plays from its start.
    menu.AudioPlayer->play();
}

// --- PlayLevel, DelPlayerMassage

void PlayLevel::click() { world().service<tap::SceneList>().loadInBackground(MenuCore->SceneId); }

void DelPlayerMassage::onBegin() { core = world().findFirst<MenuSettings>(); }

void DelPlayerMassage::click() {
    // Results and tool records go; the player's settings are not results and stay.
    Prefs& prefs = world().prefs();
    // Read before deleteAll wipes it. The optional tells "never set" from a stored value, so a
    // missing key stays missing instead of being written back as a number.
    std::optional<int32_t> quality;
    if (prefs.hasKey(QualitySetting::kPrefsKey)) quality = prefs.getInt(QualitySetting::kPrefsKey);
    prefs.deleteAll();
    if (quality) prefs.setInt(QualitySetting::kPrefsKey, *quality);
    MenuSettings& menu = *core;
    // The fields show zero at once; on the next frame they are read from the emptied prefs again.
    menu.NowPer = 0;
    menu.NowDia = 0;
    menu.NowCro = 0;
    log().debug("OK");
}

}  // namespace tap::game

using namespace tap::game;

TAP_REGISTER(tap::game::MenuSettings, tap::Behaviour) {
    t.menu("Tapline/Menu/MenuSettings");
    t.help("The level select: the chosen level's model, name, bests, music and colour; the arrows' states. The "
           "chosen level (NowLevelId) and the holder's place (NowLevelModelX) are program-wide: they outlive the "
           "scene.");
    TAP_FIELD(NameShower).help("the text that shows the level's name");
    TAP_FIELD(DiamondShower).help("the text that shows the best diamonds (\"N/10\")");
    TAP_FIELD(PerShower).help("the text that shows the best percentage (\"N%\")");
    TAP_FIELD(DifficultyShower).help("the text that shows the chosen level's difficulty as stars");
    TAP_FIELD(Left).help("the previous-level arrow");
    TAP_FIELD(Right).help("the next-level arrow");
    TAP_FIELD(LevelModelHolder).help("the parent of every level model, 45 units apart along x; it slides");
    TAP_FIELD(LevelInfos).help("one record per level, by level number from 0");
    // From here to Get_Cro the fields are working values that onFrame rewrites every frame, so a
    // value set from outside does not last.
    TAP_FIELD(LV3Next).hidden();
    TAP_FIELD(LV3Last).hidden();
    TAP_FIELD(SceneId).hidden();
    TAP_FIELD(NowPer).hidden();
    TAP_FIELD(NowDia).hidden();
    TAP_FIELD(NowCro).hidden();
    TAP_FIELD(Get_Per).hidden();
    TAP_FIELD(Get_Dia).hidden();
    TAP_FIELD(Get_Cro).hidden();
    TAP_FIELD(MainCamera).help("takes the chosen level's colour at the start; then set to the scene's first camera");
    TAP_FIELD(PlayButton).help("set at the start to the scene's PlayLevel");
    TAP_FIELD(AudioPlayer).help("set at the start to the scene's first audio player; plays the preview");
}

TAP_REGISTER(tap::game::LevelMassage, tap::Behaviour) {
    t.menu("Tapline/Menu/LevelMassage");
    t.help("One level's record in the menu. Its three keys must be the PerSet, DiaSet and CroSet of the level's "
           "MainLine.");
    TAP_FIELD(Menu).help("set at the start to the scene's MenuSettings");
    TAP_FIELD(ThisLevelCrownModel1).help("shown for one best crown or more");
    TAP_FIELD(ThisLevelCrownModel2).help("shown for two best crowns or more");
    TAP_FIELD(ThisLevelCrownModel3).help("shown for three best crowns");
    TAP_FIELD(ThisLevelPerfactCrownHolder).help("shown alone for a perfect best: 100 %, ten diamonds, three crowns");
    TAP_FIELD(ThisLevelSound).help("the preview music");
    TAP_FIELD(ThisLevelCameraBackColor).help("the menu camera's background colour for this level");
    TAP_FIELD(LevelNames).help("the name shown");
    TAP_FIELD(SceneId).help("the level's scene number in the project");
    TAP_FIELD(ThisLevelPerGeter).help("prefs key of the best percentage (the level's PerSet)");
    TAP_FIELD(ThisLevelDiamondGeter).help("prefs key of the best diamonds (the level's DiaSet)");
    TAP_FIELD(ThisLevelCrownGeter).help("prefs key of the best crowns (the level's CroSet)");
    // The upper limit repeats MenuSettings::kMaxDifficulty; change both together, or
    // difficultyText caps what the field accepts.
    TAP_FIELD(Difficulty).help("how hard the level is, shown as stars in the menu (0: not shown)").range(0, 4);
}

TAP_REGISTER(tap::game::LRButton, tap::Behaviour) {
    t.menu("Tapline/Menu/LRButton");
    t.help("An arrow of the level select (its object has a UIImage and a UIButton).");
    t.method("click", &LRButton::click);
    // Not looked up in onBegin, unlike Trip and Setting, so it must be set in the scene; click
    // uses it without a test.
    TAP_FIELD(MenuSettings);
    TAP_FIELD(Trip).help("set at the start to the scene's Trip");
    TAP_FIELD(Setting).help("set at the start to the scene's Setting");
    TAP_FIELD(LeftOrRight).help("the way this arrow steps");
    TAP_FIELD(canclick).help("the arrow takes a press");
}

TAP_REGISTER(tap::game::PlayLevel, tap::Behaviour) {
    t.menu("Tapline/Menu/PlayLevel");
    t.help("The play button: loads the chosen level's scene in the background.");
    t.method("click", &PlayLevel::click);
    // Has to be set in the scene too, as this class looks nothing up. The scene number read
    // through it is the one copied in the menu's latest frame.
    TAP_FIELD(MenuCore);
}

TAP_REGISTER(tap::game::DelPlayerMassage, tap::Behaviour) {
    t.menu("Tapline/Menu/DelPlayerMassage");
    t.help("The reset button: deletes every stored result and tool record (the settings stay) and logs \"OK\".");
    t.method("click", &DelPlayerMassage::click);
    TAP_FIELD(core).help("set at the start to the scene's MenuSettings");
}
