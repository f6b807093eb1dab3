// Animation clips in scene files:
//   {"id": "bob", "type": "AnimationClip", "loop": true,
//    "position": [{"time": 0, "value": [0, 0, 0]}, {"time": 1, "value": [0, 1, 0]}],
//    "euler": [...], "scale": [...]}
#include <cmath>

#include "engine/anim/AnimationClip.h"
#include "engine/assets/AssetKinds.h"

namespace {

using nlohmann::json;

// Appends the keys under `name` to `out`. A missing or null entry is an empty track, not a
// problem. A bad key is reported and reading goes on, so one pass reports the faulty keys of the
// whole track; false means something was reported.
bool readTrack(tap::AssetReadContext& in, const char* name, std::vector<tap::Vec3Key>& out) {
    const json& e = in.entry();
    auto it = e.find(name);
    if (it == e.end() || it->is_null()) return true;
    if (!it->is_array()) {
        in.problem(name, "expected an array of keys {\"time\": seconds, \"value\": [x, y, z]}");
        return false;
    }
    bool ok = true;
    for (size_t i = 0; i < it->size(); ++i) {
        const json& k = (*it)[i];
        std::string at = std::string(name) + "/" + std::to_string(i);
        auto number = [](const json& v) { return v.is_number() && std::isfinite(v.get<double>()); };
        // The order of the tests matters: [] on a const json must not be asked for a missing key,
        // so contains() comes before it, and the size is checked before the three numbers.
        if (!k.is_object() || !k.contains("time") || !number(k["time"]) || !k.contains("value") ||
            !k["value"].is_array() || k["value"].size() != 3 || !number(k["value"][0]) || !number(k["value"][1]) ||
            !number(k["value"][2])) {
            in.problem(at, "expected a key {\"time\": seconds, \"value\": [x, y, z]} with finite numbers");
            ok = false;
            continue;
        }
        tap::Vec3Key key{k["time"].get<float>(), {k["value"][0].get<float>(), k["value"][1].get<float>(), k["value"][2].get<float>()}};
        // Equal times pass and make a jump in value. A key out of order is still appended and the
        // next one is compared with it: times 0, 2, 1, 1.5 report only the third.
        if (!out.empty() && key.time < out.back().time) {
            in.problem(at + "/time", "keys must be in time order");
            ok = false;
        }
        out.push_back(key);
    }
    return ok;
}

// Writes the shape readTrack takes: the braces with string-first pairs become an object, the three
// plain numbers an array.
json writeTrack(const std::vector<tap::Vec3Key>& track) {
    json a = json::array();
    for (auto& k : track) a.push_back({{"time", k.time}, {"value", {k.value.x, k.value.y, k.value.z}}});
    return a;
}

}  // namespace

TAP_ASSET_KIND(tap::AnimationClip,
               "keyframes of local position, Euler angles and scale (\"position\", \"euler\", \"scale\": "
               "[{\"time\": s, \"value\": [x, y, z]}]), linear between keys, \"loop\" to start over") {
    kind.read = [](tap::AssetReadContext& in) -> std::shared_ptr<tap::Asset> {
        auto clip = std::make_shared<tap::AnimationClip>();
        const json& e = in.entry();
        if (e.contains("loop")) {
            if (!e["loop"].is_boolean()) {
                in.problem("loop", "expected true or false");
                return nullptr;
            }
            clip->loop = e["loop"].get<bool>();
        }
        bool ok = readTrack(in, "position", clip->position);
        // readTrack stands left of && so that it runs even when an earlier track failed, and the
        // problems of all three tracks are reported together.
        ok = readTrack(in, "euler", clip->euler) && ok;
        ok = readTrack(in, "scale", clip->scale) && ok;
        return ok ? clip : nullptr;
    };
    kind.write = [](const tap::Asset& a, tap::AssetWriteContext& out) {
        const auto& clip = static_cast<const tap::AnimationClip&>(a);
        auto& e = out.entry();
        // Only what differs from an empty clip is written; the reader takes a missing \"loop\" as
        // false and a missing track as empty.
        if (clip.loop) e["loop"] = true;
        if (!clip.position.empty()) e["position"] = writeTrack(clip.position);
        if (!clip.euler.empty()) e["euler"] = writeTrack(clip.euler);
        if (!clip.scale.empty()) e["scale"] = writeTrack(clip.scale);
    };
}
