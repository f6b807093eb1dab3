/*
 * Lowers an object once in onBegin, then lifts it step by step in onFrame, with the starting
 * height kept in yy as the ceiling.
 */
#include "game/triggers/Mushrooms.h"

#include <cmath>

namespace tap::game {

void Mushrooms::onBegin() {
    SceneObject self = object();
    Vec3 p = self.position();
    yy = p.y;
    self.setPosition({p.x, p.y - DownSOM, p.z});
}

void Mushrooms::onFrame() {
    SceneObject self = object();
    const Vec3 m = MainObject.position();
    const Vec3 p = self.position();
    // Checking for a full step of room prevents overshoot. With yy 5, DownSOM 3 and upSpeed 2 it
    // goes from 2 to 4 and stays there, as another step would reach 6.
    if (std::abs(m.x - p.x) < distance && std::abs(m.z - p.z) < distance && p.y <= yy - upSpeed)
        self.setPosition({p.x, p.y + upSpeed, p.z});
}

}  // namespace tap::game

using namespace tap::game;

TAP_REGISTER(tap::game::Mushrooms, tap::Behaviour) {
    t.menu("Tapline/Triggers/Mushrooms");
    t.help("Sunk at the start; rises back by upSpeed each frame while MainObject is within distance on x and on z.");
    TAP_FIELD(MainObject).help("the object whose nearness raises this one (the line)");
    TAP_FIELD(DownSOM).help("how far it is sunk at the start");
    TAP_FIELD(distance).help("nearness limit on each of x and z (y is not compared)");
    TAP_FIELD(upSpeed).help("rise per frame (not scaled by frame time)");
    TAP_FIELD(yy).hidden();
}
