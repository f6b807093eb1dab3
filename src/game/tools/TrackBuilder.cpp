#include "game/tools/TrackBuilder.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "engine/io/JsonText.h"
#include "engine/math/Rotation.h"
#include "game/tools/HeadlessRun.h"

namespace tap::game {

using nlohmann::ordered_json;

namespace {
Vec3 direction(float headingY) { return Quat::fromEuler({0, headingY, 0}).rotate({0, 0, 1}); }

ordered_json vec(Vec3 v) {
    auto r = [](float f) { return std::round(f * 1000.0) / 1000.0; };
    return ordered_json::array({r(v.x), r(v.y), r(v.z)});
}
}  // namespace

TrackPath::TrackPath(const TrackSpec& spec) : v_(spec.speed * 5) {
    // The music starts in the frame of the start tap and the line one frame later.
    Vec3 p = spec.start - direction(spec.heading1) * static_cast<float>(spec.lead * v_);
    double t = 0;
    float h = spec.heading1;
    corners_.push_back(p);
    times_.push_back(0);
    headings_.push_back(h);
    // taps[0] starts the run; every later tap turns the line.
    double endAt = std::max(spec.end + spec.runOut, spec.taps.empty() ? 0.0 : spec.taps.back() + spec.runOut);
    for (size_t i = 1; i <= spec.taps.size(); ++i) {
        double next = i < spec.taps.size() ? spec.taps[i] : endAt;
        p = p + direction(h) * static_cast<float>((next - t) * v_);
        t = next;
        h = h == spec.heading1 ? spec.heading2 : spec.heading1;
        corners_.push_back(p);
        times_.push_back(t);
        headings_.push_back(h);
    }
}

Vec3 TrackPath::at(double musicTime) const {
    size_t k = 0;
    while (k + 1 < times_.size() && times_[k + 1] <= musicTime) ++k;
    if (k + 1 >= times_.size()) k = times_.size() - 2;
    return corners_[k] + direction(headings_[k]) * static_cast<float>((musicTime - times_[k]) * v_);
}

float TrackPath::headingAt(double musicTime) const {
    size_t k = 0;
    while (k + 1 < times_.size() && times_[k + 1] <= musicTime) ++k;
    return headings_[std::min(k, headings_.size() - 2)];
}

std::optional<TrackSpec> readTrackSpec(const std::filesystem::path& file, std::filesystem::path* base,
                                       std::string* error) {
    auto fail = [&](std::string what) -> std::optional<TrackSpec> {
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
    TrackSpec s;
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
    } catch (const nlohmann::json::exception& e) {
        return fail(std::string("a value has the wrong type (") + e.what() + ")");
    }
    return s;
}

ordered_json buildLevel(ordered_json base, const TrackSpec& spec) {
    TrackPath path(spec);
    ordered_json& objects = base["objects"];
    if (!objects.is_array()) objects = ordered_json::array();
    auto add = [&](ordered_json o) { objects.push_back(std::move(o)); };

    // Point the line at the start, at the spec's speed and headings.
    for (auto& o : objects) {
        if (!o.contains("components")) continue;
        bool isLine = false;
        for (auto& c : o["components"])
            if (c.value("type", "") == "MainLine") {
                isLine = true;
                c["Speed"] = spec.speed;
                c["Block_Foward1"] = vec({0, spec.heading1, 0});
                c["Block_Foward2"] = vec({0, spec.heading2, 0});
            }
        // Keys are added only after the walk over the components (adding moves them).
        if (isLine) {
            o["position"] = vec(spec.start);
            o["rotation"] = vec({0, spec.heading1, 0});
        }
    }

    add({{"id", "track"}, {"name", "Track"}, {"components", ordered_json::array()}});
    // One block for every straight, reaching half a unit past both corners.
    const auto& corners = path.corners();
    for (size_t i = 0; i + 1 < corners.size(); ++i) {
        Vec3 a = corners[i], b = corners[i + 1];
        Vec3 mid = (a + b) * 0.5f;
        float len = (b - a).length() + 1;
        float h = path.headingAt(path.cornerTimes()[i]);
        add({{"id", "track-block-" + std::to_string(i)},
             {"name", "Block " + std::to_string(i)},
             {"parent", "track"},
             {"position", vec({mid.x, -0.5f, mid.z})},
             {"rotation", vec({0, h, 0})},
             {"scale", vec({1, 1, len})},
             {"components",
              {{{"type", "BoxCollider"}}, {{"type", "MeshRenderer"}, {"mesh", "cube"}, {"sharedMaterial", "groundMat"}}}}});
    }
    for (size_t i = 0; i < spec.diamonds.size(); ++i) {
        Vec3 p = path.at(spec.diamonds[i]);
        add({{"id", "track-diamond-" + std::to_string(i)},
             {"name", "Diamond " + std::to_string(i + 1)},
             {"position", vec({p.x, 0.8f, p.z})},
             {"scale", vec({0.5f, 0.5f, 0.5f})},
             {"components",
              {{{"type", "BoxCollider"}, {"isTrigger", true}, {"size", vec({1.4f, 1.4f, 1.4f})}},
               {{"type", "MeshRenderer"}, {"mesh", "diamond"}, {"sharedMaterial", "diamondMat"}},
               {{"type", "Diamond"}, {"remains", "diamondRemains"}, {"PickDiamondEffect", "diamondEffect"}}}}});
    }
    for (size_t i = 0; i < spec.crowns.size(); ++i) {
        Vec3 p = path.at(spec.crowns[i]);
        add({{"id", "track-crown-" + std::to_string(i)},
             {"name", "Crown " + std::to_string(i + 1)},
             {"position", vec({p.x, 0.9f, p.z})},
             {"scale", vec({0.6f, 0.6f, 0.6f})},
             {"components",
              {{{"type", "BoxCollider"}, {"isTrigger", true}, {"size", vec({1.6f, 2, 1.6f})}},
               {{"type", "MeshRenderer"}, {"mesh", "crown"}, {"sharedMaterial", "crownMat"}},
               {{"type", "Crown"}, {"crown_icon", "crownIcon" + std::to_string(std::min<size_t>(i, 2) + 1)},
                {"CrownEffect", "crownEffect"}}}}});
    }
    for (size_t i = 0; i < spec.cameras.size(); ++i) {
        Vec3 p = path.at(spec.cameras[i].time);
        ordered_json c = {{"type", "ChangeFollowCamera"}, {"FollowCamera", "camera"}};
        for (auto& [k, v] : spec.cameras[i].fields.items()) c[k] = v;
        add({{"id", "track-camera-" + std::to_string(i)},
             {"name", "Camera Zone " + std::to_string(i + 1)},
             {"position", vec({p.x, 1, p.z})},
             {"components", {{{"type", "BoxCollider"}, {"isTrigger", true}, {"size", vec({3, 3, 3})}}, c}}});
    }
    for (size_t i = 0; i < spec.shakes.size(); ++i) {
        Vec3 p = path.at(spec.shakes[i].time);
        add({{"id", "track-shake-" + std::to_string(i)},
             {"name", "Shake Zone " + std::to_string(i + 1)},
             {"position", vec({p.x, 1, p.z})},
             {"components",
              {{{"type", "BoxCollider"}, {"isTrigger", true}, {"size", vec({2, 3, 2})}},
               {{"type", "CameraShakeTrigger"}, {"seconds", spec.shakes[i].seconds}, {"quake", spec.shakes[i].quake}}}}});
    }

    // The gate: the opening zone a second before the end zone, the gate just past it.
    float hEnd = path.headingAt(spec.end);
    Vec3 open = path.at(std::max(0.0, spec.end - 1.0)), endZone = path.at(spec.end);
    Vec3 gateAt = path.at(spec.end + 0.15);
    // The gate's own z axis runs across the track: its halves slide apart along it.
    add({{"id", "track-gate"},
         {"name", "Gate"},
         {"position", vec({gateAt.x, 0, gateAt.z})},
         {"rotation", vec({0, hEnd + 90, 0})},
         {"components", {{{"type", "Ending"}, {"Rate", 25}, {"OpenNeedTime", 0.6}, {"WinWaitTime", 1}}}}});
    for (auto [name, z] : {std::pair{"Ending_Left", -1.25f}, std::pair{"Ending_Right", 1.25f}})
        add({{"id", std::string("track-gate-") + name},
             {"name", name},
             {"parent", "track-gate"},
             {"position", vec({0, 1.5f, z})},
             {"scale", vec({0.3f, 3, 1.5f})},
             {"components", {{{"type", "MeshRenderer"}, {"mesh", "cube"}, {"sharedMaterial", "gateMat"}}}}});
    add({{"id", "track-gate-open"},
         {"name", "Gate Opening Zone"},
         {"position", vec({open.x, 1, open.z})},
         {"components",
          {{{"type", "BoxCollider"}, {"isTrigger", true}, {"size", vec({3, 3, 3})}},
           {{"type", "Ending_Open"}, {"ending", "track-gate"}}}}});
    add({{"id", "track-gate-end"},
         {"name", "End Zone"},
         {"position", vec({endZone.x, 1, endZone.z})},
         {"rotation", vec({0, hEnd, 0})},
         {"components",
          {{{"type", "BoxCollider"}, {"isTrigger", true}, {"size", vec({3, 3, 1})}},
           {{"type", "Ending_Trigger"}, {"Ending", "track-gate"}, {"crowns1", "jingle1"}, {"crowns2", "jingle2"},
            {"crowns3", "jingle3"}}}}});

    // Below everything: leaving the track ends the run.
    Vec3 lo = corners.front(), hi = corners.front();
    for (Vec3 c : corners) {
        lo = {std::min(lo.x, c.x), 0, std::min(lo.z, c.z)};
        hi = {std::max(hi.x, c.x), 0, std::max(hi.z, c.z)};
    }
    Vec3 mid = (lo + hi) * 0.5f, size = hi - lo + Vec3{60, 0, 60};
    add({{"id", "track-out"},
         {"name", "Out Of Map"},
         {"position", vec({mid.x, -12, mid.z})},
         {"components",
          {{{"type", "BoxCollider"}, {"isTrigger", true}, {"size", vec({size.x, 4, size.z})}}, {{"type", "OutMap"}}}}});
    return base;
}

bool buildLevelFile(const std::filesystem::path& specFile, const std::filesystem::path& out, std::string* error) {
    std::filesystem::path basePath;
    auto spec = readTrackSpec(specFile, &basePath, error);
    if (!spec) return false;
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
    ordered_json level = buildLevel(std::move(base), *spec);
    std::string writeError;
    if (!writeTextFileAtomic(out, jsonText(level), writeError)) {
        if (error) *error = writeError;
        return false;
    }
    return true;
}

}  // namespace tap::game
