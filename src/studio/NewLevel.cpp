/*
 * Makes a playable level folder out of one song. makeNewLevel drives the rest in a fixed order: it
 * checks the request and loads the styles, analyses the song, lets designLevel turn the proposed
 * taps into a timed plan, and only then creates the folder, dresses the base scene with
 * styledBase, writes the files, builds the level and checks it. Whatever can be refused from the
 * request or the music is refused before anything is on disk. After that a NewFolder guard removes
 * the folder on each early return, until the manifest, written last, is in place.
 */
#include "studio/NewLevel.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <functional>
#include <system_error>

#include "engine/audio/AudioClip.h"
#include "engine/base/JsonText.h"
#include "engine/io/LevelManifest.h"
#include "engine/io/Project.h"
#include "engine/io/SceneFile.h"
#include "engine/prefs/Prefs.h"
#include "engine/render/Light.h"
#include "engine/ui/UIGraphics.h"
#include "engine/world/World.h"
#include "game/line/FollowCamera.h"
#include "game/line/MainLine.h"
#include "studio/ComponentNames.h"
#include "studio/PackWrite.h"
#include "studio/Quoted.h"
#include "studio/TimingCommands.h"

namespace tap::game {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

// Leaves `out` untouched when the name is unknown, so the caller must test the result before using
// it.
bool difficultyFromName(const std::string& name, Difficulty& out) {
    if (name == "easy") out = Difficulty::Easy;
    else if (name == "normal") out = Difficulty::Normal;
    else if (name == "hard") out = Difficulty::Hard;
    else return false;
    return true;
}

// The values follow the field order of DifficultyRules: speed, width, clearance, minGap,
// dropDepth. Normal leaves the switch and shares the final return, so a value outside the enum
// gets the Normal rules too.
DifficultyRules rulesOf(Difficulty d) {
    switch (d) {
        case Difficulty::Easy: return {1.6f, 1.8f, 1.6f, 0.5, 2.0f};
        case Difficulty::Hard: return {2.4f, 1.2f, 1.2f, 0.18, 3.0f};
        case Difficulty::Normal: break;
    }
    return {2.0f, 1.5f, 1.4f, 0.3, 2.5f};
}

namespace {

constexpr double kGravity = 9.81;
double fallSeconds(float depth) { return std::sqrt(2.0 * depth / kGravity); }

// Takes a copy because nth_element reorders its input. With an even count it returns the upper of
// the two middle values: {1, 2, 3, 4} gives 3.
double median(std::vector<float> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

std::string secondsText(double s) {
    char b[32];
    std::snprintf(b, sizeof b, "%.1f s", s);
    return b;
}

}  // namespace

// Smooths the loudness between the first and last sound, then collects the runs that stay under a
// fraction of the song's median. A silent song, or one that sounds for two loudness steps or
// fewer, has no breaks.
std::vector<MusicBreak> breaksOf(const MusicAnalysis& m, double least) {
    std::vector<MusicBreak> out;
    if (m.firstSound < 0 || m.loudness.empty()) return out;
    const double step = MusicAnalysis::kLoudnessSeconds;
    // Times become indices into the loudness steps, rounded down. The loop below reads up to last
    // - 1, so the loudness must reach as far as lastSound.
    const auto first = static_cast<size_t>(m.firstSound / step), last = static_cast<size_t>(m.lastSound / step);
    if (last <= first + 2) return out;
    // Loudness over a quarter of a second, against the song's typical loudness.
    std::vector<float> smooth;
    // Two steps on each side make a window of five. It is cut short at both ends of the song and
    // divided by the steps really summed; the test on i also keeps the unsigned index from
    // wrapping below zero.
    const size_t half = 2;
    for (size_t i = first; i < last; ++i) {
        double sum = 0;
        size_t n = 0;
        for (size_t k = i >= first + half ? i - half : first; k <= std::min(last - 1, i + half); ++k) sum += m.loudness[k], ++n;
        smooth.push_back(static_cast<float>(sum / static_cast<double>(n)));
    }
    // The limit is relative to the song, so a softly mastered song is judged like a loud one. The
    // median is hardly moved by the quiet stretches being looked for, where a mean would sink with
    // them.
    const double quiet = 0.15 * median(smooth);
    for (size_t i = 0; i < smooth.size();) {
        if (smooth[i] >= quiet) {
            ++i;
            continue;
        }
        // j ends one past the last quiet step, so the break covers [i, j), and the scan goes on
        // from j. The indices count from `first`, which is added back to get song time.
        size_t j = i;
        while (j < smooth.size() && smooth[j] < quiet) ++j;
        const double a = static_cast<double>(first + i) * step, b = static_cast<double>(first + j) * step;
        // Not the song's own start or end: those are where it begins and stops.
        if (b - a >= least && i > 0 && j < smooth.size()) out.push_back({a, b});
        i = j;
    }
    return out;
}

/// A song's file name as a title: printable bytes only, at most a manifest's text.
std::string printableTitle(const std::string& stem) {
    // Bytes from 0x80 up are kept, so a UTF-8 title keeps its accented letters. A stem with
    // nothing printable in it becomes "music", so the title is never empty.
    std::string t;
    for (unsigned char c : stem)
        if (c >= 0x20 && c != 0x7f && t.size() < LevelManifest::kMaxText) t += static_cast<char>(c);
    return t.empty() ? "music" : t;
}

// The tests run from the plainest reason to the subtlest, and later ones rely on earlier ones: the
// sounding length means something only once there is a first sound, and the tempo only once the
// period is positive.
std::string beatProblem(const MusicAnalysis& m, const TapProposal& grid) {
    if (m.firstSound < 0) return "the song is silent: there is no beat to tap to";
    const double sound = m.lastSound - m.firstSound;
    if (sound < 10) return "the song sounds for only " + secondsText(sound) + ": a level needs at least 10 s of music";
    // Written as a negated comparison so that a NaN period is refused as well as zero or a
    // negative one.
    if (!(grid.period > 0))
        return "aubio follows no steady beat in it (" + std::to_string(m.beats.size()) +
               " beats found): noise or speech has no beat to tap to";
    const double bpm = 60 / grid.period;
    if (bpm < 40 || bpm > 240) {
        char b[128];
        std::snprintf(b, sizeof b, "its beat (%.0f beats a minute) is outside what a level can follow (40 to 240)", bpm);
        return b;
    }
    // A beat the music plays: most of the grid's beats have a note on them.
    size_t beats = 0, heard = 0;
    // Walks the beat grid and counts the beats with an onset within an eighth of a period on
    // either side: at 120 beats a minute the period is 0.5 s and the tolerance 0.0625 s. Beats
    // before the first sound are not counted against the song.
    for (double t = grid.phase; t < m.lastSound; t += grid.period) {
        if (t < m.firstSound) continue;
        ++beats;
        // A binary search for the first onset not before the tolerance window, so the onsets must
        // be in ascending order.
        auto it = std::lower_bound(m.onsets.begin(), m.onsets.end(), t - grid.period / 8);
        if (it != m.onsets.end() && *it <= t + grid.period / 8) ++heard;
    }
    // At least 40 % of the beats must carry a note, compared in whole numbers: of 100 beats, 40
    // pass and 39 are refused. A grid with no beat inside the sounding part is refused too.
    if (beats == 0 || heard * 10 < beats * 4) {
        char b[256];
        std::snprintf(b, sizeof b,
                      "no steady beat: only %zu of the %zu beats aubio follows have a note on them (%zu onsets in %.0f s of "
                      "sound); noise or speech has no beat to tap to",
                      heard, beats, m.onsets.size(), sound);
        return b;
    }
    return {};
}

// Thins the proposed taps first, since the rest of the plan hangs on them: the end, the straights
// that hold pickups and the camera zones are all worked out from the taps that were kept.
LevelDesign designLevel(const MusicAnalysis& m, const std::vector<double>& proposed, Difficulty difficulty) {
    const DifficultyRules rules = rulesOf(difficulty);
    LevelDesign d;
    d.breaks = breaksOf(m, 1.5);
    // One fall time serves every break, because the drop depth depends on the difficulty alone.
    const double fall = fallSeconds(rules.dropDepth);
    const double lastTurn = m.lastSound - 1.0;
    // The closed stretch begins 0.3 s before the break and lasts until the music returns or until
    // 0.4 s after the landing, whichever is later. On Normal a break from 10 to 11.5 closes 9.7 to
    // 11.5, as the landing margin would end at about 11.11.
    auto inBreak = [&](double t) {
        for (const auto& b : d.breaks)
            if (t > b.from - 0.3 && t < std::max(b.to, b.from + fall + 0.4)) return true;
        return false;
    };
    // The tap at 0 starts the run and is not a turn, which is why turns are counted as taps.size()
    // - 1. The loop starts at index 1, so the first proposed entry is passed over in its favour.
    d.taps.push_back(0);
    for (size_t i = 1; i < proposed.size(); ++i) {
        const double t = proposed[i];
        if (t < 1.0 || t > lastTurn || inBreak(t)) continue;
        // The gap is measured from the last tap kept, not the last one proposed: with a gap of
        // 0.3, taps at 2.0, 2.2 and 2.4 keep 2.0 and 2.4. The 1e-9 lets a gap that is exactly the
        // minimum survive floating-point rounding.
        if (d.taps.size() > 1 && t - d.taps.back() < rules.minGap - 1e-9) continue;
        d.taps.push_back(t);
    }
    LevelPlan& p = d.plan;
    p.taps = d.taps;
    // makeNewLevel writes the tap list and the styled base under these two names, so they must be
    // changed in both places together.
    p.tapList = "taps.txt";
    p.base = "base.json";
    p.speed = rules.speed;
    p.track.width = rules.width;
    p.walls.on = true;
    p.walls.clearance = rules.clearance;
    const double end = std::max(d.taps.back() + 1.0, m.lastSound);
    // Plan times are rounded to the millisecond, which keeps plan.json short and easy to edit by
    // hand.
    p.end = static_cast<float>(std::round(end * 1000) / 1000);
    // A fall where each break starts, a shake where the line lands.
    float depth = 0;
    for (const auto& b : d.breaks) {
        const float at = static_cast<float>(std::round(b.from * 1000) / 1000);
        p.drops.push_back({at, rules.dropDepth});
        p.shakes.push_back({static_cast<float>(std::round((b.from + fall) * 1000) / 1000), 0.5f, 0.35f});
        // The materials alternate by the count so far: the first break changes to groundMat2, the
        // second back to groundMat. The opening groundMat is inserted only after the loop, since
        // having it in the list earlier would flip this parity.
        p.blocks.materials.push_back({at, p.blocks.materials.size() % 2 ? "groundMat" : "groundMat2"});
        depth += rules.dropDepth;
    }
    if (!p.blocks.materials.empty()) p.blocks.materials.insert(p.blocks.materials.begin(), {0.0f, "groundMat"});
    p.blocks.pillarMaterial = "pillarMat";
    p.ground.on = true;
    // The ground sinks by the sum of all falls, so the track does not drop through it: two Normal
    // breaks give -9 - 5 = -14.
    p.ground.y = -9 - depth;

    // Pickups and zones in the middle of a straight, spread along the run, never on a
    // fall; one a straight.
    std::vector<double> middles;
    // Only straights between two turns count. The one that leaves the start is skipped, because
    // its first tap is at 0, and so is any whose middle lies within half a second of a fall, in
    // the air included.
    for (size_t i = 1; i < d.taps.size(); ++i) {
        const double t = (d.taps[i - 1] + d.taps[i]) / 2;
        bool nearFall = false;
        for (const auto& b : d.breaks) nearFall = nearFall || (t > b.from - 0.5 && t < b.from + fall + 0.5);
        if (d.taps[i - 1] > 0.5 && !nearFall) middles.push_back(t);
    }
    std::vector<bool> taken(middles.size(), false);
    // Gives the free straight whose middle is nearest to the wanted time and marks it taken; on a
    // tie the earlier one wins. It gives nothing once all are taken, so a short level simply gets
    // fewer pickups: 8 turns without breaks leave 7 straights, hence 3 crowns and 4 diamonds.
    auto near = [&](double want) -> std::optional<float> {
        std::optional<size_t> best;
        for (size_t i = 0; i < middles.size(); ++i)
            if (!taken[i] && (!best || std::abs(middles[i] - want) < std::abs(middles[*best] - want))) best = i;
        if (!best) return std::nullopt;
        taken[*best] = true;
        return static_cast<float>(std::round(middles[*best] * 1000) / 1000);
    };
    // Targets are fractions of the run from the first turn to the end. With from = 2 and span =
    // 100 the crowns aim at 27, 52 and 77 and the diamonds at 7, 17 and so on up to 97.
    const double from = d.taps.size() > 1 ? d.taps[1] : 1.0, span = std::max(1.0, end - from);
    // Crowns choose before diamonds, so the scarcer pickup gets the straights closest to its
    // targets. Both share `taken`, which keeps them off each other's straights.
    for (int i = 0; i < 3; ++i)
        if (auto t = near(from + span * (i + 1) / 4.0)) p.crowns.push_back(*t);
    for (int i = 0; i < 10; ++i)
        if (auto t = near(from + span * (i + 0.5) / 10.0)) p.diamonds.push_back(*t);
    // The nearest free straight can lie before one handed out earlier, so the times may come out
    // of order and are sorted here.
    std::sort(p.crowns.begin(), p.crowns.end());
    std::sort(p.diamonds.begin(), p.diamonds.end());

    // The camera moves round the line at each quarter of the run.
    struct View {
        float x, y, distance, seconds;
    };
    const View views[] = {{38, 60, 20, 1.5f}, {55, 30, 26, 1.5f}, {40, 45, 22, 2.0f}};
    for (int i = 0; i < 3; ++i) {
        // Clears the marks so that a camera zone may share a straight with a pickup. Because it is
        // done for each view, a zone depends only on its own target, at 15, 40 and 65 % of the
        // span.
        std::fill(taken.begin(), taken.end(), false);
        if (auto t = near(from + span * (i + 0.6) / 4.0)) {
            nlohmann::json fields = nlohmann::json::object();
            fields[fieldName(&ChangeFollowCamera::targetX)] = views[i].x;
            fields[fieldName(&ChangeFollowCamera::targetY)] = views[i].y;
            fields[fieldName(&ChangeFollowCamera::TargetDistance)] = views[i].distance;
            fields[fieldName(&ChangeFollowCamera::needtime)] = views[i].seconds;
            p.cameras.push_back({*t, fields});
        }
    }
    return d;
}

// ------------------------------------------------------------------ styles

std::vector<LevelStyle> bundledStyles(const fs::path& content, std::string* error) {
    // One unreadable or malformed style empties the whole list and sets the error, so a broken
    // file is reported and not quietly left out.
    std::vector<LevelStyle> styles;
    std::error_code ec;
    const fs::path dir = content / "styles";
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        if (e.path().extension() != ".json" || !e.is_regular_file(ec)) continue;
        std::string text, why;
        nlohmann::json check;
        if (!readTextFile(e.path(), text, why) || !parseJsonText(text, check, why) || !check.is_object()) {
            if (error) *error = e.path().string() + ": " + (why.empty() ? "not a style (a JSON object)" : why);
            return {};
        }
        // The text is parsed a second time into ordered_json to keep the order of its keys. This
        // parse throws on bad input, which is why the checked parse has to come first.
        styles.push_back({e.path().stem().string(), e.path(), ordered_json::parse(text)});
    }
    if (ec && error) *error = dir.string() + ": " + ec.message();
    // Directory order is unspecified. Sorting by name makes the first match and the fallback in
    // styleForTempo the same on every machine.
    std::sort(styles.begin(), styles.end(), [](auto& a, auto& b) { return a.name < b.name; });
    return styles;
}

// Ranges include their lower end and exclude the upper, so with [90, 120] and [120, 160] a song at
// 120 takes the second. A style without a usable range is passed over, and the first style serves
// when none fits. The pointer goes into `styles`, which must outlive it unchanged.
const LevelStyle* styleForTempo(const std::vector<LevelStyle>& styles, double bpm) {
    for (const auto& s : styles) {
        const auto& range = s.doc.value("tempo", ordered_json::array());
        if (range.is_array() && range.size() == 2 && range[0].is_number() && range[1].is_number() &&
            bpm >= range[0].get<double>() && bpm < range[1].get<double>())
            return &s;
    }
    return styles.empty() ? nullptr : &styles.front();
}

// Each run of other characters becomes one dash, with none at the start or end: "Neon  Sky!" gives
// "neon-sky". The result is cut at 60 characters, and is empty for a name without ASCII letters or
// digits, which the caller must handle.
std::string levelFolderName(const std::string& name) {
    std::string out;
    for (unsigned char c : name) {
        if (std::isalnum(c) && c < 0x80) out += static_cast<char>(std::tolower(c));
        else if (!out.empty() && out.back() != '-') out += '-';
        if (out.size() >= 60) break;
    }
    while (!out.empty() && out.back() == '-') out.pop_back();
    return out;
}

namespace {

/// The base scene dressed in a style, its files (textures, sounds) to copy beside it and
/// the song as its music.
struct StyledBase {
    ordered_json scene;
    std::vector<std::pair<fs::path, std::string>> copies;  // from, file name in the level folder
    LevelPlan::Scenery scenery;
};

// The pointer goes into the scene's own array, so edits through it change the scene; it holds only
// until that array grows or is replaced.
ordered_json* objectById(ordered_json& scene, const std::string& id) {
    if (!scene.contains("objects") || !scene["objects"].is_array()) return nullptr;
    for (auto& o : scene["objects"])
        if (o.is_object() && o.value("id", "") == id) return &o;
    return nullptr;
}

// Accepts a null object so that it can be chained straight onto objectById; a missing object and a
// missing component both come back as null.
ordered_json* componentOf(ordered_json* object, const std::string& type) {
    if (!object || !object->contains("components") || !(*object)["components"].is_array()) return nullptr;
    for (auto& c : (*object)["components"])
        if (c.is_object() && c.value("type", "") == type) return &c;
    return nullptr;
}

// Works on the scene in memory and copies no files: it lists them in `copies` for makeNewLevel.
// `inProject` is the level folder's path from the project folder, empty or ending in a slash, and
// is put before each asset's file name.
std::optional<StyledBase> styledBase(const LevelStyle& style, const fs::path& content, const std::string& inProject,
                                     const std::string& songFile, const std::string& name, const std::string& subtitle,
                                     const std::string& key, std::string& problem) {
    const ordered_json& s = style.doc;
    auto fail = [&](const std::string& why) {
        problem = style.file.string() + ": " + why;
        return std::nullopt;
    };
    const std::string baseName = s.value("base", "");
    auto baseFile = resolveInside(content, baseName);
    if (baseName.empty() || !baseFile) return fail("\"base\" must name a scene inside " + content.string());
    std::string text, why;
    nlohmann::json check;
    if (!readTextFile(*baseFile, text, why) || !parseJsonText(text, check, why)) return fail(why);
    StyledBase out;
    out.scene = ordered_json::parse(text);
    ordered_json& scene = out.scene;
    if (!scene.is_object()) return fail(baseName + " is not a scene");
    const std::string music = s.value("music", "music");
    bool hasMusic = false;
    if (scene.contains("assets") && scene["assets"].is_array())
        for (auto& a : scene["assets"]) {
            if (!a.is_object() || !a.contains("file") || !a["file"].is_string()) continue;
            // The style's music asset is pointed at the copy of the player's song. It is not added
            // to `copies`, because makeNewLevel copies the song itself.
            if (a.value("id", "") == music) {
                a["file"] = inProject + songFile;
                hasMusic = true;
                continue;
            }
            auto from = resolveInside(content, a["file"].get<std::string>());
            if (!from) return fail(baseName + ": the asset file " + printableName(a["file"].get<std::string>()) + " is not in the bundled game");
            // Only the file name is kept, so assets from any subfolder of the bundled game end up
            // directly beside the level.
            const std::string file = from->filename().string();
            out.copies.push_back({*from, file});
            a["file"] = inProject + file;
        }
    // Past this point the scene is known to have an assets array, which the materials loop below
    // relies on.
    if (!hasMusic) return fail(baseName + " has no music asset \"" + music + "\"");
    if (auto it = s.find("materials"); it != s.end() && it->is_object())
        for (auto& a : scene["assets"])
            if (a.is_object() && it->contains(a.value("id", ""))) a["color"] = (*it)[a.value("id", "")];
    // Settings are merged key by key, so those the style does not mention keep the base scene's
    // values.
    if (auto it = s.find("settings"); it != s.end() && it->is_object())
        for (auto& [k, v] : it->items()) scene["settings"][k] = v;
    if (auto it = s.find("sun"); it != s.end() && it->is_object())
        if (auto* light = componentOf(objectById(scene, it->value("object", "sun")), componentName<Light>())) {
            if (it->contains("color")) (*light)[fieldName(&Light::color)] = (*it)["color"];
            if (it->contains("intensity")) (*light)[fieldName(&Light::intensity)] = (*it)["intensity"];
        }
    // The line: its colours, and its own keys for the player's best results.
    ordered_json* line = nullptr;
    // If several objects carry a MainLine, the last one is used. A scene without objects makes the
    // loop run zero times and is refused just below.
    for (auto& o : scene["objects"])
        if (componentOf(&o, componentName<MainLine>())) line = componentOf(&o, componentName<MainLine>());
    if (!line) return fail(baseName + " has no line (MainLine)");
    if (auto it = s.find("line"); it != s.end() && it->is_array()) (*line)[fieldName(&MainLine::ThisLevelLineColor)] = *it;
    if (auto it = s.find("diamond"); it != s.end() && it->is_array())
        (*line)[fieldName(&MainLine::ThisLevelDiamondColor)] = *it;
    (*line)[fieldName(&MainLine::PerSet)] = key + "_per";
    (*line)[fieldName(&MainLine::DiaSet)] = key + "_dia";
    (*line)[fieldName(&MainLine::CroSet)] = key + "_cro";
    const std::string textField = fieldName(&UIText::text);
    if (auto* t = componentOf(objectById(scene, s.value("title", "levelName")), componentName<UIText>())) (*t)[textField] = name;
    if (auto* t = componentOf(objectById(scene, s.value("subtitle", "levelSub")), componentName<UIText>()))
        (*t)[textField] = subtitle;
    // The texts that stand over the sky in the run take the style's colour, so a dark sky
    // keeps them readable: "hud": {"color": [...], "texts": [object ids]}.
    if (auto it = s.find("hud"); it != s.end() && it->is_object() && it->contains("color")) {
        // These ids apply when the style names none; a "texts" array replaces them entirely.
        // Unlike the title and subtitle, which are skipped when absent, an id here that is no text
        // refuses the style.
        std::vector<std::string> texts = {"pctText", "hudDiamonds"};
        if (auto named = it->find("texts"); named != it->end() && named->is_array()) {
            texts.clear();
            for (auto& id : *named)
                if (id.is_string()) texts.push_back(id.get<std::string>());
        }
        for (const std::string& id : texts) {
            auto* t = componentOf(objectById(scene, id), componentName<UIText>());
            if (!t) return fail("\"hud\" names " + printableName(id) + ", which is no text in " + baseName);
            (*t)[fieldName(&UIText::color)] = (*it)["color"];
        }
    }
    if (auto it = s.find("scenery"); it != s.end() && it->is_object()) {
        const auto& sc = *it;
        // makeNewLevel replaces this seed with one drawn from the level's name; the other scenery
        // values reach the plan as they are.
        out.scenery.seed = sc.value("seed", 1);
        out.scenery.spacing = sc.value("spacing", 4.0f);
        out.scenery.near = sc.value("near", 5.0f);
        out.scenery.far = sc.value("far", 18.0f);
        if (sc.contains("pieces") && sc["pieces"].is_array())
            for (auto& p : sc["pieces"])
                if (p.is_string()) out.scenery.pieces.push_back(p.get<std::string>());
    }
    return out;
}

/// A folder this run made, removed again unless kept: a refusal leaves nothing behind.
class NewFolder {
public:
    bool make(const fs::path& folder, std::string& problem) {
        std::error_code ec;
        // symlink_status looks at the link itself, so a dangling link is caught here; fs::exists
        // follows links and would report nothing there.
        if (fs::is_symlink(fs::symlink_status(folder, ec))) {
            problem = printableName(folder.string()) + " is a link; a level is made in a folder of its own";
            return false;
        }
        if (fs::exists(folder, ec)) {
            problem = printableName(folder.string()) + " is there already; give another --name or --out";
            return false;
        }
        // An error here is overwritten by the next call, which fails in turn when the parent is
        // missing. Parent folders made here stay behind even when the level folder is removed.
        fs::create_directories(folder.parent_path(), ec);
        // Returns false without an error when the folder has appeared since the check above. Such
        // a folder is refused, not adopted, or the destructor would delete someone else's files.
        if (!fs::create_directory(folder, ec)) {
            problem = "cannot make " + printableName(folder.string()) + ": " + (ec ? ec.message() : "it is there");
            return false;
        }
        folder_ = folder;
        return true;
    }
    void keep() { folder_.clear(); }
    // Uses the error_code overload because an exception must not leave a destructor; a folder that
    // cannot be removed is left where it is.
    ~NewFolder() {
        std::error_code ec;
        if (!folder_.empty()) fs::remove_all(folder_, ec);
    }

private:
    // Set only once this object has created the folder; empty means there is nothing to remove.
    fs::path folder_;
};

std::string tempoText(double bpm) {
    char b[48];
    std::snprintf(b, sizeof b, "%.0f beats a minute", bpm);
    return b;
}

}  // namespace

NewLevelResult makeNewLevel(const NewLevelRequest& rq, const NewLevelProgress& progress) {
    NewLevelResult r;
    auto say = [&](const std::string& stage, double f, const std::string& line = {}) {
        if (progress) progress(stage, f, line);
    };
    // Clears the folder from the result, since NewFolder deletes it on return, so a caller should
    // go by `problem`. The reason is taken by value because some callers pass r.problem itself.
    auto refuse = [&](std::string why) {
        r.problem = std::move(why);
        r.folder.clear();
        return r;
    };
    Difficulty difficulty{};
    TapGrid grid{};
    if (!difficultyFromName(rq.difficulty, difficulty)) return refuse("--difficulty is easy, normal or hard");
    if (!tapGridFromName(rq.grid, grid)) return refuse("--grid is beats, other-beats or onsets");
    if (rq.name.empty() || rq.name.size() > 80) return refuse("--name must be 1 to 80 bytes long");
    for (unsigned char c : rq.name)
        if (c < 0x20 || c == 0x7f) return refuse("the name " + printableName(rq.name) + " holds a control character");
    const std::string key = levelFolderName(rq.name);
    if (key.empty() && rq.out.empty())
        return refuse("the name " + printableName(rq.name) + " gives no folder name (letters or digits); name one with --out");
    std::string error;
    auto styles = bundledStyles(rq.content, &error);
    if (styles.empty())
        return refuse(error.empty() ? "there are no styles in " + (rq.content / "styles").string() : error);
    // Points into `styles`, which must stay alive and unchanged until the level is built. It stays
    // null when no style was asked for, and is then chosen once the tempo is known.
    const LevelStyle* style = nullptr;
    if (!rq.style.empty()) {
        for (const auto& s : styles)
            if (s.name == rq.style) style = &s;
        if (!style) {
            std::string names;
            for (const auto& s : styles) names += (names.empty() ? "" : ", ") + s.name;
            return refuse("there is no style " + printableName(rq.style) + " (the styles: " + names + ")");
        }
    }

    // The song: read a window at a time, however long.
    std::error_code ec;
    if (!fs::is_regular_file(rq.song, ec)) return refuse(printableName(rq.song.string()) + " is not a file");
    std::shared_ptr<AudioClip> clip;
    try {
        clip = AudioClip::load(rq.song);
    } catch (const std::exception& e) {
        return refuse(e.what());
    }
    MusicAnalysis heard = analyseMusic(clip, [&](double f) { say("analysing", f); });
    TapProposalOptions o;
    o.grid = grid;
    o.minGap = rulesOf(difficulty).minGap;
    // The first turn may come no sooner than 1 s into the run and half a second after the music
    // starts: a first sound at 0.2 gives 1.0, one at 2.0 gives 2.5. The end is set only when it
    // leaves room after that.
    o.from = std::max(1.0, heard.firstSound + 0.5);
    if (heard.lastSound > 0 && heard.lastSound - 1.0 > o.from) o.to = heard.lastSound - 1.0;
    TapProposal proposal = proposeTaps(heard, o);
    if (std::string why = beatProblem(heard, proposal); !why.empty()) return refuse(why);
    if (!proposal.problem.empty()) return refuse(proposal.problem);
    r.bpm = proposal.bpm;
    LevelDesign design = designLevel(heard, proposal.taps, difficulty);
    // The start tap at 0 is among the taps, so 9 taps are the 8 turns required.
    if (design.taps.size() < 9)
        return refuse("only " + std::to_string(design.taps.size() - 1) + " turns fit the song at " + rq.difficulty +
                      " difficulty: a level needs at least 8");
    r.turns = design.taps.size() - 1;
    r.breaks = design.breaks.size();
    if (!style) style = styleForTempo(styles, proposal.bpm);
    r.style = style->name;

    // The level folder, made by this run: removed again if anything fails.
    say("building", 0);
    r.folder = rq.out.empty() ? Prefs::defaultFolder() / "levels" / key : rq.out;
    NewFolder folder;
    if (!folder.make(r.folder, r.problem)) return refuse(r.problem);
    // Both paths are made canonical before the relative path is taken, because lexically_relative
    // compares them as text and would be misled by links or "..".
    r.folder = fs::weakly_canonical(r.folder, ec);
    fs::path project = fs::weakly_canonical(projectFolderOf(r.folder / "level.json"), ec);
    std::string inProject = r.folder.lexically_relative(project).generic_string();
    // With the project at /p and the level in /p/levels/neon the prefix is "levels/neon/". When
    // the two are the same folder it is ".", which becomes empty.
    inProject = inProject.empty() || inProject == "." ? "" : inProject + "/";
    std::string ext = rq.song.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext != ".wav" && ext != ".flac" && ext != ".ogg" && ext != ".mp3") ext = ".wav";
    const std::string songFile = "music" + ext;
    // Indexed by the Difficulty value, so the order must match the enum.
    static const char* kNames[] = {"Easy", "Normal", "Hard"};
    const std::string subtitle = std::string(kNames[static_cast<int>(difficulty)]) + " \xc2\xb7 " + tempoText(proposal.bpm);
    // The key prefixes the names the player's best results are stored under, as in "neon-sky_per".
    // When the name yields none, "level" is used so that the prefix is not empty.
    auto base = styledBase(*style, rq.content, inProject, songFile, rq.name, subtitle, key.empty() ? "level" : key, r.problem);
    if (!base) return refuse(r.problem);
    design.plan.scenery = base->scenery;
    // The seed, from 0 to 99999, comes from the name, so levels in the same style get different
    // scenery. std::hash may differ between standard libraries, so the same name can give other
    // scenery on another platform.
    design.plan.scenery.seed = static_cast<int32_t>(std::hash<std::string>{}(rq.name) % 100000);

    fs::copy_file(rq.song, r.folder / songFile, ec);
    if (ec) return refuse("cannot copy the song into " + printableName(r.folder.string()) + ": " + ec.message());
    for (const auto& [from, file] : base->copies) {
        // Several assets may use the same file; skip_existing makes the later copies do nothing
        // where they would otherwise fail.
        fs::copy_file(from, r.folder / file, fs::copy_options::skip_existing, ec);
        if (ec) return refuse("cannot copy " + from.string() + ": " + ec.message());
    }
    // The tap list must hold the thinned taps the plan was designed from, not the raw proposal;
    // the proposal's other fields are kept.
    TapProposal kept = proposal;
    kept.taps = design.taps;
    r.taps = r.folder / "taps.txt";
    r.plan = r.folder / "plan.json";
    r.level = r.folder / "level.json";
    if (!writeTextFileAtomic(r.folder / "base.json", jsonText(base->scene), error) ||
        !writeTextFileAtomic(r.taps, tapListText(rq.song.filename().string(), rq.grid, kept), error) ||
        !writeTextFileAtomic(r.plan, jsonText(planJson(design.plan)), error))
        return refuse(error);
    // Works from the plan on disk, so the plan and the tap list and base it names have to be
    // written first.
    Problems problems = buildLevelFile(r.plan, r.level);
    if (!problems.empty()) return refuse("the level did not build:\n" + problemsText(problems));
    say("building", 1);

    // The check only informs: a level whose own taps lose is still kept, with the outcome in the
    // report. Only an exception during the check refuses it.
    if (!rq.check.frameRates.empty()) {
        auto taps = TapList::read(r.taps, &error);
        if (!taps) return refuse(error);
        const fs::path level = r.level;
        auto cache = std::make_shared<SceneReadCache>();
        // checkLevel calls this from several threads at once, each time with a fresh world. It
        // captures its own copy of the path and a shared pointer to one cache, so whatever else it
        // is given must bear concurrent use.
        auto load = [level, cache](World& world) {
            SceneReadOptions o;
            o.cache = cache;
            SceneLoadResult loaded = loadSceneFile(world, level, o);
            if (!loaded.ok()) return false;
            world.setScene(std::move(loaded.scene));
            return true;
        };
        try {
            r.report = checkLevel(load, *taps, rq.check, [&](const std::string& line) { say("checking", -1, line); });
        } catch (const std::exception& e) {
            return refuse(std::string("the new level does not load: ") + e.what());
        }
    }
    // The level's card: the menu and a pack show its name, its music and its check.
    LevelManifest manifest;
    manifest.level = levelIdFrom(r.folder.filename().string());
    manifest.nameEn = rq.name;
    manifest.musicTitle = printableTitle(rq.song.stem().string());
    manifest.musicFile = songFile;
    manifest.tapsFile = "taps.txt";
    // Counts the start tap too, so it is one more than r.turns.
    manifest.tapCount = static_cast<int>(design.taps.size());
    if (r.report) manifest.check = checkSummary(*r.report, rq.check);
    if (!writeTextFileAtomic(r.folder / LevelManifest::kFileName, jsonText(manifest.toJson()), error)) return refuse(error);
    // Must stay after the last step that can fail: any return before it lets the destructor remove
    // the whole folder.
    folder.keep();
    return r;
}

}  // namespace tap::game
