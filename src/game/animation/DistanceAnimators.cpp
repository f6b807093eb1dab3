/*
 * Turns, scales or moves scenery when the object tagged "line" comes near. Each component sets its
 * starting pose and looks up the line in onBegin; onFrame then measures the distance and starts a
 * tween lasting needtime. Turning and moving are latched by OK and happen once, whereas scaling
 * starts anew on each near frame. The registrations at the end expose the settings and hide the
 * running state.
 */
#include "game/animation/DistanceAnimators.h"

#include <sstream>

#include "engine/log/Log.h"
#include "engine/tween/Tween.h"
#include "engine/world/World.h"
#include "game/line/MainLine.h"

namespace tap::game {

namespace {
/// The MainLine on the scene object tagged "line" (an empty Ref when there is none).
Ref<MainLine> taggedLine(tap::World& w) {
    SceneObject o = w.scene().findWithTag("line");
    return o ? o.get<MainLine>() : Ref<MainLine>();
}

// The limit itself counts as near. The parameter distance hides the function of that name, hence
// the tap:: in the call.
bool lineWithin(const Ref<MainLine>& line, SceneObject self, float distance) {
    return tap::distance(line.object().position(), self.position()) <= distance;
}
}  // namespace

void dis_rotate::onBegin() {
    object().setEulerAngles(start_rot);
    Line = taggedLine(world());
}

void dis_rotate::onFrame() {
    if (lineWithin(Line, object(), distance) && !OK) {
        // Latched so that leaving the range and coming back does not turn the object again.
        OK = true;
        tween::rotateTo(object(), end_rot, needtime);
    }
}

void dis_scale::onBegin() {
    line = taggedLine(world());
    object().setLocalScale(start_scale);
}

void dis_scale::onFrame() {
    // No once-only flag: each near frame starts another tween toward the same scale.
    if (lineWithin(line, object(), distance)) tween::scaleTo(object(), original_scale, needtime);
}

void RandomMover::onBegin() {
    SceneObject o = object();
    // Home has to be read before the translate below, or the object would later fly back to its
    // pushed place.
    trans = o.position();
    line = taggedLine(world());
    bool ux, uy, uz;
    axes(ux, uy, uz);
    // An unused axis takes no draws, so the chosen axes also decide how far the world's random
    // sequence advances.
    const float x = ux ? producerandom() : 0;
    const float y = uy ? producerandom() : 0;
    const float z = uz ? producerandom() : 0;
    o.translate(Vec3{x, y, z} * RandomRate, Space::Self);
}

void RandomMover::onFrame() {
    // The distance is measured from the pushed position, not from home.
    if (lineWithin(line, object(), distance) && !OK) {
        tween::moveTo(object(), trans, needtime);
        OK = true;
    }
}

// Returns a signed factor that onBegin multiplies by RandomRate. The test bounds the positive side
// only: with RandomRate 10 and distance 4, 0.6 gives 6 and is drawn again, while -0.6 gives -6 and
// is kept.
float RandomMover::producerandom() {
    Random& random = world().random();
    // The limit ends a search that cannot succeed: with RandomRate 0 and distance 0 the test is 0
    // < 0 on every try.
    for (int n = 0; n < kMaxDraws; ++n) {
        float v = random.value();
        const float w = random.value();
        if (w >= 0.5f) v = -v;
        if (RandomRate * v < distance) return v;
    }
    std::ostringstream line;
    line << describe() << ": no draw in " << kMaxDraws << " gave RandomRate x v below distance (RandomRate "
         << RandomRate << ", distance " << distance << "); no offset on this axis";
    log().warning(line.str());
    return 0;
}

}  // namespace tap::game

using namespace tap::game;

TAP_REGISTER(tap::game::dis_rotate, tap::Behaviour) {
    t.menu("Tapline/Animation/dis_rotate");
    t.help("Turns its object from start_rot to end_rot once, when the line comes within distance.");
    TAP_FIELD(distance).help("trigger distance to the line");
    TAP_FIELD(needtime).help("duration of the turn (s)");
    TAP_FIELD(start_rot).help("world Euler angles set at the start (degrees)");
    TAP_FIELD(end_rot).help("world Euler angles turned to when the line is near (degrees)");
    TAP_FIELD(Line).hidden();
    TAP_FIELD(OK).hidden();
}

TAP_REGISTER(tap::game::dis_scale, tap::Behaviour) {
    t.menu("Tapline/Animation/dis_scale");
    t.help("Starts at start_scale and scales toward original_scale on every frame the line is within distance.");
    TAP_FIELD(original_scale).help("local scale tweened to when the line is near");
    TAP_FIELD(start_scale).help("local scale set at the start");
    TAP_FIELD(needtime).help("duration of each tween (s)");
    TAP_FIELD(distance).help("trigger distance to the line");
    TAP_FIELD(line).hidden();
}

TAP_REGISTER(tap::game::RandomMover, tap::Behaviour) {
    t.help("Scenery pushed off its home by a random offset at the start, and brought back when the line is near.");
    TAP_FIELD(distance).help("trigger distance to the line, and the bound of a positive offset");
    TAP_FIELD(RandomRate).help("size of the random offset on each axis");
    TAP_FIELD(needtime).help("duration of the way back home (s)");
    TAP_FIELD(line).hidden();
    // Overwritten by onBegin, so a value stored here has no effect.
    TAP_FIELD(trans).hidden();
    TAP_FIELD(OK).hidden();
}

TAP_REGISTER(tap::game::randommove, tap::game::RandomMover) {
    t.menu("Tapline/Animation/randommove");
    t.help("Pushed off its home along all three of its own axes at the start; flies back when the line is near.");
}

TAP_REGISTER(tap::game::randommoveonly, tap::game::RandomMover) {
    t.menu("Tapline/Animation/randommoveonly");
    t.help("randommove along the chosen axes of its own (y only unless told).");
    TAP_FIELD(usingx).help("an offset along its own x axis");
    TAP_FIELD(usingy).help("an offset along its own y axis");
    TAP_FIELD(usingz).help("an offset along its own z axis");
}
