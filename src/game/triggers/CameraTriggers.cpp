/*
 * Changes a camera's projection, lens, clear mode or background colour when a trigger is entered.
 * Most of the triggers do all their work in enter, which either sets a camera field at once or
 * hands it to a tween that runs on afterwards. CameraColor instead spreads its work over frames:
 * enter only clears a flag, and onFrame starts a material fade and carries the material's colour
 * to the camera. The registrations at the end give each trigger its menu entry and field
 * descriptions.
 */
#include "game/triggers/CameraTriggers.h"

#include <sstream>

#include "engine/log/Log.h"
#include "engine/physics/Collider.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/scene/MissingReference.h"
#include "engine/world/World.h"
#include "engine/tween/RenderTweens.h"
#include "engine/tween/Tween.h"
#include "game/line/MainLine.h"

namespace tap::game {

// Leaves clearMode alone, so a camera that clears to the sky also needs a SetClearflag trigger
// before the new colour shows.
void ChangeCameraBackColor::enter(Collider&) {
    tween::field(Camera, &tap::Camera::backgroundColor, BackColor, ChangeTime);
}

// Only the projection changes; fieldOfView and orthographicSize keep their values, so either can
// be set ahead of the switch.
void ChangeCameraType::enter(Collider&) {
    switch (SelectType) {
        case QWQ::Perspective: Camera->projection = Projection::Perspective; break;
        case QWQ::Orthographic: Camera->projection = Projection::Orthographic; break;
    }
}

void Change_Camera_FOV::enter(Collider&) { tween::field(Camera, &tap::Camera::fieldOfView, FOV, NeedTime); }

void SetSize::enter(Collider&) { tween::field(Camera, &tap::Camera::orthographicSize, newsize, needtime); }

void SetClearflag::enter(Collider&) {
    switch (NewFlag) {
        case flags::Skybox: cam->clearMode = ClearMode::Sky; break;
        case flags::SoidColor: cam->clearMode = ClearMode::SolidColor; break;
    }
}

// Starts the material and color1 from the camera's own background, so the copies in onFrame do not
// make it jump before the fade moves the material.
void CameraColor::onBegin() {
    Rgba back = cameraa.get<tap::Camera>()->backgroundColor;
    require(CameraMaterial, "CameraMaterial").setColor(back);
    color1 = back;
}

void CameraColor::onFrame() {
    // Done makes one entry start one tween; without it a new fade would begin every frame.
    if (!Done) {
        tween::sharedMaterialColor(world(), CameraMaterial, color2, duration);
        Done = true;
    }
    // color1 is the last colour copied, not the material's present one. The frame that reads
    // color2 therefore still copies and logs it, and the next frame stops. The test is for exact
    // equality and does not look at Done, so copying also runs before the line arrives if the
    // starting background differs from color2.
    if (color1 != color2) {
        Rgba now = require(CameraMaterial, "CameraMaterial").color();
        cameraa.get<tap::Camera>()->backgroundColor = now;
        color1 = now;
        std::ostringstream line;
        line << color1 << "," << color2;
        tap::log().debug(line.str());
    }
}

// Compares whole objects, so a collider on a different object is turned away even if that object
// is a child of the line.
bool CameraColor::admits(const Collider& other) const { return other.object() == MainLine.object(); }

// The fade itself begins in the next onFrame that finds Done cleared.
void CameraColor::enter(Collider&) { Done = false; }

}  // namespace tap::game

using namespace tap::game;

TAP_REGISTER(tap::game::ChangeCameraBackColor, tap::game::LineTrigger) {
    t.menu("Tapline/Triggers/Camera/ChangeCameraBackColor");
    t.help("Fades a camera's background colour (all four channels) when the line enters. "
           "The background shows where the camera clears to its solid colour.");
    TAP_FIELD(Camera).help("the camera");
    TAP_FIELD(BackColor).help("the background colour to fade to");
    TAP_FIELD(ChangeTime).help("seconds of the fade");
}

TAP_REGISTER(tap::game::ChangeCameraType, tap::game::LineTrigger) {
    t.menu("Tapline/Triggers/Camera/ChangeCameraType");
    t.help("Switches a camera between perspective and orthographic when the line enters.");
    TAP_FIELD(Camera).help("the camera");
    TAP_FIELD(SelectType).help("Perspective or Orthographic");
}

TAP_REGISTER(tap::game::Change_Camera_FOV, tap::game::LineTrigger) {
    t.menu("Tapline/Triggers/Camera/Change_Camera_FOV");
    t.help("Tweens a camera's field of view when the line enters; it shows while the camera is perspective.");
    TAP_FIELD(Camera).help("the camera");
    TAP_FIELD(NeedTime).help("seconds of the tween");
    // The limits keep clear of 0 and 180 degrees, where the tangent of the half angle is zero or
    // unbounded and a perspective view breaks down.
    TAP_FIELD(FOV).help("the vertical field of view to reach, degrees").range(1, 179);
}

TAP_REGISTER(tap::game::SetSize, tap::game::LineTrigger) {
    t.menu("Tapline/Triggers/Camera/SetSize");
    t.help("Tweens a camera's orthographic size when the line enters; it shows while the camera is orthographic.");
    TAP_FIELD(Camera).help("the camera");
    // A size of 5 shows 10 world units from bottom to top.
    TAP_FIELD(newsize).help("half the height of the orthographic view, world units");
    TAP_FIELD(needtime).help("seconds of the tween");
}

TAP_REGISTER(tap::game::SetClearflag, tap::game::LineTrigger) {
    t.menu("Tapline/Triggers/Camera/SetClearflag");
    t.help("Sets what a camera clears the screen to when the line enters: the sky, or its solid background colour.");
    TAP_FIELD(cam).help("the camera");
    TAP_FIELD(NewFlag).help("Skybox or SoidColor");
}

TAP_REGISTER(tap::game::CameraColor, tap::game::LineTrigger) {
    t.menu("Tapline/Triggers/Camera/CameraColor");
    t.help("A camera background that follows a material: the material takes the camera's background at the start; "
           "when the line arrives it fades to color2 and the background copies it every frame until it is there, "
           "logging the copied colour and color2.");
    TAP_FIELD(CameraMaterial).help("the material faded; its main colour is copied to the background");
    TAP_FIELD(color2).help("the colour to fade to");
    TAP_FIELD(duration).help("seconds of the fade");
    TAP_FIELD(cameraa).help("the object carrying the camera whose background is set");
    TAP_FIELD(MainLine).help("the line whose own object starts the fade");
}
