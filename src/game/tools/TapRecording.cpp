#include "game/tools/TapRecording.h"

#include "engine/base/MessageText.h"

#include <cctype>
#include <charconv>
#include <algorithm>
#include <cmath>
#include <string_view>

#include "engine/audio/AudioPlayer.h"
#include "engine/audio/MusicClock.h"
#include "engine/log/Log.h"
#include "engine/ui/UIGraphics.h"
#include "engine/world/World.h"
#include "game/core/ProgramState.h"
#include "game/line/MainLine.h"
#include "game/tools/ToolFiles.h"

namespace tap::game {

// Writer and readers must all build their keys here. The level id is read at each call, so a
// change of level moves every later lookup to that level's records.
std::string clickRecordKey(int n) {
    return "ClickRecord." + std::to_string(ProgramState::NowLevelId) + ":" + std::to_string(n);
}

namespace {
/// |a - b| <= 0.1 s: the difference in single precision, compared in double.
// The chains of recorded turns on the line (a missed turn drops the rest of its own).
constexpr int kAutoPlayChain = 1, kTimeListChain = 2;
/// |a - b| <= 0.1 s: the difference in single precision, compared in double.
bool within(float a, float b) { return std::abs(static_cast<double>(a - b)) <= 0.1; }
}  // namespace

// --- ClickRecorder

void ClickRecorder::onBegin() { line = world().findFirst<MainLine>(); }

void ClickRecorder::onFrame() {
    // The pointer only: the space key is not recorded.
    if (!line->start) return;
    Input& in = world().input();
    if (!in.pointerDown() || !SaveClicking) return;
    // Each tap at its own music time, not the frame's: two taps in one frame are two records.
    MusicClock& clock = world().service<MusicClock>();
    // Stays false when the pointer is reported down but the frame holds no PointerDown event; the
    // tap is then recorded once, at the frame's own time.
    bool any = false;
    for (const InputEvent& e : in.frameEvents())
        if (e.type == InputEvent::Type::PointerDown) {
            record(static_cast<float>(clock.stamp(e)));
            any = true;
        }
    if (!any) record(static_cast<float>(clock.now()));
}

void ClickRecorder::record(float time) {
    click += 1;
    world().prefs().setFloat(clickRecordKey(click), time);
    const std::string text = timeText(time);
    if (Debuging) {
        log().debug(std::to_string(click) + " : " + text + "s");
        if (ShowText) ShowText->text = text;
    }
    if (!SaveFile.empty()) context += std::to_string(click) + " : " + text + "s\n";
    blast += 1;
}

// The prefs are saved whether or not there is a transcript to write.
void ClickRecorder::onQuit() {
    if (!SaveFile.empty()) writeToolFile(*this, "SaveFile", SaveFile, context);
    world().prefs().save();
}

void ClickRecorder::To() {
    Prefs& prefs = world().prefs();
    // Stops at the first number without a key: with records 1, 2 and 4 it adds two lines. They go
    // into the same text that record() fills and onQuit writes.
    for (i = 1; prefs.hasKey(clickRecordKey(i)); ++i)
        context += std::to_string(i) + ":" + timeText(prefs.getFloat(clickRecordKey(i))) + "\n";
    // An empty SaveFile is refused with a log line, as any path that is not in the project.
    writeToolFile(*this, "SaveFile", SaveFile, context);
}

void ClickRecorder::Debugs() {
    Prefs& prefs = world().prefs();
    for (i = 1; prefs.hasKey(clickRecordKey(i)); ++i)
        log().debug(std::to_string(i) + ":" + timeText(prefs.getFloat(clickRecordKey(i))));
}

void ClickRecorder::Reset() {
    Prefs& prefs = world().prefs();
    // Each round tests the next number, so deleting the current record does not end the loop
    // early.
    for (i = 1; prefs.hasKey(clickRecordKey(i)); ++i) prefs.deleteKey(clickRecordKey(i));
}

// --- AutoClicker

void AutoClicker::onBegin() {
    Line = world().findFirst<MainLine>();
    taperLines = world().findAll<TaperLineDestroy>();
    // Only guide lines that exist now are given the setting; those cloned later in building mode
    // are not passed it.
    for (auto& t : taperLines) t->setAutoHide(AutoDestroy);
}

void AutoClicker::onFrame() {
    World& w = world();
    Input& in = w.input();
    MainLine& line = *Line;

    // Building: a block under the line and a guide line along the segment just run.
    if (line.start && line.isGrounded() && (in.pointerDown() || in.keyDown(Key::Space)) && Building) {
        const Vec3 p = line.object().position();
        w.clone(AutoBlock, {p.x, p.y - 0.45f, p.z}, AutoBlock.rotation());
        SceneObject segment = line.LineBody;
        const Vec3 sp = segment.position();
        SceneObject guide = w.clone(AutoLine, {sp.x, sp.y - 0.45f, sp.z}, segment.rotation());
        const Vec3 s = segment.localScale();
        const float bz = AutoBlock.localScale().z;
        guide.setLocalScale({s.x - (s.x - 0.03f), s.y - (s.y - 0.03f), s.z - 2 * bz});
        guide.get<TaperLineDestroy>()->ID = i;
        i += 1;
    }

    // Time auto-play: the records from number 0 (never stored, so it reads 0.0 and the
    // line turns once in the first 0.1 s of the music), each a turn at its own music time
    // as a tap turns the line: on the ground, or on landing within 0.1 s after; a record
    // missed in the air stops the playback.
    // Scheduled on the first frame, before the run if need be: record 0 then turns the
    // line at the start tap's own time.
    if (Building || !UsingTimeAutoPlay) return;
    if (!scheduled_) {
        scheduled_ = true;
        Prefs& prefs = w.prefs();
        for (int n = 0; n == 0 || prefs.hasKey(clickRecordKey(n)); ++n) {
            const double r = prefs.getFloat(clickRecordKey(n));
            turns_.push_back(line.turnAt(r, kAutoPlayChain, r + 0.1, true));
        }
    }
    timeblast = 0;
    while (timeblast < static_cast<int32_t>(turns_.size()) &&
           turns_[static_cast<size_t>(timeblast)]->state == TimedTurn::State::Done)
        ++timeblast;
}

// --- readCTime

std::vector<float> readCTime::parseTimes(std::string_view text, std::string* problem) {
    std::vector<float> out;
    auto take = [&](std::string_view piece, bool last) {
        while (!piece.empty() && std::isspace(static_cast<unsigned char>(piece.front()))) piece.remove_prefix(1);
        while (!piece.empty() && std::isspace(static_cast<unsigned char>(piece.back()))) piece.remove_suffix(1);
        if (last && piece.empty()) return true;  // nothing after the last comma
        float v = 0;
        auto [ptr, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), v);
        if (piece.empty() || ec != std::errc() || ptr != piece.data() + piece.size() || !std::isfinite(v)) {
            if (problem)
                *problem = piece.empty() ? "an empty piece between two commas is not a time"
                                         : quoteText(piece) + " is not a time";
            return false;
        }
        out.push_back(v);
        return true;
    };
    size_t from = 0;
    for (size_t k = 0; k < text.size(); ++k)
        if (text[k] == ',') {
            if (!take(text.substr(from, k - from), false)) return out;
            from = k + 1;
        }
    take(text.substr(from), true);
    return out;
}

void readCTime::onBegin() {
    std::string text;
    if (!readToolFile(*this, "fileName", fileName, text)) return;  // the list stays empty
    std::string problem;
    clickTimes = parseTimes(text, &problem);
    if (!problem.empty())
        log().warning(describe() + ": " + quoteText(fileName, 200) + ": " + problem + ": the list stops there (" +
                      std::to_string(clickTimes.size()) + " times read)");
}

void readCTime::onFrame() {
    // Each time of the list turns the line at that music time, once the one before it did
    // (a time before the start turns it at the start).
    if (scheduled_) return;
    scheduled_ = true;
    double at = 0;
    for (float t : clickTimes) {
        at = std::max(at, static_cast<double>(t));
        line->turnAt(at, kTimeListChain);
    }
    clickIndex = static_cast<int32_t>(clickTimes.size());
}

// --- TaperLineDestroy

void TaperLineDestroy::onBegin() {
    line = world().findFirst<MainLine>();
    // Hiding means a scale of zero, so the real scale has to be kept before it is overwritten;
    // onFrame restores it from here.
    scale = object().localScale();
    object().setLocalScale({0, 0, 0});
}

void TaperLineDestroy::onFrame() {
    World& w = world();
    MainLine& l = *line;
    SceneObject o = object();
    const float d = distance(l.object().position(), o.position());
    const float r = w.prefs().getFloat(clickRecordKey(ID));
    const float t = static_cast<float>(w.service<MusicClock>().now());
    // For a record at 8.0 s the guide is shown until the music reaches about 7.9. From then until
    // about 8.1 the test at the end can hide it in auto mode; outside both cases the scale is left
    // as it was. A missing record reads 0, so its guide is not shown once the music runs.
    if (d <= Distance && static_cast<double>(r - t) >= 0.1) {
        o.setLocalScale(scale);
        return;
    }
    // Hidden at its tap in auto mode. Without an AutoClicker on the line's object there
    // is no auto mode: the guide line stays as it is.
    auto player = l.object().get<AutoClicker>();
    if (auto_ && player && !player->Building && l.start && within(t, r)) o.setLocalScale({0, 0, 0});
}

}  // namespace tap::game

using namespace tap::game;

TAP_REGISTER(tap::game::ClickRecorder, tap::Behaviour) {
    t.menu("Velmarik/DoreRidoz/ClickRecorder");
    t.help("Records the music time of every tap of the run under \"ClickRecord.<level>:<n>\" and keeps a "
           "transcript, written to SaveFile when the program quits. Place it after the line: the tap that "
           "starts the run is then tap 1.");
    TAP_FIELD(SaveFile).help("the transcript file, inside the project folder; empty: no transcript");
    TAP_FIELD(Debuging).help("echo each recorded tap to the log and to ShowText");
    TAP_FIELD(SaveClicking).help("recording is on");
    TAP_FIELD(ShowText).help("shows the time of the last recorded tap while Debuging");
    TAP_FIELD(click).hidden();
    TAP_FIELD(blast).hidden();
    TAP_FIELD(line).hidden();
    TAP_FIELD(context).hidden();
    TAP_FIELD(i).hidden();
    t.method("To", &ClickRecorder::To);
    t.method("Debugs", &ClickRecorder::Debugs);
    t.method("Reset", &ClickRecorder::Reset);
    // The second string of a command is the name given to t.method above; the two must stay equal.
    t.command("To TXT File", "To");
    t.command("DebugAll", "Debugs");
    t.command("Reset", "Reset");
}

TAP_REGISTER(tap::game::AutoClicker, tap::Behaviour) {
    t.menu("Velmarik/DoreRidoz/AutoPlayer");
    t.help("On the line's object. Plays the recorded taps back (time auto-play), or in building mode drops a "
           "block and a guide line at every tap.");
    TAP_FIELD(Building).help("building mode: drop markers at taps instead of playing back");
    TAP_FIELD(AutoBlock).help("marker block cloned under the line at each tap in building mode");
    TAP_FIELD(AutoLine).help("guide line cloned along the segment at each tap; carries a TaperLineDestroy");
    TAP_FIELD(UsingTimeAutoPlay).help("turn the line at the recorded times (when not building)");
    TAP_FIELD(AutoDestroy).help("guide lines hide at their tap's time");
    TAP_FIELD(Line).hidden();
    TAP_FIELD(i).hidden();
    TAP_FIELD(timeblast).hidden();
    TAP_FIELD(taperLines).hidden();
}

TAP_REGISTER(tap::game::readCTime, tap::Behaviour) {
    t.menu("Velmarik/DoreRidoz/readCTime");
    t.help("Turns the line at the times of a hand-written list: seconds separated by commas (\"1.5,2,2.75\").");
    TAP_FIELD(fileName).help("the list file, inside the project folder");
    TAP_FIELD(clickTimes).hidden();
    TAP_FIELD(player).help("the level's music player (the times are music times: the level's music clock, its delay included)");
    TAP_FIELD(clickIndex).hidden();
    TAP_FIELD(line).help("the line to turn");
}

TAP_REGISTER(tap::game::TaperLineDestroy, tap::Behaviour) {
    t.menu("Velmarik/DoreRidoz/TaperLineDestroy");
    t.help("A guide line: shown while the line is within 15 units and its tap is at least 0.1 s ahead; in "
           "auto mode hidden at its tap.");
    TAP_FIELD(line).hidden();
    TAP_FIELD(ID).help("the tap number whose recorded time this guide line shows (set by AutoClicker; kept "
                       "in the scene so guide lines of a building run can be kept)");
    // auto is a C++ keyword, so the member can't bear the name it is registered under and is
    // registered by hand.
    t.field(&TaperLineDestroy::auto_, "auto").hidden();
    TAP_FIELD(Distance).hidden();
    TAP_FIELD(scale).hidden();
}
