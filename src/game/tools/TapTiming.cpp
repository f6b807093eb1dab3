/*
 * Measures how far the taps of a run fell from the level's tap list, draws the result and turns
 * its median into a music delay. RunTaps gathers stamped tap times while the line runs and raises
 * a version number. TapErrorBar polls that number and redraws from tapErrors when it has moved,
 * and CalibrateFromRun reads the errors the bar last computed. TapListRecording adds a RunTaps to
 * scenes with a line and is handed the list whenever taps are added, so that it can be written out
 * later.
 */
#include "game/tools/TapTiming.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "engine/audio/MusicClock.h"
#include "engine/base/JsonText.h"
#include "engine/io/SceneFile.h"
#include "engine/log/Log.h"
#include "engine/ui/UIGraphics.h"
#include "engine/ui/UIRect.h"
#include "engine/world/World.h"
#include "game/line/MainLine.h"
#include "game/core/TapList.h"
#include "game/tools/ToolFiles.h"

namespace tap::game {

namespace fs = std::filesystem;

// --- errors

TapErrors tapErrors(const std::vector<double>& taps, const std::vector<double>& list, double window) {
    // Matching is to the nearest time, not one to one: two taps close to the same list time are
    // both measured against it. With nothing in the list after its start, every tap after the
    // start counts as unmatched, and median and spread stay NAN.
    TapErrors out;
    if (list.size() < 2) {
        out.unmatched = taps.size() > 1 ? taps.size() - 1 : 0;
        return out;
    }
    std::vector<double> sorted(list.begin() + 1, list.end());
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 1; i < taps.size(); ++i) {
        const double t = taps[i];
        // The nearest time is either the first one not before the tap or the one preceding that;
        // on a tie the earlier wins. With list times 1.0 and 1.5, a tap at 1.25 is measured
        // against 1.0, an error of +0.25, which the default window still accepts.
        auto it = std::lower_bound(sorted.begin(), sorted.end(), t);
        double best = it == sorted.end() ? sorted.back() : *it;
        if (it != sorted.begin() && std::abs(*(it - 1) - t) <= std::abs(best - t)) best = *(it - 1);
        if (std::abs(t - best) <= window) out.errors.push_back(t - best);
        else ++out.unmatched;
    }
    if (out.errors.empty()) return out;
    std::vector<double> e = out.errors;
    std::sort(e.begin(), e.end());
    const size_t n = e.size();
    out.median = n % 2 ? e[n / 2] : (e[n / 2 - 1] + e[n / 2]) / 2;
    double mean = 0;
    for (double x : e) mean += x;
    mean /= static_cast<double>(n);
    double var = 0;
    for (double x : e) var += (x - mean) * (x - mean);
    out.spread = std::sqrt(var / static_cast<double>(n));
    return out;
}

// Taps 0.034 s late in a run without delay give -3.4, rounded to -3 hundredths; with a delay of
// 0.05 s applied they give 1.6, rounded to 2. A zero or negative applied delay adds nothing back.
int32_t calibratedHundredths(double medianError, float appliedDelay) {
    const double base = appliedDelay > 0 ? appliedDelay : 0.0;
    return static_cast<int32_t>(std::lround((base - medianError) * 100));
}

float appliedDelayOf(World& world) {
    for (auto& s : world.findAll<SynMusicDelay>())
        if (s->applied()) return s->appliedDelay();
    return 0;
}

// --- RunTaps

void RunTaps::onBegin() { line = world().findFirst<MainLine>(); }

void RunTaps::onFrame() {
    World& w = world();
    MainLine& l = *line;
    MusicClock& clock = w.service<MusicClock>();
    const double now = clock.now();
    // The small tolerance keeps rounding in the clock from passing for a rewind. The start tap
    // stays whatever the time, since entry 0 has to remain the start.
    if (now + 1e-6 < lastNow_ && taps_.size() > 1) {
        // The music was set back (a revival): what came after belongs to the attempt that died.
        const size_t before = taps_.size();
        while (taps_.size() > 1 && taps_.back() > now) taps_.pop_back();
        if (taps_.size() != before) ++version_;
    }
    lastNow_ = now;
    const bool running = l.start && !l.Over && !l.Win;
    bool changed = false;
    bool first = true;
    for (const InputEvent& e : w.input().frameEvents()) {
        const bool press = e.type == InputEvent::Type::PointerDown ||
                           (e.type == InputEvent::Type::KeyDown && e.key == Key::Space);
        if (!press || !running) continue;
        if (!wasRunning_) {
            // The frame the run (re)started: its first press started it. It is the start
            // tap of the list only the first time; a revival's resume tap turns nothing.
            if (first && taps_.empty()) {
                taps_.push_back(clock.stamp(e));
                changed = true;
            }
            first = false;
            continue;
        }
        taps_.push_back(clock.stamp(e));
        changed = true;
    }
    // A run that started while this looked the other way still gets its start tap.
    if (running && !wasRunning_ && taps_.empty()) {
        // Without an entry here the first turn would take index 0 and be left out of the
        // comparison.
        taps_.push_back(0);
        changed = true;
    }
    wasRunning_ = running;
    if (changed) {
        ++version_;
        if (auto* rec = w.findService<TapListRecording>()) rec->changed(*this);
    }
}

// --- TapErrorBar

void TapErrorBar::onBegin() {
    std::string path = TapList;
    if (path.empty()) {
        // The kit keeps a level's tap list beside its scene.
        const SceneSource* src = world().scene().findData<SceneSource>();
        if (!src || src->file.empty()) return;
        std::error_code ec;
        // readToolFile takes a path relative to the project folder, so the level's own path has to
        // be rewritten. Both sides are made canonical first, or one folder spelled in two ways
        // would give a wrong relative path. A level outside the folder yields a path that climbs
        // out, which is refused there.
        const fs::path folder = fs::weakly_canonical(projectFolderOf(*this), ec);
        const fs::path beside = fs::weakly_canonical(src->file, ec).parent_path() / "taps.txt";
        path = beside.lexically_relative(folder).generic_string();
    }
    std::string text;
    if (!readToolFile(*this, "TapList", path, text)) return;
    std::string error;
    auto list = TapList::parse(text, path, &error);
    if (!list) {
        log().error(describe() + ": " + error);
        return;
    }
    list_ = list->times;
}

void TapErrorBar::onFrame() {
    auto runs = world().findFirst<RunTaps>();
    // shownVersion_ starts at the largest value, so the first frame draws even while the run's
    // version is still 0.
    if (!runs || runs->version() == shownVersion_) return;
    shownVersion_ = runs->version();
    show(runs->taps());
}

void TapErrorBar::show(const std::vector<double>& taps) {
    for (SceneObject o : ticks_) o.destroy();
    ticks_.clear();
    if (!list_) {
        shown_ = {};
        if (Summary) Summary->text = "no tap list to compare with";
        return;
    }
    shown_ = tapErrors(taps, *list_);
    if (Summary) {
        char buf[160];
        if (shown_.errors.empty())
            std::snprintf(buf, sizeof buf, "no taps to compare");
        else
            std::snprintf(buf, sizeof buf, "median %+.0f ms · spread %.0f ms · %zu taps", shown_.median * 1000,
                          shown_.spread * 1000, shown_.errors.size());
        Summary->text = buf;
    }
    UIRect& strip = *Strip;
    const float half = strip.size.x / 2;
    for (double e : shown_.errors) {
        SceneObject tick = world().clone(Tick, {}, {}, strip.object());
        tick.setActive(true);
        // Errors beyond Range pile up at the ends of the strip. On a strip 400 wide with Range
        // 0.1, an error of 0.05 s lands at 100 and one of 0.2 s at 200.
        const float at = static_cast<float>(std::clamp(e / Range, -1.0, 1.0));
        tick.get<UIRect>()->anchorPosition = {at * half, 0};
        if (auto image = tick.get<UIImage>()) image->color = e < 0 ? EarlyColor : LateColor;
        ticks_.push_back(tick);
    }
}

// --- CalibrateFromRun

std::optional<int32_t> CalibrateFromRun::offer() const {
    const TapErrors& e = Bar->shown();
    // Unmatched taps do not count towards MinTaps. It has to be at least 1, since the median of no
    // errors is NAN.
    if (static_cast<int32_t>(e.errors.size()) < MinTaps) return std::nullopt;
    return calibratedHundredths(e.median, appliedDelayOf(world()));
}

void CalibrateFromRun::Calibrate() {
    auto n = offer();
    if (!n) return;
    Music_Delay_UI::setHundredths(*n);
    if (DelayPanel) DelayPanel->Set();
    // Stops onFrame from writing the offer over the confirmation below.
    done_ = true;
    if (Label) Label->text = "Music delay set to " + Music_Delay_UI::text(*n);
}

void CalibrateFromRun::onFrame() {
    if (done_ || !Label) return;
    auto n = offer();
    Label->text = n ? "Calibrate from this run: " + Music_Delay_UI::text(*n) : "Too few taps to calibrate";
}

// --- TapListRecording

TapListRecording::TapListRecording(World& world) { sceneLoaded(world.scene()); }

void TapListRecording::sceneLoaded(Scene& scene) {
    // The constructor also calls this, for the scene the world already holds. A scene without a
    // line gets no recorder, because RunTaps reads its line every frame.
    if (!scene.findFirst<MainLine>()) return;
    SceneObject o = scene.create("Tap List Recording");
    o.add<RunTaps>();
}

void TapListRecording::changed(const RunTaps& run) {
    if (!run.taps().empty()) last_ = run.taps();
}

bool TapListRecording::write(const fs::path& file, std::string& error) const {
    std::ostringstream out;
    out << "# Taps recorded by tapline play: music times in seconds, one a line.\n"
           "# The first tap starts the run; every other one turns the line.\n";
    char buf[32];
    for (double t : last_) {
        // Milliseconds are kept: 12.34567 is written as 12.346.
        std::snprintf(buf, sizeof buf, "%.3f\n", t);
        out << buf;
    }
    return writeTextFileAtomic(file, out.str(), error);
}

}  // namespace tap::game

using namespace tap::game;

TAP_REGISTER(tap::game::RunTaps, tap::Behaviour) {
    t.menu("Tapline/Timing/RunTaps");
    t.help("Keeps the music time of every tap of the run (the start tap first), for the error bar and tap "
           "lists. Place it after the line.");
    // Hidden because onBegin looks the line up itself.
    TAP_FIELD(line).hidden();
}

TAP_REGISTER(tap::game::TapErrorBar, tap::Behaviour) {
    t.menu("Tapline/Timing/TapErrorBar");
    t.help("On the result screen: a tick for each tap of the run against the level's tap list, early to the "
           "left and late to the right of the centre line, with the median and the spread in milliseconds.");
    TAP_FIELD(TapList).help("the level's tap list, inside the project folder; empty: taps.txt beside the level");
    TAP_FIELD(Strip).help("the strip the ticks are laid across");
    TAP_FIELD(Tick).help("template of a tick (UIRect and UIImage)");
    TAP_FIELD(Summary).help("the median and the spread in milliseconds");
    TAP_FIELD(Range).help("seconds from the centre line to either end of the strip").range(0.01f, 1);
    TAP_FIELD(EarlyColor);
    TAP_FIELD(LateColor);
}

TAP_REGISTER(tap::game::CalibrateFromRun, tap::Behaviour) {
    t.menu("Tapline/Timing/CalibrateFromRun");
    t.help("A button that sets the music delay from the median tap error of the run, in 0.01 s steps.");
    TAP_FIELD(Bar).help("the error bar whose taps it uses");
    TAP_FIELD(Label).help("the button's text: the delay it would set");
    TAP_FIELD(DelayPanel).help("the delay panel to refresh (optional)");
    TAP_FIELD(MinTaps).help("taps needed before it offers a delay");
    t.method("Calibrate", &CalibrateFromRun::Calibrate);
}
