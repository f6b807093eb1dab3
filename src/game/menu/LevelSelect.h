#pragma once
// The level select: one level at a time, with its 3D model (the models stand 45 units
// apart along x under one holder that slides), its name, its best percentage,
// diamonds and crowns (read from the prefs under the keys of its record), its preview
// music and its camera colour. Two arrow buttons step through the levels, the play
// button loads the chosen level's scene in the background, and the reset button
// erases every stored result.
//
// The chosen level (NowLevelId) and the holder's place (NowLevelModelX) are
// program-wide: coming back from a level shows the level last chosen, where it was.

#include <memory>
#include <string>
#include <vector>

#include "engine/reflect/ComponentType.h"
#include "engine/tween/Tween.h"
#include "game/core/ProgramState.h"

namespace tap {
class AudioClip;
class AudioPlayer;
class Camera;
class Routine;
class UIText;
}  // namespace tap

namespace tap::game {

class LevelMassage;
class LRButton;
class PlayLevel;
class Setting;
class Trip;

class MenuSettings : public Behaviour {
    TAP_COMPONENT(MenuSettings)
public:
    Ref<UIText> NameShower;
    Ref<UIText> DiamondShower;
    Ref<UIText> PerShower;
    /// Shows the selected level's difficulty (none when it is not set).
    Ref<UIText> DifficultyShower;
    Ref<LRButton> Left;
    Ref<LRButton> Right;
    SceneObject LevelModelHolder;
    std::vector<Ref<LevelMassage>> LevelInfos;
    /// The holder's target for a step to the previous level (+45 on x).
    Vec3 LV3Next{};
    /// The holder's target for a step to the next level (-45 on x).
    Vec3 LV3Last{};
    static inline thread_local int32_t& NowLevelId = ProgramState::NowLevelId;
    static inline thread_local float& NowLevelModelX = ProgramState::NowLevelModelX;
    int32_t SceneId = 0;
    int32_t NowPer = 0;
    int32_t NowDia = 0;
    int32_t NowCro = 0;
    std::string Get_Per;
    std::string Get_Dia;
    std::string Get_Cro;
    Ref<Camera> MainCamera;
    Ref<PlayLevel> PlayButton;
    Ref<tap::AudioPlayer> AudioPlayer;

    /// The distance between two level models along x.
    static constexpr float kModelSpacing = 45;
    /// A step's slide of the holder, and the fade of the camera's colour.
    static constexpr float kSlideSeconds = 0.75f;
    static constexpr float kColorSeconds = 0.5f;
    /// The colour of an arrow that cannot be pressed (217 / 255 grey).
    static constexpr Rgba kDisabledArrow{0.8509805f, 0.8509805f, 0.8509805f, 1};

    /// Raises the stored values toward the prefs (the next step replaces them).
    void MassageSeter();
    /// Takes the selected level's clip, name, scene number, keys and stored bests.
    void MassageChanger();
    /// Writes the diamonds ("N/10"), the percentage ("N%") and the difficulty.
    void PDC_TextChanger();
    /// "难度 Difficulty ★★☆☆" for a difficulty of 2 out of kMaxDifficulty; empty for 0.
    static std::string difficultyText(int32_t difficulty);
    static constexpr int32_t kMaxDifficulty = 4;
    void onBegin() override;
    void onFrame() override;

    /// The selected level's record; a missing reference when NowLevelId lies outside
    /// LevelInfos.
    LevelMassage& selected() const;
    /// Slides the holder to `target` (LV3Next or LV3Last) in 0.75 s. The targets of the
    /// next step are taken from where this slide ends, so a step pressed while the
    /// holder is still sliding leaves it where that level's model stands.
    void slideHolderTo(Vec3 target);

private:
    void showArrow(LRButton& arrow, bool usable);
    Tween slide_;
    Vec3 slideTarget_{};
};

/// One level's entry in the menu: its models, music, colour, name, scene and keys.
class LevelMassage : public Behaviour {
    TAP_COMPONENT(LevelMassage)
public:
    Ref<MenuSettings> Menu;
    SceneObject ThisLevelCrownModel1;
    SceneObject ThisLevelCrownModel2;
    SceneObject ThisLevelCrownModel3;
    SceneObject ThisLevelPerfactCrownHolder;
    std::shared_ptr<AudioClip> ThisLevelSound;
    Rgba ThisLevelCameraBackColor{0, 0, 0, 1};
    std::string LevelNames;
    int32_t SceneId = 0;
    std::string ThisLevelPerGeter;
    std::string ThisLevelDiamondGeter;
    std::string ThisLevelCrownGeter;
    /// How hard the level is, from 1 to MenuSettings::kMaxDifficulty (0: not shown).
    int32_t Difficulty = 0;

    void onBegin() override;
};

/// Which way an arrow steps.
enum class lr { Left = 0, Right = 1 };

/// An arrow button (its object has a UIImage and a UIButton).
class LRButton : public Behaviour {
    TAP_COMPONENT(LRButton)
public:
    Ref<game::MenuSettings> MenuSettings;
    Ref<game::Trip> Trip;
    Ref<game::Setting> Setting;
    lr LeftOrRight = lr::Left;
    bool canclick = true;

    /// The controls stay off this long after a press.
    static constexpr float kLockSeconds = 1;

    void onBegin() override;
    /// Steps one level this button's way and locks the controls for a second.
    void click();

private:
    Routine clicks();
};

/// The play button: loads the selected level's scene.
class PlayLevel : public Behaviour {
    TAP_COMPONENT(PlayLevel)
public:
    Ref<MenuSettings> MenuCore;
    /// Starts loading scene MenuCore.SceneId in the background; it replaces the menu when ready.
    void click();
};

/// The reset button: erases every stored result (the settings stay).
class DelPlayerMassage : public Behaviour {
    TAP_COMPONENT(DelPlayerMassage)
public:
    Ref<MenuSettings> core;
    void onBegin() override;
    /// Deletes every prefs key but the settings' (results, tool records) and shows zeros.
    void click();
};

}  // namespace tap::game

TAP_ENUM(tap::game::lr, {"Left", tap::game::lr::Left}, {"Right", tap::game::lr::Right})
