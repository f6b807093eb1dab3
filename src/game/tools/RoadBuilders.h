#pragma once
// Road builders: tools that lay a level's track from a test run. The level maker runs
// the line and taps where it should turn; at each tap a builder lays pieces under the
// segment of the trail that ends with that tap, scaled to its length.
//
// RoadBuilder: several road layers per tap (layer i one unit lower than layer i - 1,
//   the first one unit below the segment), side pieces, repeat and random cuts, a
//   lowered "cross" piece, and a split mode that drops a block under the line every
//   SplitTime seconds instead.
// RoadMaker, buildroad: single-layer builders on the line's own object.
// FasterBuilder: an editor command that fills a grid with copies of an object.
//
// The frame in which the line turns: the line and a builder both act on the tap in
// their onFrame, in whichever order the scene gives them. A builder reads the tap in
// its onFrame and keeps what the line was when the frame began (its segment, heading,
// latch, whether it had started, and where the builder's own object stood); it lays the
// pieces in its onLateFrame, when the line has run up to the tap and turned. So the piece lies under the segment that ends with
// the tap, as long as the line made it, whatever the order: the tap that starts the run
// builds nothing (no segment ends with it).

#include <vector>

#include "engine/input/Input.h"
#include "engine/input/KeyType.h"
#include "engine/reflect/ComponentType.h"
#include "game/line/MainLine.h"

namespace tap::game {

/// One road layer of a RoadBuilder.
struct BasicRoad {
    SceneObject Road;
    float width = 0;
    Vec3 Offest{0, 0, 0};
    Vec3 Tiling{1, 1, 1};
    float REA = 0;
    bool IsPoint = false;
};

/// The line as it stood when the frame began, taken at the end of every frame.
struct LineAtFrameStart {
    SceneObject body;
    Quat rotation{};
    bool start = false;
    bool keydown = false;
    void take(const MainLine& line);
};


class RoadBuilder : public Behaviour {
    TAP_COMPONENT(RoadBuilder)
public:
    std::vector<BasicRoad> Roads;
    SceneObject BesideCubeL;
    SceneObject BesideCubeR;
    SceneObject SplitCube;
    float SplitTime = 0.1f;
    bool UsingRandomCut = false;
    int32_t RepeatlyCut = 0;
    float RandomCutProbablity = 0;
    bool JumpMake = false;
    bool Usingspace = false;
    bool UsingCross = false;

    /// Split mode's timer ("Spliter"): a block under the line.
    void Spliter();
    /// The last road piece built (empty before the first).
    SceneObject roadTail() const { return Roadtail; }
    /// Pieces built since the last repeat cut.
    int32_t repeatCount() const { return Repeat; }

    void onBegin() override;
    void onFrame() override;
    void onLateFrame() override;

private:
    void build(const LineAtFrameStart& atTap, Vec3 P, Quat R);
    void Handler(SceneObject Road);

    Ref<MainLine> line;
    SceneObject Roadtail;
    int32_t i = 0;
    int32_t Repeat = 0;
    bool SplitOK = false;

    LineAtFrameStart seen_;
    Vec3 selfAt_{};  // this object's place when the frame began (side pieces)
    Quat selfRot_{};
    bool tapped_ = false;    // a tap this frame, with the line already started
    bool grounded_ = false;  // the ground test at the tap (or JumpMake)
};

/// Shared by RoadMaker and buildroad: a piece under the line's segment.
SceneObject buildUnderSegment(World& world, SceneObject cube, SceneObject segment, float width);

/// The body RoadMaker and buildroad share: the line as each frame began, and a piece
/// under the segment that was current then, laid in the late step of a frame that asked
/// for one (`build`).
struct UnderSegmentRoad {
    LineAtFrameStart seen;
    bool build = false;

    void begin(MainLine& line) { seen.take(line); }
    /// The piece laid in this late step, or an empty handle.
    SceneObject lateFrame(World& world, MainLine& line, SceneObject cube, float width);
};

class RoadMaker : public Behaviour {
    TAP_COMPONENT(RoadMaker)
public:
    SceneObject cube;
    float roadWidth = 0;

    SceneObject lastRoad() const { return road; }
    void onBegin() override;
    void onFrame() override;
    void onLateFrame() override;

private:
    Ref<MainLine> MainLineCom;
    SceneObject road;
    UnderSegmentRoad road_;
};

class buildroad : public Behaviour {
    TAP_COMPONENT(buildroad)
public:
    SceneObject cube;
    int32_t roadWidth = 0;

    SceneObject lastRoad() const { return road; }
    void onBegin() override;
    void onFrame() override;
    void onLateFrame() override;

private:
    Ref<MainLine> MainLineCom;
    SceneObject road;
    UnderSegmentRoad road_;
};

/// The grid size of a FasterBuilder.
struct Dimensions {
    int32_t x = 1;
    int32_t y = 1;
    int32_t z = 1;
};

class FasterBuilder : public Behaviour {
    TAP_COMPONENT(FasterBuilder)
public:
    // Keys of the builder's keyboard use; declared with their defaults, read by nothing.
    Key AddXKey = Key::D;
    Key SubXKey = Key::A;
    Key AddYKey = Key::E;
    Key SubYKey = Key::Q;
    Key AddZKey = Key::W;
    Key SubZKey = Key::S;

    SceneObject BuildingObject;
    float Xdistance = 0;
    float Ydistance = 0;
    float Zdistance = 0;
    Dimensions dimensions;

    /// "Build Mutiply With Dimensions": copies of BuildingObject on the grid, the first
    /// on the object itself.
    void Build();

private:
    Vec3 Changed{0, 0, 0};
    float Ty = 0;
    float Tz = 0;
};

}  // namespace tap::game

TAP_RECORD_NAMED(tap::game::BasicRoad, "BasicRoad", {
    TAP_FIELD(Road).help("The road piece to build.");
    TAP_FIELD(width).help("The Width Of Road");
    TAP_FIELD(Offest).help("When Road Has Been Builded,It Can Move With Offest(Add)");
    TAP_FIELD(Tiling).help("When Road Has Been Builded,It Can be Scaled By Tiling(Add)");
    TAP_FIELD(REA).help("When Road Has Been Builded,It Can be Rotated By REA(Add,Only y Axis)").range(0, 180);
    TAP_FIELD(IsPoint).help("Do You Want To Make A Point Road?");
})
TAP_RECORD_NAMED(tap::game::Dimensions, "Dimensions", {
    TAP_FIELD(x);
    TAP_FIELD(y);
    TAP_FIELD(z);
})
