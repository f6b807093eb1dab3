#pragma once
// The menu's lower bar and its settings: two tabs (Trip and Setting) that slide the
// panel below them (LowerSetting) to the page of the selected tab, a cross-fade
// between two UI pages (CanvasAlpha), and the quality button (QualitySetting) that
// steps through the engine's six quality levels and names the chosen one.
//
// Every operation here is bound to a UI button's press in the scene.

#include <memory>
#include <optional>
#include <string>

#include "engine/reflect/ComponentType.h"

namespace tap {
class Texture;
class UIGroup;
class UIText;
class World;
}  // namespace tap

namespace tap::game {

class LowerSetting;

/// What the two tabs share: the panel they drive, and their selected and not
/// selected looks. The tab's object carries a UIImage, a UIRect and a UIButton.
class MenuTab : public Behaviour {
    TAP_COMPONENT(MenuTab)
public:
    Ref<game::LowerSetting> LowerCore;
    Vec2 OnRect{};
    Vec2 OffRect{};
    Vec3 OnScale{1, 1, 1};
    Vec3 OffScale{1, 1, 1};
    std::shared_ptr<Texture> OnSprite;
    std::shared_ptr<Texture> OffSprite;

    /// Selects this tab (the press of its button).
    virtual void click() = 0;

    /// This tab as selected: its anchor position to OnRect, the panel's to the panel's
    /// `page` position (To_Trip_Rect or To_Setting_Rect), its picture OnSprite, its
    /// scale to OnScale.
    void showSelected(Vec2 LowerSetting::*page);
    /// This tab as not selected: OffRect, OffSprite, OffScale.
    void showNotSelected();
    /// Switches this tab's button on or off.
    void setButton(bool on);
    /// Shows `picture` on this tab's image at once.
    void showPicture(const std::shared_ptr<Texture>& picture);

    static constexpr float kTweenSeconds = 0.25f;
};

class Trip : public MenuTab {
    TAP_COMPONENT(Trip)
public:
    void click() override;
    /// Shows this tab as selected and slides the panel to its page.
    void Change();
    /// Shows the Setting tab as not selected.
    void setting();
};

class Setting : public MenuTab {
    TAP_COMPONENT(Setting)
public:
    void click() override;
    /// Shows this tab as selected and slides the panel to its page.
    void changer();
    /// Shows the Trip tab as not selected.
    void trip();
};

class LowerSetting : public Behaviour {
    TAP_COMPONENT(LowerSetting)
public:
    Ref<game::Trip> Trip;
    Ref<game::Setting> Setting;
    Vec2 To_Trip_Rect{};
    Vec2 To_Setting_Rect{};
    bool NowIsTrip = true;
    bool NowIsSetting = false;

    void onBegin() override;
    void onFrame() override;
};

class CanvasAlpha : public Behaviour {
    TAP_COMPONENT(CanvasAlpha)
public:
    Ref<UIGroup> setting_canvas;
    Ref<UIGroup> ms_canvas;

    /// Fades to the settings page; the other page is switched off 0.2 s later.
    void to_setting();
    /// Fades to the other page; the settings page is switched off 0.2 s later.
    void to_ms();

    static constexpr float kFadeSeconds = 0.2f;

private:
    void msfalse();
    void sfalse();
};

class QualitySetting : public Behaviour {
    TAP_COMPONENT(QualitySetting)
public:
    Ref<UIText> shower;
    std::string vl = "极低";
    std::string l = "低";
    std::string m = "中";
    std::string h = "高";
    std::string vh = "极高";
    std::string u = "极致";
    /// The chosen level counted from 1 (1 to 6).
    int32_t id = 0;

    /// The shown text starts with this (the colon is a full-width one).
    static constexpr const char* kPrefix = "画质：";
    /// The prefs key that keeps the level chosen with the button over program runs.
    static constexpr const char* kPrefsKey = "QualityLevel";
    /// Sets the engine's quality level to the one kept in `world`'s prefs, if any.
    static void restoreChoice(World& world);
    /// The level to draw at on a software renderer: the lowest, unless the player chose one.
    static std::optional<int> softwareLevel(World& world);

    void onBegin() override;
    /// Steps to the next level (the frame applies it).
    void click();
    void onFrame() override;
};

}  // namespace tap::game
