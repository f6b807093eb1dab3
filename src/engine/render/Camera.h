#pragma once
// Camera: what the screen shows. Projection, field of view (vertical, degrees),
// orthographic size (half the view height in metres), what it clears to first (the
// scene's sky, or a solid background colour) and look-at.

#include "engine/math/Rotation.h"
#include "engine/math/Vec.h"
#include "engine/reflect/ComponentType.h"
#include "engine/scene/Component.h"

namespace tap {

class Scene;

enum class Projection { Perspective, Orthographic };

/// A placement to look from instead of the main camera's object (the editor panel's free
/// view), with the main camera's lens; the scene is not changed by it.
struct CameraEye {
    Vec3 position;
    Quat rotation;
};
enum class ClearMode { Sky, SolidColor };

class Camera : public Component {
    TAP_COMPONENT(Camera)
public:
    Projection projection = Projection::Perspective;
    float fieldOfView = 60;
    float orthographicSize = 5;
    ClearMode clearMode = ClearMode::Sky;
    Rgba backgroundColor{0.19f, 0.30f, 0.47f, 0};
    float nearClip = 0.3f;
    float farClip = 1000;
    /// Cameras draw in increasing depth; the one with the highest depth is on top.
    float depth = 0;

    bool orthographic() const { return projection == Projection::Orthographic; }
    void setOrthographic(bool o) { projection = o ? Projection::Orthographic : Projection::Perspective; }
    /// Turns the camera's object to look at a world point, up kept near `up`.
    void lookAt(Vec3 target, Vec3 up = Vec3::up());
    void lookAt(SceneObject target, Vec3 up = Vec3::up());

    /// The camera the screen shows: the first enabled camera on an active object
    /// tagged "MainCamera", else the first enabled camera; empty when there is none.
    static Ref<Camera> main(const Scene& scene);
};

}  // namespace tap

TAP_ENUM(tap::Projection, {"Perspective", tap::Projection::Perspective}, {"Orthographic", tap::Projection::Orthographic})
TAP_ENUM(tap::ClearMode, {"Sky", tap::ClearMode::Sky}, {"SolidColor", tap::ClearMode::SolidColor})
