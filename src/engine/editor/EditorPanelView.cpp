// The editor panel's free view: the eye that flies over the scene, and picking what a
// click on the game shows.
#include "engine/editor/EditorPanel.h"
#include "engine/editor/EditorPanelParts.h"

#include <SDL2/SDL.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <set>

#include <nlohmann/json.hpp>

#include "engine/app/SceneWatch.h"
#include "engine/assets/AssetKinds.h"
#include "engine/app/Window.h"
#include "engine/base/JsonText.h"
#include "engine/audio/Audio.h"
#include "engine/io/SceneFile.h"
#include "engine/io/SceneIds.h"
#include "engine/io/SceneInstances.h"
#include "engine/log/Log.h"
#include "engine/render/Camera.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/reflect/ComponentType.h"
#include "engine/scene/Behaviour.h"
#include "engine/world/World.h"

namespace tap {

using namespace editor_panel_parts;

// The values set first are what remains when the scene has no main camera; otherwise the camera's
// place and heading replace them.
void EditorPanel::placeEye() {
    target_ = {};
    yaw_ = 0;
    pitch_ = 30;
    distance_ = 20;
    Ref<Camera> cam = Camera::main(world_.scene());
    if (!cam) return;
    SceneObject o = cam->object();
    // Angles above 180 count as negative for the pitch: 350 becomes -10, a look upward, and is
    // raised to 30, while 45 stays 45.
    const Vec3 e = o.eulerAngles();
    yaw_ = e.y;
    // From the camera, looking down at least 30 degrees: a camera that a script aims
    // later often starts looking at the sky.
    pitch_ = std::clamp(e.x > 180 ? e.x - 360 : e.x, 30.f, 89.f);
    // The target lies distance_ ahead along the new direction, so eye() steps back by the same
    // amount and starts exactly at the camera's position, even where the pitch was changed.
    target_ = o.position() + Quat::fromEuler({pitch_, yaw_, 0}) * Vec3::forward() * distance_;
}

// Only the change from off to on places the eye, so switching on again keeps the current view. A
// drag in progress ends either way.
void EditorPanel::setFreeView(bool on) {
    if (on && !freeView_) placeEye();
    freeView_ = on;
    drag_ = Drag::None;
}

// Sets the flag directly, without placeEye(), so yaw, pitch and distance stay as they are and just
// the point looked at changes.
void EditorPanel::lookAt(SceneObject o) {
    if (!o) return;
    target_ = o.position();
    freeView_ = true;
}

// The eye is not stored: it is worked out from the target, the two angles and the distance, so the
// view is changed through those. Without the free view there is no eye, and pick() falls back to
// the scene's camera.
std::optional<CameraEye> EditorPanel::eye() const {
    if (!freeView_) return std::nullopt;
    const Quat r = Quat::fromEuler({pitch_, yaw_, 0});
    return CameraEye{target_ - r * Vec3::forward() * distance_, r};
}

EditorPanel::~EditorPanel() { detach(); }

bool EditorPanel::viewEvent(const SDL_Event& e) {
    switch (e.type) {
        case SDL_MOUSEBUTTONDOWN:
            // Shift is read at the press only; letting go of it during a drag does not turn a pan
            // into an orbit.
            if (e.button.button == SDL_BUTTON_RIGHT)
                drag_ = (SDL_GetModState() & KMOD_SHIFT) ? Drag::Pan : Drag::Orbit;
            else if (e.button.button == SDL_BUTTON_MIDDLE)
                drag_ = Drag::Pan;
            else
                return false;
            dragX_ = e.button.x;
            dragY_ = e.button.y;
            return true;
        case SDL_MOUSEBUTTONUP:
            if (e.button.button != SDL_BUTTON_RIGHT && e.button.button != SDL_BUTTON_MIDDLE) return false;
            drag_ = Drag::None;
            return true;
        case SDL_MOUSEMOTION: {
            if (drag_ == Drag::None) return false;
            // Movement is counted from the previous event, so the stored position may be replaced
            // only after this.
            const float dx = static_cast<float>(e.motion.x - dragX_), dy = static_cast<float>(e.motion.y - dragY_);
            dragX_ = e.motion.x;
            dragY_ = e.motion.y;
            const Quat r = Quat::fromEuler({pitch_, yaw_, 0});
            if (drag_ == Drag::Orbit) {
                // 0.3 degrees per pixel: 100 pixels turn the view by 30. The pitch stops short of
                // straight up or down, while the yaw may go round freely.
                yaw_ = std::fmod(yaw_ + dx * 0.3f, 360.f);
                pitch_ = std::clamp(pitch_ + dy * 0.3f, -89.f, 89.f);
            } else {
                // The point under the pointer stays under it (roughly, at the target's depth).
                const float k = distance_ * 0.0015f;
                // The target moves against the pointer. Window y grows downward, hence the
                // opposite sign for up. At distance 20, k is 0.03, so 100 pixels to the right
                // shift the target 3 units left.
                target_ = target_ - r * Vec3::right() * (dx * k) + r * Vec3::up() * (dy * k);
            }
            return true;
        }
        case SDL_MOUSEWHEEL:
            // Each step scales the distance, so zooming is fine when near and coarse when far:
            // from 20, one step in gives 17.6 and one step out about 22.7. The lower bound keeps
            // the eye off the target.
            distance_ = std::clamp(distance_ * std::pow(0.88f, static_cast<float>(e.wheel.y)), 0.5f, 5000.f);
            return true;
        default: return false;
    }
}

// Needs a main camera even in the free view, because the projection comes from it; the free eye
// replaces only position and rotation. Gives an empty object when there is no camera, the size is
// not positive or nothing is hit.
SceneObject EditorPanel::pick(float x, float y, int width, int height) const {
    Ref<Camera> cam = Camera::main(world_.scene());
    if (!cam || width <= 0 || height <= 0) return {};
    Vec3 eyeAt = cam->object().position();
    Quat eyeTurn = cam->object().rotation();
    if (auto e = eye()) {
        eyeAt = e->position;
        eyeTurn = e->rotation;
    }
    // The ray through the pixel, in the eye's axes (x right, y up, z ahead).
    const float nx = 2 * x / static_cast<float>(width) - 1, ny = 1 - 2 * y / static_cast<float>(height);
    // nx and ny run from -1 to 1 with y turned upward: in an 800 by 600 window the pixel (600,
    // 150) gives 0.5 and 0.5, and the aspect is 1.33.
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    Vec3 from = eyeAt, dir;
    if (cam->orthographic()) {
        // Orthographic rays are parallel, so the pixel shifts the start instead of the direction.
        // The size is half the view's height: with 5, an ny of 0.5 starts 2.5 above the eye.
        const float h = cam->orthographicSize;
        from = eyeAt + eyeTurn * Vec3{nx * h * aspect, ny * h, 0};
        dir = eyeTurn * Vec3::forward();
    } else {
        // Dividing by 360 instead of 180 takes half the vertical angle in radians; the clamp keeps
        // its tangent finite and above zero.
        const float t = std::tan(std::clamp(cam->fieldOfView, 1.f, 179.f) * 3.14159265f / 360.f);
        dir = (eyeTurn * Vec3{nx * t * aspect, ny * t, 1}).normalized();
    }
    // The nearest mesh whose box the ray enters, each box in its object's own axes.
    SceneObject best;
    float bestDistance = std::numeric_limits<float>::infinity();
    for (const Ref<MeshRenderer>& r : world_.scene().findAll<MeshRenderer>()) {
        const MeshRenderer* mr = r.get();
        if (!mr || !mr->mesh || !mr->object().activeInScene()) continue;
        Vec3 lo, hi;
        mr->mesh->bounds(lo, hi);
        const SceneObject o = mr->object();
        // Two points one world unit apart carry the object's scale into d, which must stay
        // unnormalized for distances to compare between objects. At scale 2, d is 0.5 long, so a
        // face 3 local units ahead is reached at t = 6.
        const Vec3 a = o.inverseTransformPoint(from), b = o.inverseTransformPoint(from + dir);
        const Vec3 d = b - a;
        // Starting at 0 rules out boxes behind the eye; an eye inside a box hits it at distance 0.
        float t0 = 0, t1 = std::numeric_limits<float>::infinity();
        bool misses = false;
        for (int k = 0; k < 3 && !misses; ++k) {
            const float ak = k == 0 ? a.x : k == 1 ? a.y : a.z, dk = k == 0 ? d.x : k == 1 ? d.y : d.z;
            const float lk = k == 0 ? lo.x : k == 1 ? lo.y : lo.z, hk = k == 0 ? hi.x : k == 1 ? hi.y : hi.z;
            // The ray runs parallel to these two faces, so dividing would fail; it can hit only if
            // it starts between them.
            if (std::fabs(dk) < 1e-9f) {
                misses = ak < lk || ak > hk;
                continue;
            }
            // Entry and exit for one axis, swapped when the ray runs backward along it. From -5
            // with step 1, a box from -1 to 1 gives 4 and 6; if another axis is entered only at 7,
            // the ray has left before it is inside, a miss.
            float n = (lk - ak) / dk, f = (hk - ak) / dk;
            if (n > f) std::swap(n, f);
            t0 = std::max(t0, n);
            t1 = std::min(t1, f);
            misses = t0 > t1;
        }
        if (misses) continue;
        // t counts world lengths along the ray: the local step from a to b is one unit of it.
        if (t0 < bestDistance) {
            bestDistance = t0;
            best = o;
        }
    }
    return best;
}

}  // namespace tap
