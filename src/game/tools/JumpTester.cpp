/*
 * Measures the line's jumps once it has entered the component's zone. onZoneEnter opens the gate,
 * and onFrame then compares the line's grounded state with that of the frame before: a change
 * marks a take-off or a landing, and the frames between extend a traced polyline and follow the
 * highest point. The points go to prefs under keys from jumpKey, numbered by blast. Debugs and dis
 * read them back through the same keys, up to the count stored at the latest landing.
 */
#include "game/tools/JumpTester.h"

#include <cstdio>
#include <string>

#include "engine/input/Input.h"
#include "engine/log/Log.h"
#include "engine/physics/Collider.h"
#include "engine/prefs/Prefs.h"
#include "engine/render/Material.h"
#include "engine/render/Polyline.h"
#include "engine/world/World.h"
#include "game/line/MainLine.h"
#include "game/tools/CheckpointTester.h"

namespace tap::game {

namespace {
const char* pointPrefix(Point p) {
    switch (p) {
        case Point::Start: return "JumpTesterstart:";
        case Point::End: return "JumpTesterend:";
        case Point::High: return "JumpTesterhigh:";
    }
    // Reached when p holds a value outside the enum. Callers test for null before they build a
    // key.
    return nullptr;
}

// A float in its general text form: at most 7 significant digits, no trailing zeros.
std::string timeText(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(v));
    return buf;
}
}  // namespace

// Start with number 4 gives "JumpTesterstart:4"; an unknown kind gives an empty string.
std::string jumpKey(Point p, int32_t n) {
    const char* prefix = pointPrefix(p);
    return prefix ? prefix + std::to_string(n) : std::string();
}

// One decimal for each part: (1.26, 0, 3) becomes "(1.3, 0.0, 3.0)".
std::string jumpVecText(Vec3 v) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "(%.1f, %.1f, %.1f)", static_cast<double>(v.x), static_cast<double>(v.y),
                  static_cast<double>(v.z));
    return buf;
}

void JumpTester::onBegin() {
    lines = world().findFirst<MainLine>();
    Ref<Polyline> trace = TestCube.get<Polyline>();
    // A polyline already on TestCube is reused; one is added only when there is none.
    if (!trace) trace = Ref<Polyline>(TestCube.add<Polyline>());
    line = trace;
    if (linematerial) line->material = linematerial;
    line->startWidth = 0.1f;
    line->endWidth = 0.1f;
    // Holds the line's state in the previous frame. Starting as true means that a line already in
    // the air at the first measured frame counts as taking off there.
    isGrounded = true;
    if (Ref<Collider> c = TestCube.get<Collider>()) c->setEnabled(false);
}

void JumpTester::onZoneEnter(Collider& other) {
    // OK is not cleared again, so measuring goes on after the line has left the zone.
    if (other.object().get<MainLine>()) OK = true;
}

// The key uses the current blast, so the points of a jump must be stored before the landing code
// raises it.
void JumpTester::store(Point p, Vec3 v) { PrefsAttent::SetVector3(world().prefs(), jumpKey(p, blast), v); }

void JumpTester::onFrame() {
    // JumpTime counts landings: with loop at 3, nothing more is measured after the third.
    if (!OK || JumpTime >= loop) return;
    MainLine& l = *lines;
    const Vec3 at = l.object().position();
    // Jumps past the tables' 100 are still measured and stored in prefs.
    const bool kept = blast >= 0 && blast < kJumps;
    // The 0 is a filler for jumps outside the tables; b is used only where kept is true.
    const size_t b = kept ? static_cast<size_t>(blast) : 0;

    if (!isGrounded) {
        Polyline& trace = *line;
        // i is the number of points in the current trace. This block runs before the take-off test
        // below, so the first point is taken one frame after take-off.
        i += 1;
        trace.points.resize(static_cast<size_t>(i));
        trace.setPoint(i - 1, at);
        Vec3 high{};
        bool rose = false;
        // Only a rise over the previous point is stored, so the last one stands as the peak.
        // Heights 1.0, 1.4, 1.6, 1.5 store the first three, and 1.6 remains. The first point is
        // stored regardless, so a flight that only falls has a highest point too.
        if (i > 1 && trace.points[static_cast<size_t>(i - 1)].y > trace.points[static_cast<size_t>(i - 2)].y) {
            high = trace.points[static_cast<size_t>(i - 1)];
            rose = true;
        } else if (i == 1) {
            high = trace.points[0];
            rose = true;
        }
        if (rose) {
            if (kept) higherpositions[b] = high;
            store(Point::High, high);
        }
    }

    Input& in = world().input();
    if ((in.pointerDown(0) || in.keyDown(Key::Space)) && (!isGrounded || Moverize))
        world().clone(ClickCube, at, ClickCube.rotation());

    const bool grounded = l.isGrounded();
    if (!grounded && isGrounded) {
        if (kept) startpositions[b] = at;
        isGrounded = false;
        store(Point::Start, at);
    }
    if (grounded && !isGrounded) {
        JumpTime += 1;
        // The next flight draws on this copy, which leaves the finished trace on the object that
        // drew it.
        SceneObject copy = world().clone(TestCube, at, l.object().rotation());
        line = copy.get<Polyline>();
        // Makes the next trace start from a single point, since the resize above follows i.
        i = 0;
        isGrounded = true;
        if (kept) endpositions[b] = at;
        store(Point::End, at);
        blast += 1;
        // Written at each landing, so a flight still in the air is not part of the count.
        world().prefs().setInt("JumpTesterBlast", blast);
    }
}

void JumpTester::Debugs() {
    Prefs& prefs = world().prefs();
    const int32_t n = prefs.getInt("JumpTesterBlast");
    for (int32_t k = 0; k < n; ++k) {
        const Vec3 s = PrefsAttent::GetVector3(prefs, jumpKey(Point::Start, k));
        const Vec3 e = PrefsAttent::GetVector3(prefs, jumpKey(Point::End, k));
        const Vec3 h = PrefsAttent::GetVector3(prefs, jumpKey(Point::High, k));
        const std::string num = std::to_string(k);
        Log::instance().debug("StartPosition" + num + jumpVecText(s) + ",Endposition" + num + jumpVecText(e) +
                             ",higherposition" + num + jumpVecText(h));
        world().clone(ClickCube, h, ClickCube.rotation());
    }
}

void JumpTester::dis() {
    Prefs& prefs = world().prefs();
    const int32_t n = prefs.getInt("JumpTesterBlast");
    if (n <= 0) return;
    // A point kind outside the three has no key: there is nothing to measure.
    if (!pointPrefix(from) || !pointPrefix(to)) return;
    for (int32_t k = 0; k < n; ++k) {
        // frompos and endpos are members, so after the loop they hold the points of the last jump.
        frompos = PrefsAttent::GetVector3(prefs, jumpKey(from, k));
        endpos = PrefsAttent::GetVector3(prefs, jumpKey(to, k));
        // Logs the jump's number and then the distance, so Start to End gives the length of each
        // jump.
        Log::instance().debug(std::to_string(k) + " " + timeText(distance(frompos, endpos)));
    }
}

}  // namespace tap::game

using namespace tap::game;

TAP_REGISTER(tap::game::JumpTester, tap::Behaviour) {
    t.menu("Velmarik/DoreRidoz/JumpTester");
    t.help("Measures the line's jumps after the line has passed its zone: traces each flight, drops a marker at taps "
           "in the air and stores take-off, landing and highest points in prefs (JumpTesterstart/end/high:<n>).");
    TAP_FIELD(TestCube).help("Cube that the line belonged to");
    TAP_FIELD(ClickCube).help("Click to instantiate it(Or test regular)");
    TAP_FIELD(loop).help("The times that you want to count");
    TAP_FIELD(Moverize).help("Use same actions in the grounded mode");
    TAP_FIELD(linematerial).help("The material of line");
    TAP_FIELD(from).header("Distance").help("first point of the distance GetDistance measures");
    TAP_FIELD(to).help("second point of the distance GetDistance measures");
    t.method("Debugs", &JumpTester::Debugs);
    t.method("dis", &JumpTester::dis);
    t.command("DebugRegularPositions", "Debugs");
    t.command("GetDistance", "dis");
}
