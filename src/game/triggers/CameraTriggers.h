#pragma once
// The camera triggers: zones that change a camera's optical settings when the line
// enters (the follow camera moves it; these never do). Each acts again on every entry,
// and a tween an earlier entry started runs on to its end beside a new one.
//
//   ChangeCameraBackColor   tag "line"   background colour, tweened
//   ChangeCameraType        tag "line"   perspective or orthographic, at once
//   Change_Camera_FOV       tag "line"   field of view, tweened (shows in perspective)
//   SetSize                 tag "line"   orthographic size, tweened (shows in orthographic)
//   SetClearflag            tag "line"   clear to the sky or to the background colour
//   CameraColor             the MainLine's own object: the background follows a material
//                           that fades to color2
//
// QWQ and SetClearflag::flags are the game's own numbering; they are translated to
// the camera's settings by name, and a value outside them changes nothing.

#include <cstdint>
#include <memory>

#include "game/triggers/LineTrigger.h"

namespace tap {
class Camera;
class Material;
}  // namespace tap

namespace tap::game {

enum class QWQ : int32_t { Perspective = 0, Orthographic = 1 };

class ChangeCameraBackColor : public LineTrigger {
    TAP_COMPONENT(ChangeCameraBackColor)
public:
    Ref<tap::Camera> Camera;
    Rgba BackColor{};
    float ChangeTime = 0;

protected:
    void enter(Collider& other) override;
};

class ChangeCameraType : public LineTrigger {
    TAP_COMPONENT(ChangeCameraType)
public:
    Ref<tap::Camera> Camera;
    QWQ SelectType = QWQ::Perspective;

protected:
    void enter(Collider& other) override;
};

class Change_Camera_FOV : public LineTrigger {
    TAP_COMPONENT(Change_Camera_FOV)
public:
    Ref<tap::Camera> Camera;
    float NeedTime = 0;
    float FOV = 60;

protected:
    void enter(Collider& other) override;
};

class SetSize : public LineTrigger {
    TAP_COMPONENT(SetSize)
public:
    Ref<tap::Camera> Camera;
    float newsize = 0;
    float needtime = 0;

protected:
    void enter(Collider& other) override;
};

class SetClearflag : public LineTrigger {
    TAP_COMPONENT(SetClearflag)
public:
    enum class flags : int32_t { Skybox = 0, SoidColor = 1 };
    Ref<tap::Camera> cam;
    flags NewFlag = flags::Skybox;

protected:
    void enter(Collider& other) override;
};

/// The camera on `cameraa` shows `CameraMaterial`'s colour as its background: at the
/// start the material takes the camera's background; once the line's object enters,
/// the material fades to color2 and the background copies it every frame until it is
/// there. Each frame in which the copied colour is not yet color2 logs it beside color2.
class CameraColor : public LineTrigger {
    TAP_COMPONENT(CameraColor)
public:
    std::shared_ptr<Material> CameraMaterial;
    Rgba color2{0, 0, 1, 1};
    float duration = 3;
    SceneObject cameraa;
    Ref<game::MainLine> MainLine;

    void onBegin() override;
    void onFrame() override;

protected:
    /// The entering object is the scene object of MainLine, whatever its tag.
    bool admits(const Collider& other) const override;
    void enter(Collider& other) override;

private:
    Rgba color1{1, 0, 0, 1};
    bool Done = true;
};

}  // namespace tap::game

TAP_ENUM(tap::game::QWQ, {"Perspective", tap::game::QWQ::Perspective}, {"Orthographic", tap::game::QWQ::Orthographic})
TAP_ENUM(tap::game::SetClearflag::flags, {"Skybox", tap::game::SetClearflag::flags::Skybox},
         {"SoidColor", tap::game::SetClearflag::flags::SoidColor})
