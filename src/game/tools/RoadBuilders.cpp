/*
 * Lays track pieces from taps during a run and fills grids with copies in the editor. The tap
 * builders share one two-step path: onFrame notes a request, and onLateFrame swaps the stored line
 * snapshot for a fresh one and builds from the old one. That swap has to happen in every late
 * frame, tap or not, or the next tap would be built from a stale segment. RoadBuilder also passes
 * its layer index and cut counter between methods through members, while RoadMaker and buildroad
 * leave the late step to UnderSegmentRoad. FasterBuilder stands apart and uses no line.
 */
#include "game/tools/RoadBuilders.h"

#include "engine/world/World.h"

namespace tap::game {

void LineAtFrameStart::take(const MainLine& line) {
    body = line.LineBody;
    rotation = line.object().rotation();
    start = line.start;
    keydown = line.keydown;
}

namespace {

/// A segment that pieces can be laid under: it exists and is part of the trail (before
/// the start the line's template stands in as its segment).
bool isTrail(SceneObject segment) { return segment && !segment.isTemplate(); }

/// Where the line was at the tap. When the line turned on it, the segment it made then
/// was cloned there and has grown forward since (moving by half of what it grew).
Vec3 tapPoint(const MainLine& line, const LineAtFrameStart& before) {
    const SceneObject now = line.LineBody;
    // A changed body means the line turned on this tap. The new segment's centre then has to be
    // moved back: if it is 3 long and the tail 1, it grew by 2, so its clone point lies 1 behind
    // its centre. With no new segment, the line's own position serves.
    if (isTrail(now) && !(now == before.body) && line.tail) {
        const float grown = now.localScale().z - line.tail.localScale().z;
        return now.position() - now.forward() * (grown * 0.5f);
    }
    return line.object().position();
}

}  // namespace

// --- RoadBuilder

void RoadBuilder::onBegin() {
    line = world().findFirst<MainLine>();
    seen_.take(*line);
    selfAt_ = object().position();
    selfRot_ = object().rotation();
}

void RoadBuilder::onFrame() {
    Input& in = world().input();
    const bool press = Usingspace ? in.keyDown(Key::Space) : in.pointerDown();
    if (!press) return;
    MainLine& l = *line;
    // Tests the start flag from the end of the last frame, not the line's current one, which may
    // already be set by the tap that starts the run.
    if (!seen_.start) return;
    tapped_ = true;
    grounded_ = JumpMake || l.isGrounded();
    // SplitOK lets the first counted tap start the repeating timer; later taps must not add a
    // second one.
    if (SplitCube && !SplitOK) {
        SplitOK = true;
        invokeRepeating("Spliter", 0, SplitTime);
    }
}

void RoadBuilder::onLateFrame() {
    // Copied before the refresh below, because build needs the segment and heading from before the
    // turn.
    const LineAtFrameStart atTap = seen_;
    const Vec3 P = selfAt_;
    const Quat R = selfRot_;
    seen_.take(*line);
    selfAt_ = object().position();
    selfRot_ = object().rotation();
    if (!tapped_) return;
    tapped_ = false;
    if (!SplitCube) build(atTap, P, R);
    if (UsingCross && Roadtail && !Roads.empty()) {
        // The last layer's width is used because build lays that layer last, so Roadtail is
        // normally its piece. With width 2, a piece scaled (3, 1, 7) becomes (4, 2, 8).
        const float W = Roads.back().width;
        Roadtail.translate({0, -1, 0});
        const Vec3 s = Roadtail.localScale();
        Roadtail.setLocalScale({s.x + W * 0.5f, s.y + 1, s.z + W * 0.5f});
    }
}

void RoadBuilder::build(const LineAtFrameStart& atTap, Vec3 P, Quat R) {
    World& w = world();
    const SceneObject LB = atTap.body;
    const bool haveLB = isTrail(LB);
    const Vec3 LBs = haveLB ? LB.localScale() : Vec3{};
    // The index is a member because Handler looks up the current layer through it.
    for (i = 0; i < static_cast<int32_t>(Roads.size()); ++i) {
        const float wd = Roads[i].width;
        if (grounded_ && haveLB) {
            const Vec3 p = LB.position();
            // With the segment at height 0, layer 0 goes to -1 and layer 1 to -2.
            SceneObject piece = w.clone(Roads[i].Road, {p.x, p.y - static_cast<float>(i + 1), p.z}, atTap.rotation);
            Roadtail = piece;
            if (Roads[i].IsPoint) {
                const Vec3 at = tapPoint(*line, atTap);
                // A point piece replaces the layer position with a square at the tap, one unit
                // down whatever its layer; width 2 gives 3 by 3.
                piece.setPosition({at.x, at.y - 1, at.z});
                piece.setLocalScale({wd + 1, 1, wd + 1});
            } else {
                piece.setLocalScale({LBs.x + wd, 1, LBs.z + wd});
            }
            Handler(piece);
        }
        // Side pieces stand beside this builder's own object, whether or not the line
        // is grounded.
        const float side = (wd - 1) * 0.5f;
        const SceneObject sides[2] = {BesideCubeL, BesideCubeR};
        // With width 3 the shift is 1, so the left piece goes to x - 1, z + 1 and the right to x +
        // 1, z - 1, along world axes whatever the heading.
        const Vec3 places[2] = {{P.x - side, P.y, P.z + side}, {P.x + side, P.y, P.z - side}};
        for (int k = 0; k < 2; ++k) {
            if (!sides[k] || !haveLB) continue;
            SceneObject piece = w.clone(sides[k], places[k], R);
            piece.setLocalScale({LBs.x, 1, LBs.z});
            // Moves the piece back so that it trails the builder: for a segment 1 wide and 9 long
            // the shift is -4, which puts the front end of a centred piece half a width ahead of
            // the builder's place.
            piece.translate({0, 0, LBs.x * 0.5f - LBs.z * 0.5f});
        }
    }
}

// Finishes a placed and scaled piece. Call it from build's loop, while the index is valid, and
// after the scale is set, since Tiling multiplies that scale.
void RoadBuilder::Handler(SceneObject Road) {
    const BasicRoad& layer = Roads.at(static_cast<size_t>(i));
    // Applied before the REA turn, so REA does not swing the offset round.
    Road.translate(layer.Offest);
    const Vec3 s = Road.localScale();
    Road.setLocalScale({s.x * layer.Tiling.x, s.y * layer.Tiling.y, s.z * layer.Tiling.z});
    const Vec3 e = Road.eulerAngles();
    Road.setEulerAngles({e.x, e.y + layer.REA, e.z});
    if (RepeatlyCut > 0) {
        // The count runs on across layers and taps. With RepeatlyCut 2, two pieces stay, the third
        // is switched off and the count restarts; with three layers that is the third layer each
        // time.
        if (Repeat == RepeatlyCut) {
            Road.setActive(false);
            Repeat = 0;
        } else {
            Repeat += 1;
        }
    } else {
        const float v = world().random().value();
        // The test against 0 keeps a draw of exactly 0 from cutting a piece when the chance is 0.
        if (v <= RandomCutProbablity && RandomCutProbablity != 0 && UsingRandomCut) Road.setActive(false);
    }
}

void RoadBuilder::Spliter() {
    const SceneObject o = line.object();
    const Vec3 p = o.position();
    world().clone(SplitCube, {p.x, p.y - 1, p.z}, o.rotation());
}

// --- RoadMaker and buildroad

SceneObject buildUnderSegment(World& world, SceneObject cube, SceneObject segment, float width) {
    const Vec3 p = segment.position();
    SceneObject piece = world.clone(cube, {p.x, p.y - 1, p.z}, segment.rotation());
    const Vec3 s = segment.localScale();
    piece.setLocalScale({s.x + width, 1, s.z + width});
    return piece;
}

SceneObject UnderSegmentRoad::lateFrame(World& world, MainLine& line, SceneObject cube, float width) {
    const LineAtFrameStart atTap = seen;
    seen.take(line);
    if (!build) return {};
    // Cleared even when there is no trail segment to build under, so a request never carries over
    // to a later frame.
    build = false;
    return isTrail(atTap.body) ? buildUnderSegment(world, cube, atTap.body, width) : SceneObject{};
}

void RoadMaker::onBegin() {
    MainLineCom = object().get<MainLine>();
    road_.begin(*MainLineCom);
}

void RoadMaker::onFrame() {
    Input& in = world().input();
    // Held: every frame, no latch. Space: once a press, while the line's latch was clear.
    road_.build = in.pointerHeld() || (in.keyDown(Key::Space) && !road_.seen.keydown);
}

void RoadMaker::onLateFrame() {
    // An empty handle means nothing was laid, and road then keeps the previous piece.
    if (SceneObject piece = road_.lateFrame(world(), *MainLineCom, cube, roadWidth)) road = piece;
}

void buildroad::onBegin() {
    MainLineCom = object().get<MainLine>();
    road_.begin(*MainLineCom);
}

void buildroad::onFrame() {
    // The line sets its latch when a held pointer turns it: one piece a turn.
    road_.build = world().input().pointerHeld() && !road_.seen.keydown;
}

void buildroad::onLateFrame() {
    if (SceneObject piece = road_.lateFrame(world(), *MainLineCom, cube, static_cast<float>(roadWidth))) road = piece;
}

// --- FasterBuilder

void FasterBuilder::Build() {
    const SceneObject b = BuildingObject;
    // Steps are the world scale plus the gap, along world axes even if the object is turned. With
    // x scale 2, gap 0.5 and three copies from 0, they stand at 0, 2.5 and 5. A dimension of 0 or
    // less makes no copies.
    const Vec3 S = b.worldScale();
    const Quat rotation = b.rotation();
    const SceneObject parent = b.parent();
    World& w = world();
    Changed = b.position();
    for (int32_t p = 0; p < dimensions.x; ++p) {
        Ty = Changed.y;
        for (int32_t q = 0; q < dimensions.y; ++q) {
            Tz = Changed.z;
            for (int32_t r = 0; r < dimensions.z; ++r) {
                w.clone(b, Changed, rotation, parent);
                Changed.z += S.z + Zdistance;
            }
            // Goes back to the saved start of the row, so rounding from the z steps does not build
            // up between rows.
            Changed.z = Tz;
            Changed.y += S.y + Ydistance;
        }
        Changed.y = Ty;
        Changed.x += S.x + Xdistance;
    }
}

}  // namespace tap::game

using namespace tap::game;

TAP_REGISTER(tap::game::RoadBuilder, tap::Behaviour) {
    t.menu("Velmarik/DoreRidoz/ProRoadBuilder");
    t.help("Lays road layers, side pieces and cuts under the line's segment at every tap; with SplitCube, a block under the line every SplitTime from the first tap after the start on instead.");
    TAP_FIELD(Roads).help("Road layers; layer i is built i + 1 units below the segment.");
    TAP_FIELD(BesideCubeL).help("Left side piece (optional).");
    TAP_FIELD(BesideCubeR).help("Right side piece (optional).");
    TAP_FIELD(SplitCube).help("When set: split mode, a block under the line every SplitTime; no roads or side pieces.");
    TAP_FIELD(SplitTime).help("Seconds between two split blocks.");
    TAP_FIELD(UsingRandomCut).help("Do You Want To Cut Road Repeatly Or Randomly?");
    TAP_FIELD(RepeatlyCut).help("When greater than 0: cut every (RepeatlyCut + 1)-th piece; random cuts are then off.");
    TAP_FIELD(RandomCutProbablity).help("Chance that a piece is cut when random cuts are on.").range(0, 1);
    TAP_FIELD(JumpMake).help("Build roads also when nothing is under the line.");
    TAP_FIELD(Usingspace).help("Build on the space key instead of the pointer.");
    TAP_FIELD(UsingCross).help("After each tap, lower and widen the last piece built.");
    TAP_FIELD(line).hidden();
    TAP_FIELD(Roadtail).hidden();
    TAP_FIELD(i).hidden();
    TAP_FIELD(Repeat).hidden();
    TAP_FIELD(SplitOK).hidden();
    // This name must stay equal to the string onFrame gives invokeRepeating.
    t.method("Spliter", &RoadBuilder::Spliter);
}

TAP_REGISTER(tap::game::RoadMaker, tap::Behaviour) {
    t.menu("Velmarik/DoreRidoz/RoadMaker");
    t.help("On the line's object: a piece under the line's segment in every frame the pointer is held, and once a space press while the line's tap latch is clear.");
    TAP_FIELD(cube).help("The road piece.");
    TAP_FIELD(roadWidth).help("Extra width beyond the segment.");
    TAP_FIELD(MainLineCom).hidden();
    TAP_FIELD(road).hidden();
}

TAP_REGISTER(tap::game::buildroad, tap::Behaviour) {
    t.menu("Velmarik/DoreRidoz/buildroad");
    t.help("On the line's object: a piece under the line's segment in every frame the pointer is held while the line's tap latch is clear (once a turn).");
    TAP_FIELD(cube).help("The road piece.");
    TAP_FIELD(roadWidth).help("Extra width beyond the segment.");
    TAP_FIELD(MainLineCom).hidden();
    TAP_FIELD(road).hidden();
}

TAP_REGISTER(tap::game::FasterBuilder, tap::Behaviour) {
    t.menu("Velmarik/DoreRidoz/ModelBuilder");
    t.help("Fills a grid of dimensions.x by y by z with copies of BuildingObject, the first on the object itself.");
    t.runsInEditor();
    TAP_FIELD(AddXKey).help("Not used by Build.");
    TAP_FIELD(SubXKey).help("Not used by Build.");
    TAP_FIELD(AddYKey).help("Not used by Build.");
    TAP_FIELD(SubYKey).help("Not used by Build.");
    TAP_FIELD(AddZKey).help("Not used by Build.");
    TAP_FIELD(SubZKey).help("Not used by Build.");
    TAP_FIELD(BuildingObject).help("The object to copy; the grid starts at its position.");
    TAP_FIELD(Xdistance).help("Gap between copies along x.");
    TAP_FIELD(Ydistance).help("Gap between copies along y.");
    TAP_FIELD(Zdistance).help("Gap between copies along z.");
    TAP_FIELD(dimensions).help("Number of copies along x, y and z.");
    TAP_FIELD(Changed).hidden();
    TAP_FIELD(Ty).hidden();
    TAP_FIELD(Tz).hidden();
    t.method("Build", &FasterBuilder::Build);
    t.command("Build Mutiply With Dimensions", "Build");
}
