#pragma once
// The material and colour triggers: they recolour the level.
//
//   ChangeObjMat     zone; the tag of line's object   each listed object drawn with Mat
//   CollisionColor   contact with tag "line"          own material copy faded (this object only)
//   Set_Color        zone; tag "line"                 shared material faded (Start_Color at the start)
//   Set_Emi_Color    zone; tag "line"                 shared material's glow set (start at the start)
//   Image_Clolor     zone; tag "line"                 a UI image's colour faded
//   TimeChangeColor  the start of the run             shared material faded WaitTime s later, once
//
// A shared material changes every object drawn with it; CollisionColor's copy belongs
// to its own object. None acts once only except TimeChangeColor.

#include <memory>
#include <vector>

#include "engine/time/Routine.h"
#include "game/triggers/LineTrigger.h"

namespace tap {
class Material;
class UIImage;
}  // namespace tap

namespace tap::game {

class ChangeObjMat : public LineTrigger {
    TAP_COMPONENT(ChangeObjMat)
public:
    std::shared_ptr<Material> Mat;
    std::vector<SceneObject> Gameobjects;
    Ref<game::MainLine> line;

protected:
    /// The entering collider's object carries the tag of line's object.
    bool admits(const Collider& other) const override;
    /// In array order; an object without a MeshRenderer stops it there.
    void enter(Collider& other) override;
};

class CollisionColor : public Behaviour {
    TAP_COMPONENT(CollisionColor)
public:
    Rgba Change_To_Color{0, 0, 0, 1};
    float NeedTime = 0;

    void onContactBegin(const Contact& contact) override;
};

class Set_Color : public LineTrigger {
    TAP_COMPONENT(Set_Color)
public:
    std::shared_ptr<Material> Need_Change_Material;
    Rgba Start_Color{};
    Rgba End_Color{};
    float Needtime = 0;

    void onBegin() override;

protected:
    void enter(Collider& other) override;
};

class Set_Emi_Color : public LineTrigger {
    TAP_COMPONENT(Set_Emi_Color)
public:
    std::shared_ptr<Material> need_set_mat;
    Rgba start{};
    Rgba newer{};

    void onBegin() override;

protected:
    void enter(Collider& other) override;

private:
    void glow(Rgba c);
};

class Image_Clolor : public LineTrigger {
    TAP_COMPONENT(Image_Clolor)
public:
    Ref<UIImage> image;
    Rgba newcolor{};
    float time = 0;

protected:
    void enter(Collider& other) override;
};

class TimeChangeColor : public Behaviour {
    TAP_COMPONENT(TimeChangeColor)
public:
    std::shared_ptr<tap::Material> Material;
    Rgba StartColor{};
    Rgba EndColor{};
    float WaitTime = 0;
    float ChangeTime = 0;

    void onBegin() override;
    /// Once the run is under way: starts wait and switches itself off.
    void onFrame() override;
    Routine wait();

private:
    Ref<game::MainLine> MainLine;
};

}  // namespace tap::game
