/*
 * Turns a level plan (tap times, speed, headings, drops, things beside the track) into a scene by
 * adding objects to a base scene. readLevelPlan parses and checks the plan, TrackPath converts
 * music time into position, heading and height, and buildLevel places things by asking it where
 * the line is at a given second. The order inside buildLevel matters: the path is cut into runs,
 * the blocks made from them record where the track lies, and the scenery then keeps clear of those
 * stretches. buildLevel does not check its plan, so a caller that bypasses readLevelPlan has to
 * call checkLevelPlan first.
 */
#include "game/tools/TrackBuilder.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "engine/base/JsonText.h"
#include "engine/math/Rotation.h"
#include "game/tools/HeadlessRun.h"

namespace tap::game {

using nlohmann::ordered_json;

namespace {
// A unit vector in the ground plane; heading 0 points along +z. Its y is 0, so walking the path
// never changes height.
Vec3 direction(float headingY) { return Quat::fromEuler({0, headingY, 0}).rotate({0, 0, 1}); }

ordered_json vec(Vec3 v) {
    auto r = [](float f) { return std::round(f * 1000.0) / 1000.0; };
    return ordered_json::array({r(v.x), r(v.y), r(v.z)});
}
}  // namespace

// Builds one corner per turn plus both ends of the path. Taps at 0, 1 and 2 s with an end at 5 s
// give corners at 0, 1, 2 and 5 s; the first tap's own time is not used, as the path starts at 0.
// At least one tap is needed: without it there is no stretch for at() and headingAt() to index.
TrackPath::TrackPath(const LevelPlan& plan) : drops_(plan.drops), startY_(plan.start.y), v_(plan.speed * 5) {
    std::sort(drops_.begin(), drops_.end(), [](auto& a, auto& b) { return a.time < b.time; });
    // The music starts in the frame of the start tap and the line one frame later.
    Vec3 p = plan.start - direction(plan.heading1) * static_cast<float>(plan.lead * v_);
    // The first corner lies `lead` seconds of travel behind the start, so the line is at
    // plan.start when the music is at `lead`. At 10 units a second, a lead of 0.02 s puts it 0.2
    // units behind.
    double t = 0;
    float h = plan.heading1;
    corners_.push_back(p);
    times_.push_back(0);
    headings_.push_back(h);
    // taps[0] starts the run; every later tap turns the line.
    double endAt = std::max(plan.end + plan.runOut, plan.taps.empty() ? 0.0 : plan.taps.back() + plan.runOut);
    for (size_t i = 1; i <= plan.taps.size(); ++i) {
        double next = i < plan.taps.size() ? plan.taps[i] : endAt;
        p = p + direction(h) * static_cast<float>((next - t) * v_);
        t = next;
        h = h == plan.heading1 ? plan.heading2 : plan.heading1;
        corners_.push_back(p);
        times_.push_back(t);
        // headings_[k] is the heading from corner k to corner k + 1, so the last entry belongs to
        // no stretch and the lookups stop one short of it.
        headings_.push_back(h);
    }
}

// Finds the last corner at or before the time and walks on from it. Times past the end continue
// the final stretch, and times below 0 run backwards from the first corner. Y is the start's
// height throughout; the real height comes from levelAt. With turns at 1 and 2 s and 10 units a
// second, at(1.5) is the first turn plus 5 units along heading2.
Vec3 TrackPath::at(double musicTime) const {
    size_t k = 0;
    while (k + 1 < times_.size() && times_[k + 1] <= musicTime) ++k;
    if (k + 1 >= times_.size()) k = times_.size() - 2;
    return corners_[k] + direction(headings_[k]) * static_cast<float>((musicTime - times_[k]) * v_);
}

// The whole depth is taken off at the drop's own time, with no account of the fall. From height 0,
// drops of 3 at 4 s and 2 at 9 s give -3 at 5 s and -5 at exactly 9 s.
float TrackPath::levelAt(double musicTime) const {
    float y = startY_;
    for (auto& d : drops_)
        if (d.time <= musicTime) y -= d.depth;
    return y;
}

// At the exact time of a turn this gives the heading after it, which runsOf relies on when it asks
// at the first moment of a stretch.
float TrackPath::headingAt(double musicTime) const {
    size_t k = 0;
    while (k + 1 < times_.size() && times_[k + 1] <= musicTime) ++k;
    return headings_[std::min(k, headings_.size() - 2)];
}

std::optional<LevelPlan> readLevelPlan(const std::filesystem::path& file, std::filesystem::path* base,
                                       std::string* error) {
    auto fail = [&](std::string what) -> std::optional<LevelPlan> {
        if (error) *error = file.string() + ": " + what;
        return std::nullopt;
    };
    std::ifstream in(file, std::ios::binary);
    if (!in) return fail("cannot be read");
    std::stringstream ss;
    ss << in.rdbuf();
    nlohmann::json j = nlohmann::json::parse(ss.str(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) return fail("is not a JSON object");
    auto folder = file.parent_path();
    LevelPlan s;
    try {
        if (!j.contains("base") || !j["base"].is_string()) return fail("\"base\" (the base scene file) is missing");
        if (!j.contains("taps") || !j["taps"].is_string()) return fail("\"taps\" (the tap list file) is missing");
        if (base) *base = folder / j["base"].get<std::string>();
        std::string tapError;
        auto taps = TapList::read(folder / j["taps"].get<std::string>(), &tapError);
        if (!taps) return fail(tapError);
        if (taps->times.empty()) return fail("the tap list is empty");
        s.taps = taps->times;
        s.speed = j.value("speed", 2.0f);
        if (!(s.speed > 0)) return fail("\"speed\" must be above 0");
        s.end = j.value("end", s.taps.back() + 1.0);
        s.runOut = j.value("runOut", 2.5);
        s.lead = j.value("lead", s.lead);
        s.width = j.value("width", s.width);
        if (!(s.width > 0 && s.width <= 20)) return fail("\"width\" must be above 0 and at most 20");
        // A list shorter than three is padded with null by operator[], and reading null as a float
        // throws, so it ends as the failure in the catch below.
        if (j.contains("start")) s.start = {j["start"][0].get<float>(), j["start"][1].get<float>(), j["start"][2].get<float>()};
        s.heading1 = j.value("heading1", 0.0f);
        s.heading2 = j.value("heading2", 90.0f);
        for (auto& d : j.value("diamonds", nlohmann::json::array())) s.diamonds.push_back(d.get<double>());
        for (auto& c : j.value("crowns", nlohmann::json::array())) s.crowns.push_back(c.get<double>());
        for (auto& c : j.value("cameras", nlohmann::json::array())) {
            nlohmann::json fields = c;
            fields.erase("time");
            s.cameras.push_back({c.at("time").get<double>(), fields});
        }
        for (auto& c : j.value("shakes", nlohmann::json::array()))
            s.shakes.push_back({c.at("time").get<double>(), c.at("seconds").get<float>(), c.value("quake", 0.2f)});
        for (auto& d : j.value("drops", nlohmann::json::array())) {
            s.drops.push_back({d.at("time").get<double>(), d.at("depth").get<float>()});
            if (!(s.drops.back().depth > 0)) return fail("a drop's \"depth\" must be above 0");
        }
        if (j.contains("walls")) {
            auto& w = j["walls"];
            // The key alone turns the walls on; an empty object keeps the defaults. The ground
            // works the same way.
            s.walls.on = true;
            s.walls.material = w.value("material", s.walls.material);
            s.walls.clearance = w.value("clearance", s.walls.clearance);
            s.walls.thickness = w.value("thickness", s.walls.thickness);
            s.walls.width = w.value("width", s.walls.width);
            s.walls.height = w.value("height", s.walls.height);
        }
        if (j.contains("blocks")) {
            auto& b = j["blocks"];
            for (auto& m : b.value("materials", nlohmann::json::array()))
                s.blockMaterials.push_back({m.value("from", 0.0), m.at("material").get<std::string>()});
            s.pillarMaterial = b.value("pillarMaterial", "");
            s.pillarDepth = b.value("pillarDepth", s.pillarDepth);
        }
        if (j.contains("scenery")) {
            auto& c = j["scenery"];
            s.scenery.seed = c.value("seed", 1u);
            s.scenery.spacing = c.value("spacing", s.scenery.spacing);
            s.scenery.near = c.value("near", s.scenery.near);
            s.scenery.far = c.value("far", s.scenery.far);
            for (auto& p : c.value("pieces", nlohmann::json::array())) s.scenery.pieces.push_back(p.get<std::string>());
            // buildLevel steps along the path by the spacing, so a spacing of 0 would keep its
            // loop in place for ever.
            if (!(s.scenery.spacing > 0) || !(s.scenery.far >= s.scenery.near))
                return fail("\"scenery\" needs a spacing above 0 and far at least near");
        }
        if (j.contains("ground")) {
            s.ground.on = true;
            s.ground.y = j["ground"].value("y", s.ground.y);
            s.ground.material = j["ground"].value("material", s.ground.material);
        }
    } catch (const nlohmann::json::exception& e) {
        return fail(std::string("a value has the wrong type (") + e.what() + ")");
    }
    // Checked last, since these checks compare taps, drops and end with each other. Only the first
    // problem is reported.
    if (auto problems = checkLevelPlan(s); !problems.empty()) return fail(problems.front());
    return s;
}

namespace {
constexpr float kGravity = 9.81f;

/// Seconds the line takes to fall a drop's depth.
double fallTime(float depth) { return std::sqrt(2.0 * depth / kGravity); }

/// One straight stretch of track at one height, between corners and drops.
struct Run {
    double t0, t1;
    float heading, level;
    bool afterDrop = false;  // starts where the line lands after a drop
    bool beforeDrop = false;  // ends at the edge of a drop
    int cornerAtEnd = -1;  // the turn corner it ends at, else -1
};

// Cuts each stretch between two corners at the drops inside it. A stretch from 4 to 8 s with a
// drop at 6 s gives a run from 4 to 6 that ends at the edge and one from 6 to 8 at the lower
// level, because levelAt(6) already includes the drop. Only the last run of a stretch can end at a
// turn, and the path's final corner is no turn, hence the test on i + 2.
std::vector<Run> runsOf(const LevelPlan& plan, const TrackPath& path) {
    std::vector<double> cuts(path.cornerTimes().begin(), path.cornerTimes().end());
    std::vector<Run> runs;
    const auto& times = path.cornerTimes();
    for (size_t i = 0; i + 1 < times.size(); ++i) {
        std::vector<double> inner;
        for (auto& d : plan.drops)
            if (d.time > times[i] && d.time < times[i + 1]) inner.push_back(d.time);
        std::sort(inner.begin(), inner.end());
        double a = times[i];
        for (size_t k = 0; k <= inner.size(); ++k) {
            double b = k < inner.size() ? inner[k] : times[i + 1];
            Run r{a, b, path.headingAt(a), path.levelAt(a)};
            r.afterDrop = k > 0;
            r.beforeDrop = k < inner.size();
            bool isTurn = i + 2 < times.size();
            if (!r.beforeDrop && isTurn) r.cornerAtEnd = static_cast<int>(i + 1);
            runs.push_back(r);
            a = b;
        }
    }
    return runs;
}

// Distance on the ground plane, heights ignored. The nearest point is held inside the segment:
// from (0, 0) to (10, 0), a point at (3, 4) is 4 away and one at (12, 0) is 2 away. When a equals
// b it is the distance between two points, which the scenery uses for its spacing.
float distanceToSegment(Vec3 p, Vec3 a, Vec3 b) {
    Vec3 ab{b.x - a.x, 0, b.z - a.z}, ap{p.x - a.x, 0, p.z - a.z};
    float len2 = ab.x * ab.x + ab.z * ab.z;
    float t = len2 > 0 ? std::clamp((ap.x * ab.x + ap.z * ab.z) / len2, 0.0f, 1.0f) : 0.0f;
    float dx = ap.x - ab.x * t, dz = ap.z - ab.z * t;
    return std::sqrt(dx * dx + dz * dz);
}

/// A small generator of our own, so that the same plan makes the same scene everywhere.
struct Dice {
    uint64_t state;
    // The + 1 gives seed 0 a usable state, since this kind of generator never leaves 0.
    explicit Dice(uint32_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    double next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        // The top 53 bits over 2 to the 53rd: from 0 up to but not including 1.
        return static_cast<double>(state >> 11) / 9007199254740992.0;
    }
};
}  // namespace

std::vector<std::string> checkLevelPlan(const LevelPlan& plan) {
    std::vector<std::string> problems;
    char buf[256];
    // Equal times count too: they would make a stretch of no length.
    for (size_t i = 1; i < plan.taps.size(); ++i)
        if (plan.taps[i] <= plan.taps[i - 1]) {
            std::snprintf(buf, sizeof buf, "the tap at %g s comes no later than the tap before it", plan.taps[i]);
            problems.push_back(buf);
        }
    for (auto& d : plan.drops) {
        // The line cannot turn in the air: the next tap must wait for the landing.
        double landed = d.time + fallTime(d.depth) + 0.15;
        // `landed` includes a margin of 0.15 s after touching down, and the test starts 0.1 s
        // before the edge. A drop of 4.905 at 10 s takes 1 s to fall, so taps between 9.9 and
        // 11.15 s are refused, while the message takes the margin off and names 11.00 s.
        for (size_t i = 1; i < plan.taps.size(); ++i)
            if (plan.taps[i] > d.time - 0.1 && plan.taps[i] < landed) {
                std::snprintf(buf, sizeof buf, "the tap at %g s falls inside the drop at %g s (the line lands at %.2f s)",
                              plan.taps[i], d.time, landed - 0.15);
                problems.push_back(buf);
            }
        if (d.time <= 0 || d.time >= plan.end) {
            std::snprintf(buf, sizeof buf, "the drop at %g s is not inside the run (0 to %g s)", d.time, plan.end);
            problems.push_back(buf);
        }
    }
    return problems;
}

ordered_json buildLevel(ordered_json base, const LevelPlan& plan) {
    TrackPath path(plan);
    const float v = path.unitsPerSecond();
    // Creates the key when the base has none. The reference is used to the end, so nothing may add
    // another top-level key to `base` after this: ordered_json keeps its members in a vector, and
    // growing it can move them.
    ordered_json& objects = base["objects"];
    if (!objects.is_array()) objects = ordered_json::array();
    auto add = [&](ordered_json o) { objects.push_back(std::move(o)); };
    // The last entry in the plan's order that has begun wins, so entries belong in rising order of
    // `from`. With A from 0 and B from 20, a run starting at 19 s is all A, even if it lasts past
    // 20 s.
    auto groundMaterial = [&](double t) {
        std::string m = "groundMat";
        for (auto& b : plan.blockMaterials)
            if (b.from <= t) m = b.material;
        return m;
    };

    // Point the line at the start, at the plan's speed and headings.
    for (auto& o : objects) {
        if (!o.contains("components")) continue;
        bool isLine = false;
        for (auto& c : o["components"])
            if (c.value("type", "") == "MainLine") {
                isLine = true;
                c["Speed"] = plan.speed;
                c["Block_Foward1"] = vec({0, plan.heading1, 0});
                c["Block_Foward2"] = vec({0, plan.heading2, 0});
            }
        // Keys are added only after the walk over the components (adding moves them).
        if (isLine) {
            o["position"] = vec(plan.start);
            o["rotation"] = vec({0, plan.heading1, 0});
        }
    }

    // Blocks, walls, pillars and scenery name this object as parent by its id. It is given no
    // position of its own, and theirs are written in path coordinates.
    add({{"id", "track"}, {"name", "Track"}, {"components", ordered_json::array()}});
    const auto& corners = path.corners();
    const auto runs = runsOf(plan, path);
    const auto& W = plan.walls;
    // One block for every run: half a unit past the corners at both ends (on to the
    // wall where one stands), ending at the edge of a drop and starting again a little
    // before the line lands.
    std::vector<std::pair<Vec3, Vec3>> bands;  // where the track is, for what stands beside it
    for (size_t i = 0; i < runs.size(); ++i) {
        const Run& r = runs[i];
        Vec3 dir = direction(r.heading);
        Vec3 a = path.at(r.t0), b = path.at(r.t1);
        float back = plan.width / 2, front = plan.width / 2;
        if (r.afterDrop) {
            double lastDrop = 0;
            float depth = 0;
            for (auto& d : plan.drops)
                if (d.time <= r.t0 && d.time >= lastDrop) lastDrop = d.time, depth = d.depth;
            // Negative, so the block begins ahead of the edge: half the way the line travels
            // during the fall, at most 2 units. At 10 units a second, a drop of 4.905 carries it
            // 10 units and the block begins 2 past the edge; a drop of 0.5 carries it 3.2 and the
            // block begins 1.6 past.
            back = -std::min(2.0f, static_cast<float>(0.5 * v * fallTime(depth)));
        }
        if (r.beforeDrop) front = 0;
        if (r.cornerAtEnd >= 0 && W.on) front = W.clearance + W.thickness;
        Vec3 from = a - dir * back, to = b + dir * front;
        Vec3 mid = (from + to) * 0.5f;
        bands.push_back({a, b});
        // A block one unit high, centred 1 below the level, has its top 0.5 below the level and
        // its underside 1.5 below. Walls, gate and pillars are placed by these two heights, so
        // they have to change together.
        add({{"id", "track-block-" + std::to_string(i)},
             {"name", "Block " + std::to_string(i)},
             {"parent", "track"},
             {"position", vec({mid.x, r.level - 1, mid.z})},
             {"rotation", vec({0, r.heading, 0})},
             {"scale", vec({plan.width, 1, (to - from).length()})},
             {"components",
              {{{"type", "BoxCollider"}},
               {{"type", "MeshRenderer"}, {"mesh", "cube"}, {"sharedMaterial", groundMaterial(r.t0)}}}}});
    }
    // Walls at the outer side of every turn, where a missed tap carries the line.
    if (W.on)
        for (const Run& r : runs) {
            if (r.cornerAtEnd < 0) continue;
            Vec3 c = corners[r.cornerAtEnd];
            Vec3 at = c + direction(r.heading) * (W.clearance + W.thickness * 0.5f);
            // Half the diagonal of the wall's footprint plus 0.6 of room: a wall 4 wide and 3
            // thick gives 2.5 + 0.6 = 3.1. If another run passes closer than that at a height
            // within 3 units, the wall is left out, as it would stand in the line's way.
            float reach = std::hypot(W.width * 0.5f, W.thickness * 0.5f) + 0.6f;
            bool clear = true;
            for (const Run& o : runs) {
                if (&o == &r || std::abs(o.level - r.level) > 3) continue;
                // Exact comparison works because both times are copies of the same corner time.
                if (o.t0 == r.t1) continue;  // the run that turns away from this corner
                if (distanceToSegment(at, path.at(o.t0), path.at(o.t1)) < reach) clear = false;
            }
            if (!clear) continue;
            add({{"id", "track-wall-" + std::to_string(r.cornerAtEnd)},
                 {"name", "Wall " + std::to_string(r.cornerAtEnd)},
                 {"tag", "Wall"},
                 {"parent", "track"},
                 {"position", vec({at.x, r.level - 0.5f + W.height * 0.5f, at.z})},
                 {"rotation", vec({0, r.heading, 0})},
                 {"scale", vec({W.width, W.height, W.thickness})},
                 {"components",
                  {{{"type", "BoxCollider"}}, {{"type", "MeshRenderer"}, {"mesh", "cube"}, {"sharedMaterial", W.material}}}}});
        }
    // Pillars under the corners, down to the ground where there is one.
    if (!plan.pillarMaterial.empty())
        for (size_t i = 1; i + 1 < corners.size(); ++i) {
            double t = path.cornerTimes()[i];
            // This is the underside of the block. At level 0 over ground at -11.5, the top is -1.5
            // and the pillar is 10 long, centred at -6.5.
            float top = path.levelAt(t) - 1.5f;
            float depth = plan.ground.on ? top - plan.ground.y : plan.pillarDepth;
            if (depth <= 0) continue;
            add({{"id", "track-pillar-" + std::to_string(i)},
                 {"name", "Pillar " + std::to_string(i)},
                 {"parent", "track"},
                 {"position", vec({corners[i].x, top - depth * 0.5f, corners[i].z})},
                 {"scale", vec({0.7f, depth, 0.7f})},
                 {"components",
                  {{{"type", "MeshRenderer"}, {"mesh", "cube"}, {"sharedMaterial", plan.pillarMaterial}}}}});
        }
    for (size_t i = 0; i < plan.diamonds.size(); ++i) {
        Vec3 p = path.at(plan.diamonds[i]);
        add({{"id", "track-diamond-" + std::to_string(i)},
             {"name", "Diamond " + std::to_string(i + 1)},
             {"position", vec({p.x, path.levelAt(plan.diamonds[i]) + 0.3f, p.z})},
             {"scale", vec({0.5f, 0.5f, 0.5f})},
             {"components",
              {{{"type", "BoxCollider"}, {"isTrigger", true}, {"size", vec({1.4f, 1.4f, 1.4f})}},
               {{"type", "MeshRenderer"}, {"mesh", "diamond"}, {"sharedMaterial", "diamondMat"}},
               {{"type", "Diamond"}, {"remains", "diamondRemains"}, {"PickDiamondEffect", "diamondEffect"}}}}});
    }
    // Crowns past the third reuse the third icon: i = 3 gives crownIcon3, as i = 2 does.
    for (size_t i = 0; i < plan.crowns.size(); ++i) {
        Vec3 p = path.at(plan.crowns[i]);
        add({{"id", "track-crown-" + std::to_string(i)},
             {"name", "Crown " + std::to_string(i + 1)},
             {"position", vec({p.x, path.levelAt(plan.crowns[i]) + 0.4f, p.z})},
             {"scale", vec({0.6f, 0.6f, 0.6f})},
             {"components",
              {{{"type", "BoxCollider"}, {"isTrigger", true}, {"size", vec({1.6f, 2, 1.6f})}},
               {{"type", "MeshRenderer"}, {"mesh", "crown"}, {"sharedMaterial", "crownMat"}},
               {{"type", "Crown"}, {"crown_icon", "crownIcon" + std::to_string(std::min<size_t>(i, 2) + 1)},
                {"CrownEffect", "crownEffect"}}}}});
    }
    for (size_t i = 0; i < plan.cameras.size(); ++i) {
        Vec3 p = path.at(plan.cameras[i].time);
        ordered_json c = {{"type", "ChangeFollowCamera"}, {"FollowCamera", "camera"}};
        // The plan's fields go on after the defaults, so a plan can name another FollowCamera.
        for (auto& [k, val] : plan.cameras[i].fields.items()) c[k] = val;
        add({{"id", "track-camera-" + std::to_string(i)},
             {"name", "Camera Zone " + std::to_string(i + 1)},
             {"position", vec({p.x, path.levelAt(plan.cameras[i].time) + 0.5f, p.z})},
             {"components", {{{"type", "BoxCollider"}, {"isTrigger", true}, {"size", vec({3, 3, 3})}}, c}}});
    }
    for (size_t i = 0; i < plan.shakes.size(); ++i) {
        Vec3 p = path.at(plan.shakes[i].time);
        add({{"id", "track-shake-" + std::to_string(i)},
             {"name", "Shake Zone " + std::to_string(i + 1)},
             {"position", vec({p.x, path.levelAt(plan.shakes[i].time) + 0.5f, p.z})},
             {"components",
              {{{"type", "BoxCollider"}, {"isTrigger", true}, {"size", vec({2, 3, 2})}},
               {{"type", "CameraShakeTrigger"}, {"seconds", plan.shakes[i].seconds}, {"quake", plan.shakes[i].quake}}}}});
    }

    // The gate: the opening zone a second before the end zone, the gate just past it.
    float hEnd = path.headingAt(plan.end), yEnd = path.levelAt(plan.end) - 0.5f;
    Vec3 open = path.at(std::max(0.0, plan.end - 1.0)), endZone = path.at(plan.end);
    Vec3 gateAt = path.at(plan.end + 0.15);
    // The gate's own z axis runs across the track: its halves slide apart along it.
    add({{"id", "track-gate"},
         {"name", "Gate"},
         {"position", vec({gateAt.x, yEnd, gateAt.z})},
         {"rotation", vec({0, hEnd + 90, 0})},
         {"components", {{{"type", "Ending"}, {"Rate", 25}, {"OpenNeedTime", 0.6}, {"WinWaitTime", 1}}}}});
    for (auto [name, z] : {std::pair{"Ending_Left", -1.25f}, std::pair{"Ending_Right", 1.25f}})
        add({{"id", std::string("track-gate-") + name},
             {"name", name},
             {"parent", "track-gate"},
             {"position", vec({0, 1.5f, z})},
             {"scale", vec({0.3f, 3, 1.5f})},
             {"components", {{{"type", "MeshRenderer"}, {"mesh", "cube"}, {"sharedMaterial", "gateMat"}}}}});
    // This zone and the end zone refer to the gate by its id "track-gate", so renaming the gate
    // means changing both.
    add({{"id", "track-gate-open"},
         {"name", "Gate Opening Zone"},
         {"position", vec({open.x, path.levelAt(plan.end - 1.0) + 0.5f, open.z})},
         {"components",
          {{{"type", "BoxCollider"}, {"isTrigger", true}, {"size", vec({3, 3, 3})}},
           {{"type", "Ending_Open"}, {"ending", "track-gate"}}}}});
    add({{"id", "track-gate-end"},
         {"name", "End Zone"},
         {"position", vec({endZone.x, yEnd + 1, endZone.z})},
         {"rotation", vec({0, hEnd, 0})},
         {"components",
          {{{"type", "BoxCollider"}, {"isTrigger", true}, {"size", vec({3, 3, 1})}},
           {{"type", "Ending_Trigger"}, {"Ending", "track-gate"}, {"crowns1", "jingle1"}, {"crowns2", "jingle2"},
            {"crowns3", "jingle3"}}}}});

    // Scenery beside the track: copies of the base scene's piece templates.
    if (!plan.scenery.pieces.empty()) {
        std::map<std::string, const ordered_json*> templates;
        std::map<std::string, std::vector<const ordered_json*>> children;
        // Asked with contains first, since base["templates"] would add a missing key and could
        // move `objects`. The pointers kept here stay valid during add(), which grows a different
        // array.
        if (base.contains("templates"))
            for (auto& t : base["templates"]) {
                if (t.contains("id")) templates[t["id"].get<std::string>()] = &t;
                if (t.contains("parent")) children[t["parent"].get<std::string>()].push_back(&t);
            }
        const auto& S = plan.scenery;
        Dice dice(S.seed);
        std::vector<Vec3> placed;
        double until = plan.end + plan.runOut;
        int n = 0;
        // Steps of `spacing` units turned into seconds: 5 units at 10 a second is a piece every
        // 0.5 s.
        for (double t = 0; t < until; t += S.spacing / v) {
            Vec3 p = path.at(t);
            // Each step draws the same six numbers in the same order before anything is rejected,
            // so a dropped piece does not shift the numbers of later steps. Adding, removing or
            // reordering a draw changes the scenery that existing seeds give.
            float side = dice.next() < 0.5 ? 90.0f : -90.0f;
            float d = static_cast<float>(S.near + dice.next() * (S.far - S.near));
            Vec3 at = p + direction(path.headingAt(t) + side) * d +
                      direction(path.headingAt(t)) * static_cast<float>((dice.next() - 0.5) * S.spacing);
            // The product can round up to the full count; the modulo then brings the index back
            // into range.
            const std::string& kind = S.pieces[static_cast<size_t>(dice.next() * S.pieces.size()) % S.pieces.size()];
            float turn = static_cast<float>(dice.next() * 360), size = static_cast<float>(0.75 + dice.next() * 0.6);
            // The distance drawn clears only the piece's own stretch. Near a turn another stretch
            // may lie closer, so the whole track is tested, and then the pieces already placed.
            bool clear = true;
            for (auto& [a, b] : bands)
                if (distanceToSegment(at, a, b) < S.near) clear = false;
            for (Vec3 q : placed)
                if (distanceToSegment(at, q, q) < 2.5f) clear = false;
            auto tpl = templates.find(kind);
            if (!clear || tpl == templates.end()) continue;
            placed.push_back(at);
            std::string id = "track-scenery-" + std::to_string(n++);
            float y = plan.ground.on ? plan.ground.y : path.levelAt(t) - 1.5f;
            ordered_json o = *tpl->second;
            o["id"] = id;
            o["name"] = "Scenery " + std::to_string(n);
            o["parent"] = "track";
            o["position"] = vec({at.x, y, at.z});
            o["rotation"] = vec({0, turn, 0});
            o["scale"] = vec({size, size, size});
            add(o);
            // Its children, one level down (pieces are kept shallow).
            for (const ordered_json* c : children[kind]) {
                ordered_json k = *c;
                k["id"] = id + "-" + k.value("id", std::string("part"));
                k["parent"] = id;
                add(k);
            }
        }
    }
    if (plan.ground.on) {
        Vec3 lo = corners.front(), hi = corners.front();
        for (Vec3 c : corners) lo = {std::min(lo.x, c.x), 0, std::min(lo.z, c.z)}, hi = {std::max(hi.x, c.x), 0, std::max(hi.z, c.z)};
        // Corners that span 100 units in x give a ground 400 wide, 150 past them on either side.
        Vec3 mid = (lo + hi) * 0.5f, size = hi - lo + Vec3{300, 0, 300};
        add({{"id", "track-ground"},
             {"name", "Ground"},
             {"position", vec({mid.x, plan.ground.y, mid.z})},
             {"scale", vec({size.x, 1, size.z})},
             {"components",
              {{{"type", "MeshRenderer"}, {"mesh", "cube"}, {"sharedMaterial", plan.ground.material}, {"castShadows", false}}}}});
    }

    // Below everything: leaving the track ends the run.
    Vec3 lo = corners.front(), hi = corners.front();
    float lowest = path.levelAt(0);
    for (Vec3 c : corners) {
        lo = {std::min(lo.x, c.x), 0, std::min(lo.z, c.z)};
        hi = {std::max(hi.x, c.x), 0, std::max(hi.z, c.z)};
    }
    for (auto& d : plan.drops) lowest = std::min(lowest, path.levelAt(d.time));
    // The box is 4 high. With ground it spans from 0.5 below ground.y to 3.5 above it, so a track
    // level within that span would run through the box. Without ground, a lowest level of -5 puts
    // its centre at -17.5 and its top at -15.5.
    float outY = plan.ground.on ? plan.ground.y + 1.5f : lowest - 12.5f;
    Vec3 mid = (lo + hi) * 0.5f, size = hi - lo + Vec3{60, 0, 60};
    add({{"id", "track-out"},
         {"name", "Out Of Map"},
         {"position", vec({mid.x, outY, mid.z})},
         {"components",
          {{{"type", "BoxCollider"}, {"isTrigger", true}, {"size", vec({size.x, 4, size.z})}}, {{"type", "OutMap"}}}}});
    return base;
}

// Every failure before the write returns without touching `out`, so a plan or base that cannot be
// read leaves an existing level as it was.
bool buildLevelFile(const std::filesystem::path& planFile, const std::filesystem::path& out, std::string* error) {
    std::filesystem::path basePath;
    auto plan = readLevelPlan(planFile, &basePath, error);
    if (!plan) return false;
    std::ifstream in(basePath, std::ios::binary);
    if (!in) {
        if (error) *error = basePath.string() + ": cannot be read";
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    ordered_json base = ordered_json::parse(ss.str(), nullptr, false);
    if (base.is_discarded() || !base.is_object()) {
        if (error) *error = basePath.string() + ": is not a JSON object";
        return false;
    }
    ordered_json level = buildLevel(std::move(base), *plan);
    std::string writeError;
    if (!writeTextFileAtomic(out, jsonText(level), writeError)) {
        if (error) *error = writeError;
        return false;
    }
    return true;
}

}  // namespace tap::game
