/*
 * Turns a level plan, a JSON file of music times and settings, into a scene whose track fits the
 * taps. readLevelPlan reads and checks the plan and its tap list; TrackPath sums taps, speed
 * changes and teleports into a place for a music time, with drops kept apart as heights;
 * LevelWriter walks that path and appends scene objects. Each object is stored beside an origin
 * naming the plan value that made it, so that buildLevelText can run the result through the scene
 * reader and tell its complaints at a path in the plan. Blocks must be added before walls and
 * scenery, which test their places against them.
 */
#include "studio/TrackBuilder.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <unordered_map>

#include "engine/base/JsonText.h"
#include "engine/io/Docs.h"
#include "engine/io/Project.h"
#include "engine/io/SceneFile.h"
#include "engine/io/ValueJson.h"
#include "engine/io/ValueRead.h"
#include "engine/math/Rotation.h"
#include "engine/reflect/ComponentType.h"
#include "engine/world/World.h"
#include "engine/physics/BoxCollider.h"
#include "engine/render/MeshRenderer.h"
#include "game/line/Crown.h"
#include "game/line/Ending.h"
#include "game/line/FollowCamera.h"
#include "game/line/MainLine.h"
#include "game/triggers/ZoneTriggers.h"
#include "studio/ComponentNames.h"
#include "studio/HeadlessRun.h"

// The plan's table: the keys a plan may hold, by the names level makers write.
#define TAP_PLAN_RECORD(R, NAME, ...)                                             \
    template <>                                                                   \
    struct tap::TypeDescOf<R> {                                                   \
        static const tap::TypeDesc& get() {                                       \
            static const tap::TypeDesc d = [] {                                   \
                tap::TypeDesc t = tap::detail::makeSimple<R>(tap::Kind::Record, NAME); \
                tap::RecordBuilder<R> r(t);                                       \
                __VA_ARGS__                                                       \
                return t;                                                         \
            }();                                                                  \
            return d;                                                             \
        }                                                                         \
    };

using tap::game::LevelPlan;
// Each description is built once, at the first get(), and kept. readLevelPlan looks plan keys up
// in these tables, so a field added here is read with no further code. The word "required" in a
// help text enforces nothing by itself: checkValues reports the keys that are missing.
TAP_PLAN_RECORD(LevelPlan::Shake, "a shake", {
    r.field(&LevelPlan::Shake::time, "time").help("the music time of the CameraShakeTrigger zone (required)");
    r.field(&LevelPlan::Shake::seconds, "seconds").help("how long the camera shakes (required)");
    r.field(&LevelPlan::Shake::quake, "quake").help("how strongly");
})
TAP_PLAN_RECORD(LevelPlan::Drop, "a drop", {
    r.field(&LevelPlan::Drop::time, "time").help("where the track ends (required)");
    r.field(&LevelPlan::Drop::depth, "depth")
        .help("how much lower it carries on, where the falling line lands (required, above 0). No tap may fall while "
              "the line falls");
})
TAP_PLAN_RECORD(LevelPlan::SpeedChange, "a speed change", {
    r.field(&LevelPlan::SpeedChange::time, "time")
        .help("the music time from which the line runs at the new speed (required): a ChangeSpeed zone stands where "
              "the line's front is then");
    r.field(&LevelPlan::SpeedChange::speed, "speed")
        .help("the new `MainLine.Speed` (required, above 0); the track on from there is laid for it");
})
TAP_PLAN_RECORD(LevelPlan::Jump, "a teleport", {
    r.field(&LevelPlan::Jump::time, "time")
        .help("the music time the line's front meets the Teleport zone (required); the track ends there");
    r.field(&LevelPlan::Jump::by, "by")
        .help("how far the line moves (required): the track carries on from the line's new place, this far from "
              "where it was, at the same heading");
})
TAP_PLAN_RECORD(LevelPlan::Track, "the track", {
    r.field(&LevelPlan::Track::width, "width")
        .help("the blocks' width across the line's way, above 0. A wider track forgives taps that are late or early: "
              "the line turns that far past or short of the corner and still runs on the track. The gate's halves "
              "stand beside it");
})
TAP_PLAN_RECORD(LevelPlan::Walls, "the walls", {
    r.field(&LevelPlan::Walls::material, "material").help("the walls' material in the base scene");
    r.field(&LevelPlan::Walls::clearance, "clearance").help("from the corner to the wall");
    r.field(&LevelPlan::Walls::thickness, "thickness");
    r.field(&LevelPlan::Walls::width, "width");
    r.field(&LevelPlan::Walls::height, "height");
})
TAP_PLAN_RECORD(LevelPlan::BlockLook, "a block material", {
    r.field(&LevelPlan::BlockLook::from, "from").help("the music time from which blocks take this material");
    r.field(&LevelPlan::BlockLook::material, "material").help("a material of the base scene");
})
TAP_PLAN_RECORD(LevelPlan::Blocks, "the blocks", {
    r.field(&LevelPlan::Blocks::materials, "materials")
        .help("a block takes the last entry whose `from` has passed at its start (\"groundMat\" before any)");
    r.field(&LevelPlan::Blocks::pillarMaterial, "pillarMaterial").help("pillars under the corners; none when empty");
    r.field(&LevelPlan::Blocks::pillarDepth, "pillarDepth").help("how far the pillars reach down, or down to the ground");
})
TAP_PLAN_RECORD(LevelPlan::Scenery, "the scenery", {
    r.field(&LevelPlan::Scenery::seed, "seed").help("the same seed places the same scenery");
    r.field(&LevelPlan::Scenery::spacing, "spacing").help("units along the track between two pieces");
    r.field(&LevelPlan::Scenery::near, "near").help("the least distance from the track's centre line; never on the track");
    r.field(&LevelPlan::Scenery::far, "far").help("the greatest distance from the track's centre line");
    r.field(&LevelPlan::Scenery::pieces, "pieces").help("ids of the base scene's templates, copied beside the track");
})
TAP_PLAN_RECORD(LevelPlan::Ground, "the ground", {
    r.field(&LevelPlan::Ground::y, "y").help("the floor's height");
    r.field(&LevelPlan::Ground::material, "material").help("its material in the base scene");
})
// "cameras" is read against ChangeFollowCamera's own fields (readCameras below).
TAP_PLAN_RECORD(LevelPlan, "a level plan", {
    r.field(&LevelPlan::base, "base")
        .help("the base scene (required), relative to the plan's folder: the line, the camera, the interface, the "
              "effects, the assets and the scenery pieces. The level places it as an instance (`\"id\": \"base\"`)");
    r.field(&LevelPlan::tapList, "taps")
        .help("the tap list (required), relative to the plan's folder: one music time a line, `#` starts a comment; "
              "the first tap starts the run, every other one turns the line");
    r.field(&LevelPlan::speed, "speed").help("`MainLine.Speed`, above 0: the line runs speed x 5 units a second");
    r.field(&LevelPlan::start, "start").help("where the line starts");
    r.field(&LevelPlan::heading1, "heading1").help("the first of the two headings (Euler y, degrees) the taps alternate between");
    r.field(&LevelPlan::heading2, "heading2").help("the second");
    r.field(&LevelPlan::end, "end").help("the music time of the end zone; the gate opens a second before (0: the last tap + 1)");
    r.field(&LevelPlan::runOut, "runOut").help("seconds of track past the end (and past the last tap)");
    r.field(&LevelPlan::lead, "lead").help("seconds the line starts after the music");
    r.field(&LevelPlan::diamonds, "diamonds").help("music times of the diamonds, placed on the line's path");
    r.field(&LevelPlan::crowns, "crowns").help("music times of the crowns");
    r.field(&LevelPlan::shakes, "shakes").help("camera shake zones");
    r.field(&LevelPlan::drops, "drops").help("falls: the track ends and carries on lower");
    r.field(&LevelPlan::speeds, "speeds")
        .help("speed changes at music times, where the music drives harder or eases off. A crown keeps the speed the "
              "line had there for a revival");
    r.field(&LevelPlan::teleports, "teleports").help("the line moved to another place at music times");
    r.field(&LevelPlan::track, "track").help("the track's blocks");
    r.field(&LevelPlan::walls, "walls")
        .help("walls at the outer side of every turn, where a missed tap carries the line. Without the key there are "
              "no walls; `{}` gives walls with the defaults");
    r.field(&LevelPlan::blocks, "blocks").help("the blocks' materials and the pillars under the corners");
    r.field(&LevelPlan::scenery, "scenery").help("copies of the base scene's templates beside the track");
    r.field(&LevelPlan::ground, "ground")
        .help("a floor far below (none without the key): pillars reach down to it, scenery stands on it");
})
#undef TAP_PLAN_RECORD

namespace tap::game {

using nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {
/// The key the plan's table gives a member of the plan.
template <class M>
const std::string& fieldNameOf(M LevelPlan::*member) {
    // Finds the key by address: every field's accessor is applied to one probe object and compared
    // with the address of the wanted member in that same object. A key renamed in the table is
    // followed here without a second string to keep in step.
    static const LevelPlan probe{};
    const void* want = &(probe.*member);
    for (const FieldDesc& f : typeDesc<LevelPlan>().fields)
        if (f.at(static_cast<const void*>(&probe)) == want) return f.name;
    // Reached when a member exists in the struct but was not given a row in the table. That is a
    // slip in the code and not in a plan, so it throws where plan errors would be collected as
    // problems.
    throw std::logic_error("a member of LevelPlan its table does not hold");
}
}  // namespace

namespace {
/// "a level plan" as a heading: "A level plan".
std::string heading(std::string name) {
    // Plain ASCII arithmetic, independent of the locale. An empty name, or one that starts with
    // anything but a small letter, comes back unchanged.
    if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') name[0] = static_cast<char>(name[0] - 'a' + 'A');
    return name;
}
}  // namespace

// The defaults shown come from a default-made plan handed over beside the field list, so they
// follow the struct's own initialisers. "cameras" and "zones" are not in the table: their two rows
// are written by hand straight after the generated ones and must keep the same four columns.
std::string levelPlanReference() {
    const LevelPlan plan{};
    std::string s =
        "# Level plan reference\n\n"
        "Made by `tapline docs` from the plan's table; docs/level-plans.md explains plans. Times are music times "
        "in seconds, distances in units (the line is 1 unit wide). A key left out keeps its default.\n\n"
        "## " + heading(typeDesc<LevelPlan>().name) + "\n\n" +
        fieldReference(typeDesc<LevelPlan>().fields, &plan) + "| `cameras` | array | `[]` | camera zones: `time` "
        "(required) and any fields of `" + componentName<ChangeFollowCamera>() + "` (components.md) except `" +
        fieldName(&ChangeFollowCamera::FollowCamera) + "`, which the builder sets to the base's camera |\n"
        "| `zones` | array | `[]` | trigger zones on the line's path: `time` and `components` (required), `name` "
        "(\"Zone N\"), `size` (`[3, 3, 3]`). `components` is a list of zone components as a scene file writes them "
        "(`{\"type\": \"setFogLinear\", \"FogEnd\": 60}`), placed after the zone's trigger collider; they are read "
        "and checked as the built level is, so a misspelt field is told at its path in the plan "
        "(`/zones/0/components/1/FogStrat`). References name the level's objects: the base's sun is `\"base/sun\"`, "
        "its camera `\"base/camera\"` |\n";
    // Appends one section for a nested record; `defaults` must point at an object of the very type
    // `t` describes, since it is passed on as an untyped pointer.
    auto record = [&](const TypeDesc& t, const void* defaults) {
        s += "\n## " + heading(t.name) + "\n\n" + fieldReference(t.fields, defaults);
    };
    // These records are elements of lists in the plan, so `plan` has no fixed member to take their
    // defaults from. One default-made object of each serves instead.
    const LevelPlan::Shake shake{};
    const LevelPlan::Drop drop{};
    const LevelPlan::BlockLook look{};
    const LevelPlan::SpeedChange speedChange{};
    const LevelPlan::Jump teleport{};
    record(typeDesc<LevelPlan::Track>(), &plan.track);
    record(typeDesc<LevelPlan::Walls>(), &plan.walls);
    record(typeDesc<LevelPlan::Blocks>(), &plan.blocks);
    record(typeDesc<LevelPlan::BlockLook>(), &look);
    record(typeDesc<LevelPlan::Shake>(), &shake);
    record(typeDesc<LevelPlan::Drop>(), &drop);
    record(typeDesc<LevelPlan::SpeedChange>(), &speedChange);
    record(typeDesc<LevelPlan::Jump>(), &teleport);
    record(typeDesc<LevelPlan::Ground>(), &plan.ground);
    record(typeDesc<LevelPlan::Scenery>(), &plan.scenery);
    return s;
}

// Widens a float by way of its shortest decimal text, which gives the double nearest to the number
// as written. A plain cast of 0.1f is 0.10000000149, which would fall after a tap read as 0.1; by
// way of the text "0.1" both are the same double, so comparing plan times with tap times works.
double planSeconds(float t) {
    char buf[32];
    // to_chars writes no terminating zero and strtod needs one, so one byte of the buffer is held
    // back for it.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf - 1, t);
    if (ec != std::errc()) return t;
    *end = '\0';
    return std::strtod(buf, nullptr);
}

namespace {
// The unit vector a heading points along: +z turned about the y axis by that many degrees.
// Headings have no pitch, so running along one does not change the height; drops and teleports do
// that.
Vec3 direction(float headingY) { return Quat::fromEuler({0, headingY, 0}).rotate({0, 0, 1}); }

// Rounds to thousandths of a unit, which moves a value by at most 0.0005. The arithmetic is in
// double so that the text stays short: 0.1f becomes round(100.0000015) / 1000 = 0.1 and not
// 0.10000000149.
ordered_json vec(Vec3 v) {
    auto r = [](float f) { return std::round(f * 1000.0) / 1000.0; };
    return ordered_json::array({r(v.x), r(v.y), r(v.z)});
}

/// The plan's drops in time order (ties keep the plan's order), with their index in it.
std::vector<std::pair<LevelPlan::Drop, size_t>> dropsInOrder(const LevelPlan& plan) {
    std::vector<std::pair<LevelPlan::Drop, size_t>> d;
    for (size_t i = 0; i < plan.drops.size(); ++i) d.push_back({plan.drops[i], i});
    // TrackPath and LevelWriter both take their order of drops from here. That is why the k-th
    // drop time, the level after it and Run::dropBefore speak of the same drop, even when two
    // drops share a time.
    std::stable_sort(d.begin(), d.end(), [](auto& a, auto& b) { return a.first.time < b.first.time; });
    return d;
}
}  // namespace

// Builds step tables for speed, teleports and height first, then the corners, which need the first
// two. corners_, times_ and headings_ grow together: entry i holds where straight i starts, when,
// and its heading. A plan of n taps, n at least 1, gives n + 1 entries: the start at time 0, a
// corner for each tap after the first, and the end of the track.
TrackPath::TrackPath(const LevelPlan& plan) : v_(plan.speed * 5) {
    // An entry for time 0 is there from the start, so the lookups have one to fall back on
    // whatever the time. speedDistance_[k] is the way already covered when speed k sets in.
    speedTimes_.push_back(0);
    speedUnits_.push_back(v_);
    speedDistance_.push_back(0);
    std::vector<LevelPlan::SpeedChange> speeds = plan.speeds;
    std::stable_sort(speeds.begin(), speeds.end(), [](auto& a, auto& b) { return a.time < b.time; });
    for (const auto& c : speeds) {
        // A time below 0 counts as 0, which keeps the table in ascending order behind its first
        // entry; the binary searches in distanceAt and unitsPerSecondAt need that order.
        double t = std::max(0.0, planSeconds(c.time));
        // Must come before the next two pushes: back() of the times and speeds still has to mean
        // the stretch that ends here. With speed 2 (10 units a second) and a change to 3 at 3 s,
        // this stores 30; at 5 s the line has then come 30 + 2 * 15 = 60 units.
        speedDistance_.push_back(speedDistance_.back() + (t - speedTimes_.back()) * speedUnits_.back());
        speedTimes_.push_back(t);
        speedUnits_.push_back(static_cast<double>(c.speed) * 5);
    }
    std::vector<LevelPlan::Jump> jumps = plan.teleports;
    std::stable_sort(jumps.begin(), jumps.end(), [](auto& a, auto& b) { return a.time < b.time; });
    for (const auto& j : jumps) {
        teleportTimes_.push_back(planSeconds(j.time));
        // Stores running totals, so movedAt needs a single lookup. Teleports by (10, 0, 0) and
        // then (0, 0, 5) are kept as (10, 0, 0) and (10, 0, 5).
        teleportMoved_.push_back((teleportMoved_.empty() ? Vec3{0, 0, 0} : teleportMoved_.back()) + j.by);
    }
    float y = plan.start.y;
    // levels_ has one entry more than dropTimes_: levels_[k] is the height after k drops. From y =
    // 0, drops of 3 and 2 give 0, -3, -5. Heights gained or lost by teleports are not in here;
    // levelAt adds them.
    levels_.push_back(y);
    for (auto& [d, i] : dropsInOrder(plan)) {
        dropTimes_.push_back(planSeconds(d.time));
        levels_.push_back(y -= d.depth);
    }
    // The music starts in the frame of the start tap and the line one frame later.
    // Corners are summed in double precision, as the line sums its way: an hour of
    // turns summed in float would leave the track centimetres off the line's path.
    const Vec3 lead = direction(plan.heading1) * static_cast<float>(planSeconds(plan.lead) * v_);
    // The path is extended backwards: its first corner lies `lead` seconds of running behind the
    // start, so a line that sets off that much after the music is on the path from then on. With
    // speed 2 and a lead of 0.1 s the corner lies 1 unit behind plan.start.
    double px = static_cast<double>(plan.start.x) - lead.x, py = static_cast<double>(plan.start.y) - lead.y,
           pz = static_cast<double>(plan.start.z) - lead.z;
    auto corner = [&] { return Vec3{static_cast<float>(px), static_cast<float>(py), static_cast<float>(pz)}; };
    double t = 0;
    float h = plan.heading1;
    corners_.push_back(corner());
    times_.push_back(0);
    headings_.push_back(h);
    // taps[0] starts the run; every later tap turns the line.
    double end = planSeconds(plan.end), runOut = planSeconds(plan.runOut);
    // The track must outlast both the end zone and the last tap. With the end at 60, the last tap
    // at 59 and a run-out of 2 it reaches to 62; were the last tap at 63, it would reach to 65.
    double endAt = std::max(end + runOut, plan.taps.empty() ? 0.0 : plan.taps.back() + runOut);
    // Runs up to and including taps.size(): the last round has no tap of its own and lays the
    // closing straight to endAt. With no taps the loop is skipped and the path keeps its single
    // first corner.
    for (size_t i = 1; i <= plan.taps.size(); ++i) {
        double next = i < plan.taps.size() ? plan.taps[i] : endAt;
        const Vec3 d = direction(h);
        // Taken as a difference of distances and not as speed times time, so a speed change in the
        // middle of a straight lengthens or shortens it as it should.
        const double run = distanceAt(next) - distanceAt(t);
        const Vec3 moved = movedAt(next) - movedAt(t);
        px += d.x * run + moved.x;
        py += d.y * run + moved.y;
        pz += d.z * run + moved.z;
        t = next;
        // h is a copy of one of the two headings, so comparing the floats for equality is exact
        // here.
        h = h == plan.heading1 ? plan.heading2 : plan.heading1;
        corners_.push_back(corner());
        times_.push_back(t);
        headings_.push_back(h);
    }
}

size_t TrackPath::segmentAt(double musicTime) const {
    // The last corner at or before the time; the last straight runs on past its end.
    auto it = std::upper_bound(times_.begin() + 1, times_.end(), musicTime);
    // The search starts at the second entry, so a time before 0 still finds the first straight
    // instead of running off the front.
    size_t k = static_cast<size_t>(it - times_.begin()) - 1;
    // The last corner ends the track and starts no straight, so the greatest index is size - 2.
    // With a single corner that subtraction wraps round to a huge number, and min then leaves k at
    // 0.
    return std::min(k, times_.size() - 2);
}

Vec3 TrackPath::at(double musicTime) const {
    // Adds to the straight's first corner the way run since then and what teleports moved the line
    // since then. Both are differences because the corner already holds what came before it. Drops
    // are not in the result: callers take x and z from here and the height from levelAt.
    size_t k = segmentAt(musicTime);
    return corners_[k] + direction(headings_[k]) * static_cast<float>(distanceAt(musicTime) - distanceAt(times_[k])) +
           (movedAt(musicTime) - movedAt(times_[k]));
}

Vec3 TrackPath::movedAt(double musicTime) const {
    // A teleport counts from its exact time on. Callers that want the place just before the line
    // is moved ask for a moment 1e-9 s earlier.
    size_t n = static_cast<size_t>(std::upper_bound(teleportTimes_.begin(), teleportTimes_.end(), musicTime) -
                                   teleportTimes_.begin());
    return n ? teleportMoved_[n - 1] : Vec3{0, 0, 0};
}

double TrackPath::distanceAt(double musicTime) const {
    // Of several changes at the same time the last one counts. A time before 0 lands in the first
    // entry and gives a negative distance, so differences still come out right there. Teleports
    // are not part of this distance.
    auto it = std::upper_bound(speedTimes_.begin() + 1, speedTimes_.end(), musicTime);
    size_t k = static_cast<size_t>(it - speedTimes_.begin()) - 1;
    return speedDistance_[k] + (musicTime - speedTimes_[k]) * speedUnits_[k];
}

float TrackPath::unitsPerSecondAt(double musicTime) const {
    // At the exact time of a change this is already the new speed, in step with distanceAt.
    auto it = std::upper_bound(speedTimes_.begin() + 1, speedTimes_.end(), musicTime);
    return static_cast<float>(speedUnits_[static_cast<size_t>(it - speedTimes_.begin()) - 1]);
}

float TrackPath::levelAt(double musicTime) const {
    // The height is a step and not a curve: at a drop's exact time it is already the lower level,
    // though the line is then still in the air. runsOf relies on that to give the run after a drop
    // its own level.
    size_t passed = static_cast<size_t>(std::upper_bound(dropTimes_.begin(), dropTimes_.end(), musicTime) - dropTimes_.begin());
    return levels_[passed] + movedAt(musicTime).y;
}

// At a corner's exact time this is the heading after the turn, which is what runsOf wants for a
// run starting there.
float TrackPath::headingAt(double musicTime) const { return headings_[segmentAt(musicTime)]; }

// ------------------------------------------------------------------ reading a plan

namespace {

std::string join(std::string_view parent, std::string_view key) { return jsonPointer(parent, key); }
std::string join(std::string_view parent, size_t index) { return jsonPointer(parent, index); }

// Tells the fields that name something in a scene from those that hold plain values. readCameras
// refuses them; the one for the camera is filled in by addZones.
bool hidesReference(const TypeDesc& t) {
    return t.kind == Kind::ObjectRef || t.kind == Kind::ComponentRef || t.kind == Kind::AssetRef;
}

/// Camera zones: a time and any fields of ChangeFollowCamera, checked against its registration.
void readCameras(ValueReader& r, const nlohmann::json& list, LevelPlan& plan) {
    if (!list.is_array()) {
        r.expected("/cameras", "an array of camera zones", list);
        return;
    }
    const ComponentType& type = componentTypeOf<ChangeFollowCamera>();
    // Values are read into this throwaway component just to check them against the registered
    // field types. The plan keeps the JSON as it was given, so fields the level maker left out
    // stay out of the built level too.
    std::unique_ptr<Component> scratch = type.create();
    // The names passed on when a key is not known. Hidden fields and references are left out, in
    // step with the branches below that refuse them.
    std::vector<std::string_view> known{"time"};
    for (auto& f : type.fields())
        if (!f.meta.isHidden && !hidesReference(*f.type)) known.push_back(f.name);
    for (size_t i = 0; i < list.size(); ++i) {
        const nlohmann::json& c = list[i];
        std::string at = join("/cameras", i);
        if (!c.is_object()) {
            r.expected(at, "a camera zone (an object with \"time\" and ChangeFollowCamera fields)", c);
            // The list in the plan is now shorter than the one in the file, so indices no longer
            // match. That has no effect further on, because the problem just reported makes
            // readLevelPlan drop the plan.
            continue;
        }
        LevelPlan::CameraZone zone{0, nlohmann::json::object()};
        if (!c.contains("time")) r.problem(join(at, "time"), "missing: the music time of the zone");
        for (auto& [key, value] : c.items()) {
            std::string kat = join(at, key);
            if (key == "time") {
                r.read(value, zone.time, kat);
                continue;
            }
            const FieldDesc* f = type.field(key);
            if (f && hidesReference(*f->type)) {
                r.problem(kat, "'" + key + "' is set by the level builder (the base scene's camera)");
            } else if (!f || f->meta.isHidden) {
                r.unknownKey(kat, key, "a camera zone (a time and ChangeFollowCamera fields)", known);
            } else {
                bool ok = false;
                const auto& given = value;  // clang 14 cannot capture a structured binding
                // The reading happens inside the callback, so its outcome is carried out through
                // `ok`; a value that did not read is not kept in the zone.
                f->write(static_cast<void*>(scratch.get()), [&](void* v) { ok = r.read(*f->type, given, v, kat); });
                if (ok) zone.fields[key] = value;
            }
        }
        plan.cameras.push_back(std::move(zone));
    }
}

/// Trigger zones: a time, a name, a size and the zone's components. Each component's
/// type and fields are read by the scene reader when the built level is checked.
void readZones(ValueReader& r, const nlohmann::json& list, LevelPlan& plan) {
    if (!list.is_array()) {
        r.expected("/zones", "an array of zones", list);
        return;
    }
    const std::vector<std::string_view> known{"time", "name", "size", "components"};
    for (size_t i = 0; i < list.size(); ++i) {
        const nlohmann::json& z = list[i];
        std::string at = join("/zones", i);
        if (!z.is_object()) {
            r.expected(at, "a zone (an object with \"time\" and \"components\")", z);
            continue;
        }
        LevelPlan::Zone zone;
        if (!z.contains("time")) r.problem(join(at, "time"), "missing: the music time of the zone");
        if (!z.contains("components")) r.problem(join(at, "components"), "missing: the zone's components");
        for (auto& [key, value] : z.items()) {
            std::string kat = join(at, key);
            if (key == "time") r.read(value, zone.time, kat);
            else if (key == "name") r.read(value, zone.name, kat);
            else if (key == "size") r.read(value, zone.size, kat);
            else if (key == "components") {
                // An empty list is refused as well: the zone would be a trigger collider that does
                // nothing.
                if (!value.is_array() || value.empty()) {
                    r.expected(kat, "a list of components", value);
                    continue;
                }
                // addZones takes the "type" of each component without asking again, so an entry
                // without one has to be stopped here. Whether the type exists and its fields fit
                // is left to the scene reader.
                for (size_t j = 0; j < value.size(); ++j)
                    if (!value[j].is_object() || !value[j].contains("type") || !value[j]["type"].is_string())
                        r.expected(join(kat, j), "a component (an object with a \"type\")", value[j]);
                zone.components = value;
            } else {
                r.unknownKey(kat, key, "a zone", known);
            }
        }
        plan.zones.push_back(std::move(zone));
    }
}

/// Keys that must be there and numbers that must make sense, with their paths.
void checkValues(ValueReader& r, const nlohmann::json& doc, const LevelPlan& s) {
    // Looks for the keys in the JSON and not in the plan that was read: there, a key left out and
    // one written with its default value look the same. Something that is not an object holds no
    // keys to ask for and is passed over.
    auto need = [&](const nlohmann::json& obj, const std::string& at, std::initializer_list<const char*> keys,
                    const char* what) {
        if (!obj.is_object()) return;
        for (const char* k : keys)
            if (!obj.contains(k)) r.problem(join(at, k), std::string("missing: ") + what);
    };
    need(doc, "", {"base"}, "the base scene file (a path relative to the plan's folder)");
    need(doc, "", {"taps"}, "the tap list file (a path relative to the plan's folder)");
    // Calls `check` with each element of the list under `key`, its path and its index. A key that
    // is missing or not an array is passed over.
    auto each = [&](const char* key, auto&& check) {
        if (auto it = doc.find(key); it != doc.end() && it->is_array())
            for (size_t i = 0; i < it->size(); ++i) check((*it)[i], join(std::string("/") + key, i), i);
    };
    each("shakes", [&](const nlohmann::json& e, const std::string& at, size_t) {
        need(e, at, {"time"}, "the music time of the shake");
        need(e, at, {"seconds"}, "how long the camera shakes");
    });
    each("drops", [&](const nlohmann::json& e, const std::string& at, size_t i) {
        need(e, at, {"time"}, "the music time of the drop");
        need(e, at, {"depth"}, "how far the track drops");
        // The list in `s` may be shorter than the one in the JSON when reading it failed, so the
        // index is checked before the value is looked at. The key must also be present, or a
        // missing depth would be reported a second time as a depth of 0.
        if (e.is_object() && e.contains("depth") && i < s.drops.size() && !(s.drops[i].depth > 0))
            r.problem(join(at, "depth"), "a drop's depth must be above 0");
    });
    each("teleports", [&](const nlohmann::json& e, const std::string& at, size_t) {
        need(e, at, {"time"}, "the music time of the teleport");
        need(e, at, {"by"}, "how far the line moves");
    });
    each("speeds", [&](const nlohmann::json& e, const std::string& at, size_t i) {
        need(e, at, {"time"}, "the music time of the speed change");
        need(e, at, {"speed"}, "the line's new speed");
        if (e.is_object() && e.contains("speed") && i < s.speeds.size() && !(s.speeds[i].speed > 0))
            r.problem(join(at, "speed"), "the speed must be above 0");
    });
    if (auto b = doc.find("blocks"); b != doc.end() && b->is_object())
        if (auto m = b->find("materials"); m != b->end() && m->is_array())
            for (size_t i = 0; i < m->size(); ++i)
                need((*m)[i], join("/blocks/materials", i), {"material"}, "the material's id in the base scene");
    // These tests are written as !(x > 0) and not as x <= 0, so that a value that is not a number
    // fails them as well.
    if (!(s.speed > 0)) r.problem("/speed", "the speed must be above 0");
    if (!(s.track.width > 0)) r.problem("/track/width", "the track's width must be above 0");
    // addScenery walks along the track in steps of this length: with 0 and pieces to place, its
    // loop would not get past the start.
    if (!(s.scenery.spacing > 0)) r.problem("/scenery/spacing", "the spacing must be above 0");
    if (!(s.scenery.far >= s.scenery.near)) r.problem("/scenery/far", "far must be at least near");
}

/// A path of the plan: relative to the plan's folder, inside the project folder.
std::optional<fs::path> planPath(ValueReader& r, const std::string& key, const std::string& rel,
                                 const fs::path& planInProject, const fs::path& project, std::string* inProject) {
    fs::path joined = planInProject / rel;
    // An absolute path is refused outright, before it is resolved. Both an absolute path and one
    // that climbs out of the project folder get the same message.
    auto full = fs::path(rel).is_absolute() ? std::nullopt : resolveInside(project, joined.string());
    if (!full) {
        r.problem("/" + key, "the path '" + rel + "' leaves the plan's project folder (" + project.string() + ")");
        return std::nullopt;
    }
    // The overload with an error code does not throw, so a path that cannot be examined is
    // reported as a missing file.
    std::error_code ec;
    if (!fs::is_regular_file(*full, ec)) {
        r.problem("/" + key, "there is no file '" + rel + "' (" + full->string() + ")");
        return std::nullopt;
    }
    // The path as the level will name it: from the project folder, with `..` folded away and
    // forward slashes on every platform. For a plan in "levels", "../scenes/base.json" becomes
    // "scenes/base.json".
    if (inProject) *inProject = joined.lexically_normal().generic_string();
    return full;
}

}  // namespace

ordered_json planJson(const LevelPlan& plan) {
    ordered_json j = valueJson(typeDesc<LevelPlan>(), &plan);
    // For walls and ground the key's mere presence switches them on when a plan is read. Written
    // out while off, they would be on after the next read, so the keys are taken out again.
    if (!plan.walls.on) j.erase(fieldNameOf(&LevelPlan::walls));
    if (!plan.ground.on) j.erase(fieldNameOf(&LevelPlan::ground));
    ordered_json cameras = ordered_json::array();
    for (const auto& c : plan.cameras) {
        ordered_json zone = {{"time", floatJson(c.time)}};
        // The fields are copied as the level maker gave them; the table knows nothing about them,
        // so they cannot come from valueJson above.
        for (auto& [k, v] : c.fields.items()) zone[k] = v;
        cameras.push_back(std::move(zone));
    }
    j["cameras"] = std::move(cameras);
    if (!plan.zones.empty()) {
        ordered_json zones = ordered_json::array();
        for (const auto& z : plan.zones) {
            ordered_json zone = {{"time", floatJson(z.time)}};
            if (!z.name.empty()) zone["name"] = z.name;
            zone["size"] = {floatJson(z.size.x), floatJson(z.size.y), floatJson(z.size.z)};
            zone["components"] = z.components;
            zones.push_back(std::move(zone));
        }
        j["zones"] = std::move(zones);
    }
    return j;
}

// Works in stages and stops after one that found problems: first the text and its JSON, then keys,
// values and file paths, then the tap list, and last the timing of the finished plan. Within a
// stage the problems are gathered, so several mistakes are told in one go. out.plan is set on the
// last path alone, when nothing was reported.
PlanReadResult readLevelPlan(const fs::path& file) {
    PlanReadResult out;
    ValueReader r(file.string());
    // The way out for every failure: hands over what was gathered and leaves the plan empty, which
    // is how buildLevelText tells that reading failed.
    auto finish = [&] {
        out.problems = r.takeProblems();
        out.plan.reset();
        return out;
    };
    std::string text, error;
    nlohmann::json doc;
    if (!readTextFile(file, text, error) || !parseJsonText(text, doc, error)) {
        r.problem("", error);
        return finish();
    }
    if (!doc.is_object()) {
        r.expected("", "a level plan (an object with \"base\" and \"taps\")", doc);
        return finish();
    }
    LevelPlan s;
    const TypeDesc& table = typeDesc<LevelPlan>();
    // The two keys read by functions of their own are not in the table, so they are added by hand
    // to the names given for unknown keys.
    std::vector<std::string_view> known{"cameras", "zones"};
    for (auto& f : table.fields) known.push_back(f.name);
    for (auto& [key, value] : doc.items()) {
        std::string at = join("", key);
        if (key == "cameras") readCameras(r, value, s);
        else if (key == "zones") readZones(r, value, s);
        else if (const FieldDesc* f = table.field(key)) {
            const auto& given = value;  // clang 14 cannot capture a structured binding
            // Reads straight into the plan through the table's accessor. Problems are gathered by
            // the reader, so the loop goes on to the next key.
            f->write(static_cast<void*>(&s), [&](void* v) { r.read(*f->type, given, v, at); });
        }
        else r.unknownKey(at, key, "a level plan", known);
    }
    // The presence of the key is the switch, and `on` itself is not a key of the plan's table.
    // planJson leans on the same rule when it takes the keys out.
    s.walls.on = doc.contains("walls");
    s.ground.on = doc.contains("ground");
    checkValues(r, doc, s);

    std::error_code ec;
    // A plan named without a folder has an empty parent path, which stands for the current folder.
    fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    out.projectFolder = fs::weakly_canonical(projectFolderOf(file), ec);
    // Both sides are made canonical first, so that symbolic links and `..` do not make the plan's
    // folder look as if it lay elsewhere than its project.
    fs::path planInProject = fs::weakly_canonical(folder, ec).lexically_relative(out.projectFolder);
    // An empty result means no relative path was found; paths in the plan are then taken from the
    // project folder itself.
    if (planInProject.empty()) planInProject = ".";
    // An empty string passes the check for missing keys and is skipped by the path checks below,
    // so it has to be reported here or the plan would fail without a word.
    if (doc.contains("base") && doc["base"].is_string() && s.base.empty()) r.problem("/base", "the path is empty");
    if (doc.contains("taps") && doc["taps"].is_string() && s.tapList.empty()) r.problem("/taps", "the path is empty");
    if (!s.base.empty())
        if (auto p = planPath(r, "base", s.base, planInProject, out.projectFolder, &out.baseInProject)) out.baseFile = *p;
    std::optional<fs::path> tapFile;
    if (!s.tapList.empty()) tapFile = planPath(r, "taps", s.tapList, planInProject, out.projectFolder, nullptr);
    // Both paths have been looked at by now, so a wrong base and a wrong tap list are told
    // together. From here on tapFile holds a value.
    if (!r.problems().empty() || !tapFile) return finish();

    std::string tapError;
    auto taps = TapList::read(*tapFile, &tapError);
    if (!taps) r.problem("/taps", tapError);
    else if (taps->times.empty()) r.problem("/taps", "the tap list '" + s.tapList + "' has no taps");
    if (!r.problems().empty()) return finish();
    s.taps = taps->times;
    if (!doc.contains("end")) s.end = static_cast<float>(s.taps.back() + 1.0);
    // Must wait until the taps and the end are filled in, since its checks compare the drops,
    // speed changes and teleports with both.
    for (auto& p : checkLevelPlan(s, file.string())) r.problem(p.path, p.message);
    if (!r.problems().empty()) return finish();
    out.plan = std::move(s);
    return out;
}

// ------------------------------------------------------------------ the track

namespace {
constexpr float kGravity = 9.81f;

/// Seconds the line takes to fall a drop's depth.
double fallTime(float depth) { return std::sqrt(2.0 * depth / kGravity); }

/// One straight stretch of track at one height, between corners and drops.
struct Run {
    // Music times. Neighbouring runs share theirs, the t1 of one being the t0 of the next, and
    // addWalls uses that to recognise the run that turns away at a corner.
    double t0, t1;
    // The level is the path's height, where the line's centre runs; the top of the block is half a
    // unit lower.
    float heading, level;
    bool afterDrop = false;  // starts where the line lands after a drop
    bool beforeDrop = false;  // ends at the edge of a drop
    bool afterTeleport = false;  // starts where a teleport puts the line
    bool beforeTeleport = false;  // ends at a teleport's zone
    int cornerAtEnd = -1;  // the turn corner it ends at, else -1
    int dropBefore = -1;   // afterDrop: the drop it lands from (index in time order)
};

// Cuts each straight at the breaks strictly inside it and returns the pieces in time order. With
// corners at 0, 4 and 10 and a drop at 6 the runs are 0 to 4 (ends at corner 1), 4 to 6 (before
// the drop) and 6 to 10 (after it). The index into the result matters later: it is also the
// block's number and its segment's id.
std::vector<Run> runsOf(const std::vector<std::pair<LevelPlan::Drop, size_t>>& drops, const TrackPath& path) {
    // Where the track breaks off: the drops (by their index in time order) and the teleports (-1).
    std::vector<std::pair<double, int>> breaks;
    for (size_t k = 0; k < drops.size(); ++k) breaks.push_back({planSeconds(drops[k].first.time), static_cast<int>(k)});
    for (double t : path.teleportTimes()) breaks.push_back({t, -1});
    std::stable_sort(breaks.begin(), breaks.end(), [](auto& a, auto& b) { return a.first < b.first; });
    // Holds the times of teleports as well as drops, index for index with `breaks`, for the binary
    // searches below.
    std::vector<double> dropAt;
    for (auto& b : breaks) dropAt.push_back(b.first);
    std::vector<Run> runs;
    const auto& times = path.cornerTimes();
    for (size_t i = 0; i + 1 < times.size(); ++i) {
        // The drops strictly inside this straight.
        size_t first = static_cast<size_t>(std::upper_bound(dropAt.begin(), dropAt.end(), times[i]) - dropAt.begin());
        // upper_bound at the start and lower_bound at the end leave out a break that falls exactly
        // on a corner: it cuts neither straight. checkLevelPlan reports such a plan, as a break
        // there is too close to the tap.
        size_t last = static_cast<size_t>(std::lower_bound(dropAt.begin(), dropAt.end(), times[i + 1]) - dropAt.begin());
        double a = times[i];
        // One round for each break inside, and a last one, where k equals `last`, for the piece up
        // to the corner. max keeps that last round even for a straight of no length, where `last`
        // can be smaller than `first`.
        for (size_t k = first; k <= std::max(first, last); ++k) {
            bool inner = k < last;
            double b = inner ? dropAt[k] : times[i + 1];
            Run r{a, b, path.headingAt(a), path.levelAt(a)};
            // A piece after the first starts at the break before it, breaks[k - 1], and an inner
            // one ends at breaks[k]. The sign of `second` tells a drop from a teleport.
            r.afterDrop = k > first && breaks[k - 1].second >= 0;
            r.afterTeleport = k > first && breaks[k - 1].second < 0;
            r.beforeDrop = inner && breaks[k].second >= 0;
            r.beforeTeleport = inner && breaks[k].second < 0;
            if (r.afterDrop) r.dropBefore = breaks[k - 1].second;
            // The last corner is merely where the track stops. No turn happens there, so it gets
            // neither a cornerAtEnd nor, through that, a wall.
            bool isTurn = i + 2 < times.size();
            if (!inner && isTurn) r.cornerAtEnd = static_cast<int>(i + 1);
            runs.push_back(r);
            a = b;
            if (!inner) break;
        }
    }
    return runs;
}

// Measured on the ground plane; heights are ignored. The foot point is clamped to the segment:
// from (0, 0) to (10, 0), the point (3, 4) is 4 away, and (13, 4) is 5 away, measured from the
// end. A segment of no length counts as a single point, which is how placed scenery is stored.
float distanceToSegment(Vec3 p, Vec3 a, Vec3 b) {
    Vec3 ab{b.x - a.x, 0, b.z - a.z}, ap{p.x - a.x, 0, p.z - a.z};
    float len2 = ab.x * ab.x + ab.z * ab.z;
    float t = len2 > 0 ? std::clamp((ap.x * ab.x + ap.z * ab.z) / len2, 0.0f, 1.0f) : 0.0f;
    float dx = ap.x - ab.x * t, dz = ap.z - ab.z * t;
    return std::sqrt(dx * dx + dz * dz);
}

/// Segments on the ground plane in square cells, so that what stands beside the track
/// is tested against the few segments near it, not against all of them.
class SegmentGrid {
public:
    explicit SegmentGrid(float cell) : cell_(cell) {}

    // Ids are given in the order of adding. addBlocks adds one segment for each run, so in that
    // grid an id is also the index of a run, which addWalls depends on.
    void add(Vec3 a, Vec3 b) {
        size_t id = segments_.size();
        segments_.push_back({a, b});
        // Points every half cell along it: every cell it crosses is next to one of theirs.
        float len = std::hypot(b.x - a.x, b.z - a.z);
        // A segment of no length gives 0 steps, and the loop below then files its one point; the
        // fraction is set to 0 there to avoid dividing by 0.
        int steps = static_cast<int>(std::ceil(len / (cell_ * 0.5f)));
        uint64_t last = ~0ull;
        for (int s = 0; s <= steps; ++s) {
            float f = steps ? static_cast<float>(s) / steps : 0.0f;
            uint64_t c = key(cellOf(a.x + (b.x - a.x) * f), cellOf(a.z + (b.z - a.z) * f));
            if (c != last) cells_[c].push_back(id);
            last = c;
        }
        // 0 means not looked at yet: the first query already carries the number 1.
        seen_.push_back(0);
    }

    /// Whether any segment passes nearer than `radius` to `p` (and `keep` accepts it).
    template <class Keep>
    bool anyNearer(Vec3 p, float radius, Keep&& keep) {
        // A long segment is filed in many cells. Marking it with the number of this query makes
        // sure it is measured once, and counting up saves clearing the marks between queries.
        ++round_;
        // One cell more than the radius reaches: a segment is filed by its points, not its whole length.
        int x0 = cellOf(p.x - radius) - 1, x1 = cellOf(p.x + radius) + 1;
        int z0 = cellOf(p.z - radius) - 1, z1 = cellOf(p.z + radius) + 1;
        for (int x = x0; x <= x1; ++x)
            for (int z = z0; z <= z1; ++z) {
                auto it = cells_.find(key(x, z));
                if (it == cells_.end()) continue;
                for (size_t id : it->second) {
                    if (seen_[id] == round_) continue;
                    seen_[id] = round_;
                    auto& [a, b] = segments_[id];
                    // `keep` is asked first, since turning a segment away by its id is cheaper
                    // than measuring it. A segment at exactly `radius` does not count as nearer.
                    if (keep(id) && distanceToSegment(p, a, b) < radius) return true;
                }
            }
        return false;
    }
    bool anyNearer(Vec3 p, float radius) {
        return anyNearer(p, radius, [](size_t) { return true; });
    }

private:
    // Rounds down and not towards 0: with cells of 4, -0.5 belongs to cell -1. A plain cast would
    // put it in cell 0 and make the cells around the axes twice as wide.
    int cellOf(float v) const { return static_cast<int>(std::floor(v / cell_)); }
    // Both halves go through uint32_t first; a negative z widened directly would fill the upper
    // half with ones and overwrite x.
    static uint64_t key(int x, int z) { return (uint64_t(uint32_t(x)) << 32) | uint32_t(z); }
    float cell_;
    std::vector<std::pair<Vec3, Vec3>> segments_;
    std::unordered_map<uint64_t, std::vector<size_t>> cells_;
    std::vector<uint32_t> seen_;
    uint32_t round_ = 0;
};

/// A small generator of our own, so that the same plan makes the same scene everywhere.
struct Dice {
    // The standard library fixes its engines but leaves the results of its distributions to each
    // implementation, so both steps are done by hand here. A draw depends on nothing but the seed
    // and how many were made before it.
    uint64_t state;
    // The + 1 keeps seed 0 away from a state of 0, which the shifts and xors in next() would leave
    // at 0 for good.
    explicit Dice(uint32_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    double next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        // Keeps the upper 53 bits, as many as a double holds exactly, and divides by 2 to the
        // 53rd. The result lies from 0 up to but not including 1.
        return static_cast<double>(state >> 11) / 9007199254740992.0;
    }
};
}  // namespace

// Lays the plan end to end `times` times, with the end of the plan as the period. For an end of
// 30, a tap at 12 comes back at 42 and 72 when played three times. The first tap of a later round
// turns the line like the others, as only the very first starts the run. What has no place in the
// loop, such as the block materials, stays as it was.
LevelPlan repeatedPlan(const LevelPlan& plan, int times) {
    LevelPlan p = plan;
    if (times <= 1) return p;
    // Everything with a time is emptied, because the loop below adds the first round too.
    p.taps.clear();
    p.diamonds.clear();
    p.crowns.clear();
    p.cameras.clear();
    p.zones.clear();
    p.shakes.clear();
    p.drops.clear();
    p.speeds.clear();
    p.teleports.clear();
    // The height one round loses through its drops. The ground is lowered by it once for every
    // round after the first: drops of 3 and 2 over three rounds take it down by 10.
    float depth = 0;
    for (const auto& d : plan.drops) depth += d.depth;
    const double period = planSeconds(plan.end);
    for (int round = 0; round < times; ++round) {
        // Multiplied afresh each round and not added up, so rounding errors do not pile up over
        // many rounds.
        const double o = period * round;
        auto at = [&](float t) { return static_cast<float>(planSeconds(t) + o); };
        for (double t : plan.taps) p.taps.push_back(t + o);
        for (float t : plan.diamonds) p.diamonds.push_back(at(t));
        for (float t : plan.crowns) p.crowns.push_back(at(t));
        for (const auto& z : plan.cameras) p.cameras.push_back({at(z.time), z.fields});
        for (auto z : plan.zones) {
            z.time = at(z.time);
            p.zones.push_back(std::move(z));
        }
        for (const auto& s : plan.shakes) p.shakes.push_back({at(s.time), s.seconds, s.quake});
        for (const auto& d : plan.drops) p.drops.push_back({at(d.time), d.depth});
        for (const auto& c : plan.speeds) p.speeds.push_back({at(c.time), c.speed});
        for (const auto& j : plan.teleports) p.teleports.push_back({at(j.time), j.by});
    }
    p.end = static_cast<float>(period * times);
    // Every round drops the track as far as the first did: the floor goes down with it.
    p.ground.y -= depth * static_cast<float>(times - 1);
    return p;
}

// Checks timing alone, on a plan whose taps and end are known, and reports everything it finds.
// The list comes back empty for a plan that can be built. planFile is used just to label the
// problems.
Problems checkLevelPlan(const LevelPlan& plan, const std::string& planFile) {
    Problems problems;
    char buf[256];
    for (size_t i = 1; i < plan.taps.size(); ++i)
        if (plan.taps[i] <= plan.taps[i - 1]) {
            std::snprintf(buf, sizeof buf, "the tap at %g s comes no later than the tap before it", plan.taps[i]);
            problems.push_back({planFile, "/taps", buf});
        }
    // The taps that turn the line, that is without the first one. With one tap or none the list is
    // empty. It is sorted because the searches below need order, and taps out of order have been
    // reported above but are still in the list.
    std::vector<double> turns(plan.taps.size() > 1 ? plan.taps.begin() + 1 : plan.taps.end(), plan.taps.end());
    std::sort(turns.begin(), turns.end());
    double end = planSeconds(plan.end);
    for (size_t k = 0; k < plan.drops.size(); ++k) {
        const LevelPlan::Drop& d = plan.drops[k];
        std::string at = jsonPointer("/drops", k);
        double t = planSeconds(d.time);
        // The line cannot turn in the air: the next tap must wait for the landing.
        double landed = t + fallTime(d.depth) + 0.15;
        // The margins are 0.1 s before the edge and 0.15 s after the landing. A drop of 4.905 at
        // 10 s lands at 11 s, so taps after 9.9 and before 11.15 are refused; the message gives
        // the landing without the margin.
        for (auto it = std::upper_bound(turns.begin(), turns.end(), t - 0.1); it != turns.end() && *it < landed; ++it) {
            std::snprintf(buf, sizeof buf,
                          "the tap at %g s falls while the line falls from this drop at %g s (it lands at %.2f s): "
                          "the line cannot turn in the air",
                          *it, t, landed - 0.15);
            problems.push_back({planFile, at, buf});
        }
        // Both ends are excluded: a drop at 0 or at the end itself is reported too.
        if (t <= 0 || t >= end) {
            std::snprintf(buf, sizeof buf, "the drop at %g s is not inside the run (0 to %g s)", t, end);
            problems.push_back({planFile, jsonPointer(at, "time"), buf});
        }
    }
    // A speed change's or a teleport's zone stands on the ground where the line's front
    // is: not in the air, and not on a corner, where the line's box sweeps round and
    // could touch it early.
    auto lineZone = [&](const char* what, double t, const std::string& at) {
        if (t <= 0 || t >= end) {
            std::snprintf(buf, sizeof buf, "the %s at %g s is not inside the run (0 to %g s)", what, t, end);
            problems.push_back({planFile, at, buf});
        }
        for (const LevelPlan::Drop& d : plan.drops) {
            // The same stretch of time round a fall that is closed to taps above.
            double from = planSeconds(d.time), landed = from + fallTime(d.depth) + 0.15;
            if (t > from - 0.1 && t < landed) {
                std::snprintf(buf, sizeof buf, "the %s at %g s comes while the line falls from the drop at %g s", what, t,
                              from);
                problems.push_back({planFile, at, buf});
            }
        }
        // Finding the first tap from 0.05 s before on is enough: if that one comes too late to be
        // close, so do those after it.
        auto near = std::lower_bound(turns.begin(), turns.end(), t - 0.05);
        if (near != turns.end() && *near < t + 0.05) {
            std::snprintf(buf, sizeof buf, "the %s at %g s comes within 0.05 s of the tap at %g s", what, t, *near);
            problems.push_back({planFile, at, buf});
        }
    };
    for (size_t k = 0; k < plan.speeds.size(); ++k)
        lineZone("speed change", planSeconds(plan.speeds[k].time), jsonPointer(jsonPointer("/speeds", k), "time"));
    for (size_t k = 0; k < plan.teleports.size(); ++k)
        lineZone("teleport", planSeconds(plan.teleports[k].time), jsonPointer(jsonPointer("/teleports", k), "time"));
    return problems;
}

namespace {

/// References of a component copied from the base scene, named from the level: "base/...".
void scopeReferences(ordered_json& value, const TypeDesc& t, const std::string& prefix) {
    // Inside the base scene things are named by their bare ids. The level holds the base as an
    // instance called "base", so a copy placed in the level has to say "base/glowMat" where the
    // template said "glowMat". The field's registered kind decides, so ordinary text is left
    // alone; arrays and records are followed down to their elements.
    switch (t.kind) {
        case Kind::ObjectRef:
        case Kind::ComponentRef:
        case Kind::AssetRef:
            if (value.is_string()) value = prefix + value.get<std::string>();
            break;
        case Kind::Array:
            if (value.is_array())
                for (auto& e : value) scopeReferences(e, *t.element, prefix);
            break;
        case Kind::Record:
            if (value.is_object())
                for (auto& [k, v] : value.items())
                    if (const FieldDesc* f = t.field(k)) scopeReferences(v, *f->type, prefix);
            break;
        default: break;
    }
}

// Changes the names in place, so callers hand over a copy of a template and not the base scene's
// own object.
void scopeComponents(ordered_json& object, const std::string& prefix) {
    auto comps = object.find("components");
    if (comps == object.end() || !comps->is_array()) return;
    for (auto& c : *comps) {
        const ComponentType* type = c.is_object() && c.contains("type") && c["type"].is_string()
                                        ? ComponentRegistry::instance().find(c["type"].get<std::string>())
                                        : nullptr;
        if (!type) continue;  // the scene reader names it
        for (auto& [k, v] : c.items())
            if (const FieldDesc* f = type->field(k)) scopeReferences(v, *f->type, prefix);
    }
}

/// The names of the component types and fields the level is written with, from their
/// registrations: a field renamed in the code fails the build, one renamed in its
/// registration renames it here too.
struct SceneNames {
    const std::string mainLine = componentName<MainLine>(), speed = fieldName(&MainLine::Speed),
                      heading1 = fieldName(&MainLine::Block_Foward1), heading2 = fieldName(&MainLine::Block_Foward2);
    const std::string box = componentName<BoxCollider>(), size = propertyName<BoxCollider>("size"),
                      isTrigger = propertyName<BoxCollider>("isTrigger");
    const std::string mesh = componentName<MeshRenderer>(), meshField = fieldName(&MeshRenderer::mesh),
                      material = fieldName(&MeshRenderer::sharedMaterial), castShadows = fieldName(&MeshRenderer::castShadows);
    const std::string diamond = componentName<Diamond>(), remains = fieldName(&Diamond::remains),
                      diamondEffect = fieldName(&Diamond::PickDiamondEffect);
    const std::string crown = componentName<Crown>(), crownIcon = fieldName(&Crown::crown_icon),
                      crownEffect = fieldName(&Crown::CrownEffect);
    const std::string camera = componentName<ChangeFollowCamera>(), followCamera = fieldName(&ChangeFollowCamera::FollowCamera);
    const std::string shake = componentName<CameraShakeTrigger>(), shakeSeconds = fieldName(&CameraShakeTrigger::seconds),
                      quake = fieldName(&CameraShakeTrigger::quake);
    const std::string gate = componentName<Ending>(), rate = fieldName(&Ending::Rate),
                      openTime = fieldName(&Ending::OpenNeedTime), winWait = fieldName(&Ending::WinWaitTime);
    const std::string opening = componentName<Ending_Open>(), openingGate = fieldName(&Ending_Open::ending);
    const std::string endZone = componentName<Ending_Trigger>(), endZoneGate = fieldName(&Ending_Trigger::Ending);
    const std::array<std::string, 3> jingles{fieldName(&Ending_Trigger::crowns1), fieldName(&Ending_Trigger::crowns2),
                                             fieldName(&Ending_Trigger::crowns3)};
    const std::string outOfMap = componentName<OutMap>();
    const std::string changeSpeed = componentName<ChangeSpeed>(), changeSpeedLine = propertyName<ChangeSpeed>("line"),
                      newSpeed = fieldName(&ChangeSpeed::speed);
    const std::string teleport = componentName<Teleport>(), teleportTo = fieldName(&Teleport::To_Teleport_position),
                      teleportObject = fieldName(&Teleport::WantToTeleportObject);
};
// Made at the first call, when a LevelWriter is created, and kept from then on. The registrations
// are thus asked at run time and not while the program's statics are still being set up.
const SceneNames& names() {
    static const SceneNames n;
    return n;
}

/// The level being written: the objects, what in the plan made each, and the plan's
/// track, one part of the level after another.
class LevelWriter {
public:
    // The base, the plan and the file name are held by reference and must outlive the writer. The
    // add functions append objects one after another; finish() then hands the lot over.
    LevelWriter(const LevelBase& base, const LevelPlan& plan, const std::string& planFile)
        : base_(base), plan_(plan), planFile_(planFile), path_(plan),
          halfWidth_(plan.track.width * 0.5f), drops_(dropsInOrder(plan)), runs_(runsOf(drops_, path_)) {}

    // To be called last and once: the objects and the origins are moved out, and the writer is
    // left without them.
    BuiltLevel finish() {
        built_.scene = ordered_json::object();
        built_.scene["objects"] = std::move(objects_);
        // Render settings belong to the loaded scene: the level takes the base's.
        if (base_.scene.contains("settings")) built_.scene["settings"] = base_.scene["settings"];
        return std::move(built_);
    }

    /// The base, with the line pointed at the start, at the plan's speed and headings.
    void addBase() {
        // Also remembers the ids of the line's object and of its MainLine, which addLineZones
        // needs, so it has to run before that. The search covers the base's own list of objects
        // and takes the first MainLine whose object has an id.
        std::string lineId;
        if (base_.scene.contains("objects") && base_.scene["objects"].is_array())
            for (auto& o : base_.scene["objects"]) {
                if (!o.is_object() || !o.contains("components") || !o["components"].is_array()) continue;
                for (auto& c : o["components"])
                    if (c.is_object() && c.value("type", "") == N.mainLine && lineId.empty()) {
                        lineId = o.value("id", "");
                        lineComponent_ = c.value("id", "");
                        lineObject_ = lineId;
                        if (lineId.empty()) fail("/base", "the object with the MainLine in the base scene needs an id");
                    }
            }
        // Without the second condition, a MainLine on an object with no id would be reported
        // twice, the second time wrongly as missing.
        if (lineId.empty() && built_.problems.empty()) fail("/base", "the base scene has no object with a MainLine");
        // What the plan decides about the line is laid over the base's own values. The origin
        // below names the plan key behind each of these, so a bad speed is told at /speed and not
        // at /base.
        ordered_json lineOverride = {{"object", lineId},
                                     {"position", vec(plan_.start)},
                                     {"rotation", vec({0, plan_.heading1, 0})},
                                     {"components",
                                      {{{"type", N.mainLine},
                                        {N.speed, plan_.speed},
                                        {N.heading1, vec({0, plan_.heading1, 0})},
                                        {N.heading2, vec({0, plan_.heading2, 0})}}}}};
        add({{"id", "base"}, {"name", "Base"}, {"instance", base_.file}, {"overrides", {lineOverride}}},
            {"/base",
             {{"position", "/start"}, {"rotation", "/heading1"}, {N.speed, "/speed"}, {N.heading1, "/heading1"},
              {N.heading2, "/heading2"}}});
        // An empty parent for blocks, walls, pillars and scenery. It is given no position or
        // rotation, so its children are written in the level's own coordinates.
        add({{"id", "track"}, {"name", "Track"}, {"components", ordered_json::array()}}, {"", {}});
    }

    /// One block for every run: half the width past the corners at both ends (on to the
    /// wall where one stands), ending at the edge of a drop and starting again a little
    /// before the line lands.
    void addBlocks() {
        // Block i, run i and segment i of bands_ belong together. No run may be skipped here, or
        // the ids addWalls looks up would point at the wrong run.
        const auto& W = plan_.walls;
        for (size_t i = 0; i < runs_.size(); ++i) {
            const Run& r = runs_[i];
            Vec3 dir = direction(r.heading);
            // Up to a teleport: where the line is just before it moves.
            Vec3 a = path_.at(r.t0), b = path_.at(r.beforeTeleport ? r.t1 - 1e-9 : r.t1);
            // Half the width past a corner makes the two blocks overlap in a full square there:
            // with a width of 3, each reaches 1.5 past the corner, and no outer corner is missing.
            float back = halfWidth_, front = halfWidth_;
            if (r.afterTeleport) back = std::max(halfWidth_, 0.6f);  // under the whole line where it comes out
            if (r.beforeTeleport) front = 0.5f;  // to the line's front as it meets the zone
            if (r.afterDrop) {
                float depth = drops_[static_cast<size_t>(r.dropBefore)].first.depth;
                back = -std::min(2.0f, static_cast<float>(0.5 * path_.unitsPerSecondAt(r.t0) * fallTime(depth)));
            }
            if (r.beforeDrop) front = 0;
            // On to the far face of the wall, whose middle addWalls puts at the clearance plus
            // half the thickness. The wall then stands wholly on the block.
            if (r.cornerAtEnd >= 0 && W.on) front = W.clearance + W.thickness;
            Vec3 from = a - dir * back, to = b + dir * front;
            Vec3 mid = (from + to) * 0.5f;
            // The bare centre line, without the overlap at the ends or the width. Those who ask
            // the grid add half the track's width to their radius themselves.
            bands_.add(a, b);
            // Looked up once for the start of the run: a material that sets in halfway along shows
            // from the next block on.
            auto [material, materialFrom] = groundMaterial(r.t0);
            add({{"id", "track-block-" + std::to_string(i)},
                 {"name", "Block " + std::to_string(i)},
                 {"parent", "track"},
                 {"position", vec({mid.x, r.level - 1, mid.z})},
                 {"rotation", vec({0, r.heading, 0})},
                 {"scale", vec({plan_.track.width, 1, (to - from).length()})},
                 {"components", {{{"type", N.box}}, meshRenderer("cube", material)}}},
                {"/taps", {{N.material, materialFrom}, {N.meshField, "/base"}}});
        }
    }

    /// Walls at the outer side of every turn, where a missed tap carries the line; none
    /// where it would stand on another stretch of the track.
    void addWalls() {
        // Needs the segments addBlocks has filed. Called earlier it would find the grid empty and
        // put a wall at every turn.
        const auto& W = plan_.walls;
        if (!W.on) return;
        const auto& corners = path_.corners();
        for (size_t ri = 0; ri < runs_.size(); ++ri) {
            const Run& r = runs_[ri];
            if (r.cornerAtEnd < 0) continue;
            Vec3 c = corners[static_cast<size_t>(r.cornerAtEnd)];
            // Straight on past the corner in the old heading, where a line that did not turn would
            // go. The clearance is counted to the near face, so half the thickness is added for
            // the middle.
            Vec3 at = c + direction(r.heading) * (W.clearance + W.thickness * 0.5f);
            // A circle round the whole wall, whatever way it faces, widened by half a track and a
            // little air. For a wall 6 wide and 1 thick on a track 3 wide that is 3.04 + 1.5 + 0.1
            // = 4.64.
            float reach = std::hypot(W.width * 0.5f, W.thickness * 0.5f) + (halfWidth_ + 0.1f);
            bool blocked = bands_.anyNearer(at, reach, [&](size_t o) {
                const Run& other = runs_[o];
                // Far above or below, or the run that turns away from this corner.
                return o != ri && std::abs(other.level - r.level) <= 3 && other.t0 != r.t1;
            });
            if (blocked) continue;
            // The wall's foot is at level - 0.5, the top of the block, and the middle is half its
            // height above that.
            add({{"id", "track-wall-" + std::to_string(r.cornerAtEnd)},
                 {"name", "Wall " + std::to_string(r.cornerAtEnd)},
                 {"tag", "Wall"},
                 {"parent", "track"},
                 {"position", vec({at.x, r.level - 0.5f + W.height * 0.5f, at.z})},
                 {"rotation", vec({0, r.heading, 0})},
                 {"scale", vec({W.width, W.height, W.thickness})},
                 {"components", {{{"type", N.box}}, meshRenderer("cube", W.material)}}},
                {"/walls", {{N.material, "/walls/material"}, {N.meshField, "/base"}}});
        }
    }

    /// Pillars under the corners, down to the ground where there is one.
    void addPillars() {
        if (plan_.blocks.pillarMaterial.empty()) return;
        const auto& corners = path_.corners();
        // The first and the last corner are left out: the track starts and stops there, and the
        // line does not turn.
        for (size_t i = 1; i + 1 < corners.size(); ++i) {
            double t = path_.cornerTimes()[i];
            // The underside of the block: its middle is 1 below the level and it is 1 high.
            float top = path_.levelAt(t) - 1.5f;
            float depth = plan_.ground.on ? top - plan_.ground.y : plan_.blocks.pillarDepth;
            // Ground at or above the underside of the track leaves no room for a pillar. With the
            // level at 0 and the ground at -20 the top is at -1.5, the depth 18.5 and the middle
            // at -10.75.
            if (depth <= 0) continue;
            add({{"id", "track-pillar-" + std::to_string(i)},
                 {"name", "Pillar " + std::to_string(i)},
                 {"parent", "track"},
                 {"position", vec({corners[i].x, top - depth * 0.5f, corners[i].z})},
                 {"scale", vec({0.7f, depth, 0.7f})},
                 {"components", {meshRenderer("cube", plan_.blocks.pillarMaterial)}}},
                {"/blocks/pillarMaterial", {{N.meshField, "/base"}}});
        }
    }

    /// The diamonds and crowns, each at its music time on the track.
    void addPickups() {
        for (size_t i = 0; i < plan_.diamonds.size(); ++i) {
            double t = planSeconds(plan_.diamonds[i]);
            Vec3 p = path_.at(t);
            // The height comes from levelAt because the path's own y knows nothing of drops. The
            // mesh, material, remains and effect are things the base has to hold, so when the
            // scene reader misses one it is told at /base; other problems are told at this
            // diamond's entry in the list.
            add({{"id", "track-diamond-" + std::to_string(i)},
                 {"name", "Diamond " + std::to_string(i + 1)},
                 {"position", vec({p.x, path_.levelAt(t) + 0.3f, p.z})},
                 {"scale", vec({0.5f, 0.5f, 0.5f})},
                 {"components",
                  {trigger({1.4f, 1.4f, 1.4f}), meshRenderer("diamond", "diamondMat"),
                   {{"type", N.diamond}, {N.remains, B + "diamondRemains"}, {N.diamondEffect, B + "diamondEffect"}}}}},
                {jsonPointer("/diamonds", i),
                 {{N.meshField, "/base"}, {N.material, "/base"}, {N.remains, "/base"}, {N.diamondEffect, "/base"}}});
        }
        for (size_t i = 0; i < plan_.crowns.size(); ++i) {
            double t = planSeconds(plan_.crowns[i]);
            Vec3 p = path_.at(t);
            // The first three crowns take crownIcon1 to crownIcon3; a fourth and later ones share
            // crownIcon3, as the index is capped at 2 before 1 is added.
            add({{"id", "track-crown-" + std::to_string(i)},
                 {"name", "Crown " + std::to_string(i + 1)},
                 {"position", vec({p.x, path_.levelAt(t) + 0.4f, p.z})},
                 {"scale", vec({0.6f, 0.6f, 0.6f})},
                 {"components",
                  {trigger({1.6f, 2, 1.6f}), meshRenderer("crown", "crownMat"),
                   {{"type", N.crown},
                    {N.crownIcon, B + "crownIcon" + std::to_string(std::min<size_t>(i, 2) + 1)},
                    {N.crownEffect, B + "crownEffect"}}}}},
                {jsonPointer("/crowns", i),
                 {{N.meshField, "/base"}, {N.material, "/base"}, {N.crownIcon, "/base"}, {N.crownEffect, "/base"}}});
        }
    }

    /// The camera zones (with the plan's own fields of the camera change), the plan's own
    /// trigger zones and the shakes.
    void addZones() {
        for (size_t i = 0; i < plan_.cameras.size(); ++i) {
            double t = planSeconds(plan_.cameras[i].time);
            Vec3 p = path_.at(t);
            std::string at = jsonPointer("/cameras", i);
            // Starts with the one field the builder sets itself and gains an entry for each field
            // of the plan. A target the scene reader refuses is thus told at its own key under
            // /cameras.
            BuiltLevel::Origin origin{at, {{N.followCamera, "/base"}}};
            ordered_json c = {{"type", N.camera}, {N.followCamera, B + "camera"}};
            for (auto& [k, val] : plan_.cameras[i].fields.items()) {
                c[k] = val;
                origin.fields[k] = jsonPointer(at, k);
            }
            add({{"id", "track-camera-" + std::to_string(i)},
                 {"name", "Camera Zone " + std::to_string(i + 1)},
                 {"position", vec({p.x, path_.levelAt(t) + 0.5f, p.z})},
                 {"components", {trigger({3, 3, 3}), c}}},
                std::move(origin));
        }
        for (size_t i = 0; i < plan_.zones.size(); ++i) {
            const LevelPlan::Zone& z = plan_.zones[i];
            double t = planSeconds(z.time);
            Vec3 p = path_.at(t);
            std::string at = jsonPointer("/zones", i);
            BuiltLevel::Origin origin{at, {}};
            ordered_json components = ordered_json::array();
            // The collider goes first, so component j of the plan is component j + 1 of the built
            // object.
            components.push_back(trigger(z.size));
            for (size_t j = 0; j < z.components.size(); ++j) {
                const nlohmann::json& given = z.components[j];
                // Set first because this JSON type keeps the order of insertion, which puts "type"
                // at the head of the component in the level file. The loop below skips it for that
                // reason.
                ordered_json c = {{"type", given["type"]}};
                for (auto& [k, val] : given.items()) {
                    if (k == "type") continue;
                    c[k] = val;
                    origin.fields[k] = jsonPointer(jsonPointer(jsonPointer(at, "components"), j), k);
                }
                components.push_back(std::move(c));
            }
            add({{"id", "track-zone-" + std::to_string(i)},
                 {"name", z.name.empty() ? "Zone " + std::to_string(i + 1) : z.name},
                 {"position", vec({p.x, path_.levelAt(t) + 0.5f, p.z})},
                 {"components", std::move(components)}},
                std::move(origin));
        }
        for (size_t i = 0; i < plan_.shakes.size(); ++i) {
            double t = planSeconds(plan_.shakes[i].time);
            Vec3 p = path_.at(t);
            std::string at = jsonPointer("/shakes", i);
            add({{"id", "track-shake-" + std::to_string(i)},
                 {"name", "Shake Zone " + std::to_string(i + 1)},
                 {"position", vec({p.x, path_.levelAt(t) + 0.5f, p.z})},
                 {"components",
                  {trigger({2, 3, 2}),
                   {{"type", N.shake}, {N.shakeSeconds, plan_.shakes[i].seconds}, {N.quake, plan_.shakes[i].quake}}}}},
                {at, {{N.shakeSeconds, jsonPointer(at, "seconds")}, {N.quake, jsonPointer(at, "quake")}}});
        }
    }

    /// A Teleport zone for every teleport and a ChangeSpeed zone for every speed change:
    /// thin slabs across the track whose near face the line's front reaches at the music
    /// time of the teleport or the change.
    void addLineZones() {
        for (size_t i = 0; i < plan_.teleports.size(); ++i) {
            const LevelPlan::Jump& j = plan_.teleports[i];
            double t = planSeconds(j.time);
            float h = path_.headingAt(t);
            // A hair before the teleport: at t itself the path already includes the move, and
            // `from` would be the place the line arrives at. `to` adds this one teleport's way.
            Vec3 from = path_.at(t - 1e-9), to = from + j.by;
            // Half the line (0.5) plus half the slab (0.25) ahead of the line's centre. The near
            // face is then 0.5 ahead, exactly where the line's front is at that moment.
            Vec3 p = from + direction(h) * (0.5f + 0.25f);
            std::string at = jsonPointer("/teleports", i);
            // The target's height is the level at t, which includes the move, while the zone
            // itself stands at the level just before it.
            add({{"id", "track-teleport-" + std::to_string(i)},
                 {"name", "Teleport Zone " + std::to_string(i + 1)},
                 {"position", vec({p.x, path_.levelAt(t - 1e-9) + 0.5f, p.z})},
                 {"rotation", vec({0, h, 0})},
                 {"components",
                  {trigger({plan_.track.width + 0.5f, 3, 0.5f}),
                   {{"type", N.teleport},
                    {N.teleportTo, vec({to.x, path_.levelAt(t), to.z})},
                    {N.teleportObject, B + lineObject_}}}}},
                {at, {{N.teleportTo, jsonPointer(at, "by")}, {N.teleportObject, "/base"}}});
        }
        // Leaves before the id is asked for: a base whose MainLine has none is still good for
        // plans without speed changes.
        if (plan_.speeds.empty()) return;
        if (lineComponent_.empty()) {
            fail("/speeds", "the base scene's MainLine needs an id: the speed zones name it");
            return;
        }
        constexpr float kLineHalf = 0.5f, kDepth = 0.5f;
        for (size_t i = 0; i < plan_.speeds.size(); ++i) {
            double t = planSeconds(plan_.speeds[i].time);
            float h = path_.headingAt(t);
            // The zone's middle lies 0.75 ahead of the line's centre and its near face 0.5 ahead,
            // at the line's front. The line touches it at t, from which time TrackPath counts the
            // new speed.
            Vec3 p = path_.at(t) + direction(h) * (kLineHalf + kDepth * 0.5f);
            std::string at = jsonPointer("/speeds", i);
            add({{"id", "track-speed-" + std::to_string(i)},
                 {"name", "Speed Zone " + std::to_string(i + 1)},
                 {"position", vec({p.x, path_.levelAt(t) + 0.5f, p.z})},
                 {"rotation", vec({0, h, 0})},
                 {"components",
                  {trigger({plan_.track.width + 0.5f, 3, kDepth}),
                   {{"type", N.changeSpeed}, {N.changeSpeedLine, B + lineComponent_}, {N.newSpeed, plan_.speeds[i].speed}}}}},
                {at, {{N.changeSpeedLine, "/base"}, {N.newSpeed, jsonPointer(at, "speed")}}});
        }
    }

    /// The gate: the opening zone a second before the end zone, the gate just past it.
    void addGate() {
        const double end = planSeconds(plan_.end);
        // yEnd is the top of the track and not the line's centre, so the gate stands on the
        // blocks. The heading is the one at the end zone; a tap between it and the gate would not
        // turn the gate along.
        float hEnd = path_.headingAt(end), yEnd = path_.levelAt(end) - 0.5f;
        // With an end less than a second into the music the opening zone moves to the start of the
        // path instead of behind it.
        Vec3 open = path_.at(std::max(0.0, end - 1.0)), endZone = path_.at(end);
        // A little further on, so the line meets the end zone first: at 10 units a second the gate
        // stands 1.5 units past its middle.
        Vec3 gateAt = path_.at(end + 0.15);
        // Shared by the gate, its halves and the two zones, so whatever is wrong with them is told
        // at /end, or at /base for what the base has to hold.
        BuiltLevel::Origin gate{"/end", {{N.meshField, "/base"}, {N.material, "/base"}}};
        for (const std::string& j : N.jingles) gate.fields[j] = "/base";
        // The gate's own z axis runs across the track: its halves slide apart along it.
        add({{"id", "track-gate"},
             {"name", "Gate"},
             {"position", vec({gateAt.x, yEnd, gateAt.z})},
             {"rotation", vec({0, hEnd + 90, 0})},
             {"components", {{{"type", N.gate}, {N.rate, 25}, {N.openTime, 0.6}, {N.winWait, 1}}}}},
            gate);
        // Each half is 1.5 wide across the track, and its middle lies 0.75 outside the edge, so
        // its inner face is flush with the track: with a width of 3 the middles are at -2.25 and
        // 2.25, the inner faces at -1.5 and 1.5. The halves are 3 high with the middle at 1.5, so
        // they stand on the gate's own height.
        for (auto [name, side] : {std::pair{"Ending_Left", -1.0f}, std::pair{"Ending_Right", 1.0f}})
            add({{"id", std::string("track-gate-") + name},
                 {"name", name},
                 {"parent", "track-gate"},
                 {"position", vec({0, 1.5f, side * (halfWidth_ + 0.75f)})},
                 {"scale", vec({0.3f, 3, 1.5f})},
                 {"components", {meshRenderer("cube", "gateMat")}}},
                gate);
        add({{"id", "track-gate-open"},
             {"name", "Gate Opening Zone"},
             {"position", vec({open.x, path_.levelAt(end - 1.0) + 0.5f, open.z})},
             {"components", {trigger({3, 3, 3}), {{"type", N.opening}, {N.openingGate, "track-gate"}}}}},
            gate);
        ordered_json endTrigger = {{"type", N.endZone}, {N.endZoneGate, "track-gate"}};
        // Links the three jingle fields to jingle1, jingle2 and jingle3 of the base, in the order
        // SceneNames lists them.
        for (size_t k = 0; k < N.jingles.size(); ++k) endTrigger[N.jingles[k]] = B + "jingle" + std::to_string(k + 1);
        // Turned to the line's heading, as this box is 3 across the way but 1 deep along it.
        add({{"id", "track-gate-end"},
             {"name", "End Zone"},
             {"position", vec({endZone.x, yEnd + 1, endZone.z})},
             {"rotation", vec({0, hEnd, 0})},
             {"components", {trigger({3, 3, 1}), endTrigger}}},
            gate);
    }

    /// Scenery beside the track: copies of the base scene's piece templates.
    void addScenery() {
        const auto& S = plan_.scenery;
        // The draw below divides by the number of pieces, so an empty list must not get that far.
        if (S.pieces.empty()) return;
        // Pointers into the base scene, which the writer does not change and which outlives it.
        // Nothing is copied until a piece is placed.
        std::map<std::string, const ordered_json*> templates;
        std::map<std::string, std::vector<const ordered_json*>> children;
        if (base_.scene.contains("templates") && base_.scene["templates"].is_array())
            for (auto& t : base_.scene["templates"]) {
                if (!t.is_object()) continue;
                if (t.contains("id") && t["id"].is_string()) templates[t["id"].get<std::string>()] = &t;
                if (t.contains("parent") && t["parent"].is_string()) children[t["parent"].get<std::string>()].push_back(&t);
            }
        for (size_t k = 0; k < S.pieces.size(); ++k)
            if (!templates.count(S.pieces[k])) {
                // An unknown name is reported at its place in the list, with the closest known one
                // if there is any. The walk below still runs and skips the draws that pick it.
                std::vector<std::string_view> known;
                for (auto& [id, t] : templates) known.push_back(id);
                std::string best = closestName(S.pieces[k], known);
                fail(jsonPointer("/scenery/pieces", k), "no template '" + S.pieces[k] + "' in the base scene" +
                                                            (best.empty() ? "" : " (did you mean '" + best + "'?)"));
            }
        // Each step below makes its six draws before it decides whether the place is free. A piece
        // that is refused therefore does not shift the numbers for the pieces after it.
        Dice dice(static_cast<uint32_t>(S.seed));
        // Holds the pieces placed so far as points, to keep them 2.5 units apart.
        SegmentGrid placed(4);
        // Never on the track, however near the plan allows.
        const float near = std::max(S.near, halfWidth_ + 0.5f);
        double until = planSeconds(plan_.end) + planSeconds(plan_.runOut);
        int n = 0;
        // The step is a time that covers `spacing` units at the speed of that moment: for 5 units
        // at 10 units a second, 0.5 s. Pieces thus stay as dense where the line runs faster.
        for (double t = 0; t < until; t += S.spacing / path_.unitsPerSecondAt(t)) {
            Vec3 p = path_.at(t);
            float side = dice.next() < 0.5 ? 90.0f : -90.0f;
            float d = static_cast<float>(S.near + dice.next() * (S.far - S.near));
            // Out to one side by d, then up to half the spacing forwards or backwards, so the
            // pieces do not stand in even rows.
            Vec3 at = p + direction(path_.headingAt(t) + side) * d +
                      direction(path_.headingAt(t)) * static_cast<float>((dice.next() - 0.5) * S.spacing);
            // The product can round up to the number of pieces itself when the draw is close to 1;
            // the remainder keeps the index in the list.
            const size_t pick = static_cast<size_t>(dice.next() * S.pieces.size()) % S.pieces.size();
            const std::string& kind = S.pieces[pick];
            float turn = static_cast<float>(dice.next() * 360), size = static_cast<float>(0.75 + dice.next() * 0.6);
            auto tpl = templates.find(kind);
            if (tpl == templates.end() || bands_.anyNearer(at, near) || placed.anyNearer(at, 2.5f)) continue;
            placed.add(at, at);
            std::string id = "track-scenery-" + std::to_string(n++);
            // Without a ground, pieces hang level with the underside of the track's blocks.
            float y = plan_.ground.on ? plan_.ground.y : path_.levelAt(t) - 1.5f;
            const BuiltLevel::Origin origin{jsonPointer("/scenery/pieces", pick), {}};
            ordered_json o = *tpl->second;
            // Must be done on the copy and before it is added, since from then on the object
            // belongs to the level and its names are read from there.
            scopeComponents(o, B);
            o["id"] = id;
            o["name"] = "Scenery " + std::to_string(n);
            o["parent"] = "track";
            o["position"] = vec({at.x, y, at.z});
            o["rotation"] = vec({0, turn, 0});
            o["scale"] = vec({size, size, size});
            add(o, origin);
            // Its children, one level down (pieces are kept shallow).
            for (const ordered_json* c : children[kind]) {
                ordered_json part = *c;
                scopeComponents(part, B);
                // The piece's own id goes in front, so that the parts of two copies of one
                // template do not share an id. The parent is pointed at the copy in the same way.
                part["id"] = id + "-" + part.value("id", std::string("part"));
                part["parent"] = id;
                add(part, origin);
            }
        }
    }

    /// The ground under the whole track, where the plan has one.
    void addGround() {
        if (!plan_.ground.on) return;
        auto [lo, hi] = cornerBounds();
        // Adds 150 units on every side of the corners, so that the floor's edge lies well away
        // from the track.
        Vec3 mid = (lo + hi) * 0.5f, size = hi - lo + Vec3{300, 0, 300};
        ordered_json renderer = meshRenderer("cube", plan_.ground.material);
        renderer[N.castShadows] = false;
        add({{"id", "track-ground"},
             {"name", "Ground"},
             {"position", vec({mid.x, plan_.ground.y, mid.z})},
             {"scale", vec({size.x, 1, size.z})},
             {"components", {renderer}}},
            {"/ground", {{N.material, "/ground/material"}, {N.meshField, "/base"}}});
    }

    /// Below everything: leaving the track ends the run.
    void addOutOfMap() {
        auto [lo, hi] = cornerBounds();
        float lowest = path_.levelAt(0);
        // The level changes at drops and teleports and nowhere else, so looking at the start and
        // at those times finds the lowest point. A teleport may also lift the track, which is why
        // the end is not simply the lowest.
        for (auto& d : plan_.drops) lowest = std::min(lowest, path_.levelAt(planSeconds(d.time)));
        for (double t : path_.teleportTimes()) lowest = std::min(lowest, path_.levelAt(t));
        // The zone is 4 high. Over a ground at y it spans y - 0.5 to y + 3.5, so a line that comes
        // down to the floor is inside it; without a ground its top is 10.5 below the lowest level.
        float outY = plan_.ground.on ? plan_.ground.y + 1.5f : lowest - 12.5f;
        Vec3 mid = (lo + hi) * 0.5f, size = hi - lo + Vec3{60, 0, 60};
        add({{"id", "track-out"},
             {"name", "Out Of Map"},
             {"position", vec({mid.x, outY, mid.z})},
             {"components", {trigger({size.x, 4, size.z}), {{"type", N.outOfMap}}}}},
            {"/taps", {}});
    }

private:
    // The one place where objects are added. Object i of the level and origin i belong together,
    // and againstPlan looks the origin up by that index, so the two lists must grow in step.
    void add(ordered_json o, BuiltLevel::Origin origin) {
        objects_.push_back(std::move(o));
        built_.origins.push_back(std::move(origin));
    }
    // Notes the problem and lets the building go on, so that several can be told at once.
    // buildLevelText throws the level away when there are some.
    void fail(std::string at, std::string message) { built_.problems.push_back({planFile_, std::move(at), std::move(message)}); }

    /// A MeshRenderer drawing the base scene's `mesh` with its `material`.
    ordered_json meshRenderer(const std::string& mesh, const std::string& material) const {
        return {{"type", N.mesh}, {N.meshField, B + mesh}, {N.material, B + material}};
    }
    /// A trigger box of `size`.
    ordered_json trigger(Vec3 size) const { return {{"type", N.box}, {N.isTrigger, true}, {N.size, vec(size)}}; }

    /// Block materials by music time: the last entry whose `from` has passed, and where
    /// in the plan it is named.
    std::pair<std::string, std::string> groundMaterial(double t) const {
        // Until an entry has set in, blocks take the base's groundMat, and a problem with it is
        // told at /base.
        std::pair<std::string, std::string> m{"groundMat", "/base"};
        // Goes through the list in the order it is written and lets a later entry win. It is not
        // sorted by time: with entries from 20 and then from 0, the second is used even at 25.
        for (size_t i = 0; i < plan_.blocks.materials.size(); ++i)
            if (planSeconds(plan_.blocks.materials[i].from) <= t)
                m = {plan_.blocks.materials[i].material, jsonPointer(jsonPointer("/blocks/materials", i), "material")};
        return m;
    }

    /// The corners' least and greatest x and z.
    std::pair<Vec3, Vec3> cornerBounds() const {
        // There is at least the path's first corner to start from. Heights are set to 0, as the
        // callers use x and z and choose their own y.
        const auto& corners = path_.corners();
        Vec3 lo = corners.front(), hi = corners.front();
        for (Vec3 c : corners) {
            lo = {std::min(lo.x, c.x), 0, std::min(lo.z, c.z)};
            hi = {std::max(hi.x, c.x), 0, std::max(hi.z, c.z)};
        }
        return {lo, hi};
    }

    const SceneNames& N = names();
    const std::string B = "base/";  // what the base scene holds, named from the level
    const LevelBase& base_;
    const LevelPlan& plan_;
    const std::string& planFile_;
    // Members are initialised in the order they are declared: runs_ is made from drops_ and path_,
    // so it has to stay below both.
    TrackPath path_;
    float halfWidth_;
    std::vector<std::pair<LevelPlan::Drop, size_t>> drops_;
    std::vector<Run> runs_;
    std::string lineComponent_;  // the base's MainLine, by its id
    std::string lineObject_;     // its object's id
    SegmentGrid bands_{4};  // where the track is, for what stands beside it
    BuiltLevel built_;
    ordered_json objects_ = ordered_json::array();
};

}  // namespace

// addBase comes first, as the line zones need the ids it finds, and addBlocks before the walls and
// the scenery, which ask where the track is. The order also fixes the objects' order in the level.
// Problems come back in the result and are not thrown.
BuiltLevel buildLevel(const LevelBase& base, const LevelPlan& plan, const std::string& planFile) {
    LevelWriter w(base, plan, planFile);
    w.addBase();
    w.addBlocks();
    w.addWalls();
    w.addPillars();
    w.addPickups();
    w.addZones();
    w.addLineZones();
    w.addGate();
    w.addScenery();
    w.addGround();
    w.addOutOfMap();
    return w.finish();
}

namespace {

/// A problem the scene reader found in the built level, told against what in the plan
/// made it; `where` says which built object it was found in.
Problem againstPlan(const Problem& p, const BuiltLevel& built, const std::string& planFile, std::string& where) {
    // "/objects/297/components/1/targetX": the object, then the deepest key the plan set.
    std::vector<std::string> parts;
    // Splits the path at its slashes, starting after the first one:
    // "/objects/5/components/1/targetX" gives five parts.
    for (size_t i = 1, j; i <= p.path.size(); i = j + 1) {
        j = p.path.find('/', i);
        if (j == std::string::npos) j = p.path.size();
        parts.push_back(p.path.substr(i, j - i));
    }
    if (parts.size() >= 2 && parts[0] == "objects" && !parts[1].empty() &&
        parts[1].find_first_not_of("0123456789") == std::string::npos) {
        size_t index = std::stoul(parts[1]);
        if (index < built.origins.size()) {
            const BuiltLevel::Origin& o = built.origins[index];
            std::string at = o.at;
            // Walks from the deepest key up and stops after the object's index: k is compared
            // before it is lowered, so the body sees the last part first and parts[2] last. If the
            // plan set none of these keys, the place that made the object is told.
            for (size_t k = parts.size(); k-- > 2;)
                if (auto f = o.fields.find(parts[k]); f != o.fields.end()) {
                    at = f->second;
                    break;
                }
            where = "the built object '" + built.scene["objects"][index].value("name", "") + "', " + p.path;
            return {planFile, at, p.message};
        }
    }
    where = "the built level, " + (p.path.empty() ? std::string("as a whole") : p.path);
    // What cannot be tied to a built object is put down to the base scene, the other source the
    // level is made from.
    return {planFile, "/base", p.message};
}

}  // namespace

// An empty list means levelText holds a level the scene reader took without complaint. The text is
// already set when that check finds problems, so callers must look at the list first. With an
// empty `out` the level is built for reading in memory, and the check on its folder is skipped.
Problems buildLevelText(const fs::path& planFile, std::string& levelText, const fs::path& out) {
    PlanReadResult read = readLevelPlan(planFile);
    if (!read.plan) return read.problems;
    const std::string label = planFile.string();
    if (!out.empty()) {
        std::error_code ec;
        fs::path outProject = fs::weakly_canonical(projectFolderOf(out), ec);
        if (outProject != read.projectFolder)
            return {{out.string(), "", "the level must lie in the plan's project folder (" + read.projectFolder.string() +
                                           "): it places its base scene from there"}};
    }
    auto fail = [&](std::string at, std::string message) { return Problems{{label, std::move(at), std::move(message)}}; };
    std::string text, error;
    if (!readTextFile(read.baseFile, text, error)) return fail("/base", error);
    // Parsed twice on purpose: this parse reports an error as text, while ordered_json::parse
    // below would throw. The second one keeps the keys in the order of the file.
    nlohmann::json check;
    if (!parseJsonText(text, check, error)) return fail("/base", read.plan->base + ": " + error);
    LevelBase base{read.baseInProject, ordered_json::parse(text)};
    if (!base.scene.is_object()) return fail("/base", read.plan->base + " is not a scene (a JSON object)");

    BuiltLevel built = buildLevel(base, *read.plan, label);
    // Stops before the scene reader, which would otherwise add complaints that merely follow from
    // these, such as an override with no object to go to.
    if (!built.problems.empty()) return built.problems;
    levelText = jsonText(built.scene);

    // Read the level as the game will before a byte of it is written.
    WorldOptions wo;
    // A world that exists just for this check and is gone when the function returns.
    wo.headless = true;
    World scratch(wo);
    SceneReadOptions so;
    so.projectFolder = read.projectFolder;
    so.fileLabel = "(the built level)";
    if (!out.empty()) so.file = out;
    SceneReadResult loaded = prepareScene(scratch, levelText, so);
    // One plan value may make many objects (a wall material, every wall): said once.
    Problems problems;
    // Runs index for index with `problems`; both must be added to together. An empty text marks a
    // problem that is passed on as it came.
    std::vector<std::pair<std::string, int>> where;  // the first object it was found in, how many more
    for (auto& p : loaded.problems) {
        // Found in another file, such as the base scene, where its path already points to the
        // right spot. It is not translated to the plan.
        if (p.file != so.fileLabel) {
            problems.push_back(p);
            where.push_back({"", 0});
            continue;
        }
        std::string in;
        Problem q = againstPlan(p, built, label, in);
        // Objects made from one plan value yield the same path and message once translated, and
        // that pair is what counts as the same problem. The index of the first find leads to its
        // counter.
        auto same = std::find_if(problems.begin(), problems.end(),
                                 [&](const Problem& o) { return o.path == q.path && o.message == q.message; });
        if (same != problems.end()) {
            ++where[static_cast<size_t>(same - problems.begin())].second;
            continue;
        }
        problems.push_back(std::move(q));
        where.push_back({std::move(in), 0});
    }
    // The places are added at the end, when the counts are known. A wrong wall material on 12
    // walls gives one message that names the first wall and says "11 more like it".
    for (size_t i = 0; i < problems.size(); ++i)
        if (!where[i].first.empty())
            problems[i].message += " (in " + where[i].first +
                                   (where[i].second ? "; " + std::to_string(where[i].second) + " more like it" : "") + ")";
    return problems;
}

Problems buildLevelFile(const fs::path& planFile, const fs::path& out) {
    std::string text, error;
    Problems problems = buildLevelText(planFile, text, out);
    // With problems nothing is written, so a level already at `out` stays as it was.
    if (!problems.empty()) return problems;
    if (!writeTextFileAtomic(out, text, error)) return {{out.string(), "", error}};
    return {};
}

}  // namespace tap::game
