/*
 * Plays short text commands against scene objects in time with the music. On the first frame the
 * trigger times come from the prefs and each line is split into a command name and its numbers.
 * Entries whose name ends in "+" are then undone, so that playing them later brings the object
 * back towards its authored pose. After that, onFrame compares the music time with the time of the
 * entry at aniblast, and perform looks the name up in kCommands and calls its play function. Times
 * reach the prefs through storeTimes, from a file or from recorded taps, and must be there before
 * GetMessage reads them.
 */
#include "game/animation/BriefAnimation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <string_view>

#include "engine/anim/AnimationPlayer.h"
#include "engine/audio/AudioPlayer.h"
#include "engine/audio/MusicClock.h"
#include "engine/log/Log.h"
#include "engine/physics/RigidBody.h"
#include "engine/tween/Tween.h"
#include "engine/world/World.h"
#include "game/animation/BriefLine.h"
#include "game/core/ProgramState.h"
#include "game/line/MainLine.h"

namespace tap::game {

std::vector<SelfAnimation> SelfAnimation::MyBrieves;

// Counts the places where '/' is directly followed by 'r', so "a/r/r" gives 2.
int32_t SelfAnimation::GetArgCount() const {
    int32_t n = 0;
    // Written as i + 1 < size() because size() - 1 would wrap round to a huge number for an empty
    // string.
    for (size_t i = 0; i + 1 < aimFormat.size(); ++i)
        if (aimFormat[i] == '/' && aimFormat[i + 1] == 'r') ++n;
    return n;
}

namespace {

// --- the command table: how many numbers each command uses, its play and its undo.

using Act = void (*)(SceneObject, const float*);

// One row of the table. perform hands play and undo a bare pointer to the numbers, so uses must
// cover the highest index either one reads: a function that reads a[3] needs 4.
struct Command {
    std::string_view name;
    size_t uses;
    Act play;
    // Null means there is nothing to undo, and perform then returns without a warning.
    Act undo;  // relative commands only
};

Vec3 v3(const float* a) { return {a[0], a[1], a[2]}; }
// Returns a reference into v, so callers can write one component in place as well as read it.
float& axisOf(Vec3& v, Axis axis) { return axis == Axis::X ? v.x : axis == Axis::Y ? v.y : v.z; }
Vec3 along(Axis axis, float d) {
    Vec3 v{0, 0, 0};
    axisOf(v, axis) = d;
    return v;
}

template <Axis A>
void moveAxis(SceneObject o, const float* a) { tween::moveAxis(o, A, a[0], a[1]); }
// The target is worked out when the entry plays, not when the line is read: an object at y = 2
// with "MoveY+ 3 1" heads for y = 5 from wherever it stands at that moment.
template <Axis A>
void moveAxisBy(SceneObject o, const float* a) {
    Vec3 p = o.position();
    tween::moveAxis(o, A, axisOf(p, A) + a[0], a[1]);
}
// Shifts the object at once, without a tween. With an unrotated object authored at y = 5 and
// "MoveY+ 3 1", loading puts it at y = 2 and playing takes it back to 5.
template <Axis A>
void undoMoveAxis(SceneObject o, const float* a) { o.translate(along(A, -a[0]), Space::Self); }

// rotateTo wants all three angles, so the current ones are read and one is replaced; the other two
// keep their present values as targets.
template <Axis A>
void rotAxis(SceneObject o, const float* a) {
    Vec3 e = o.eulerAngles();
    axisOf(e, A) = a[0];
    tween::rotateTo(o, e, a[1]);
}
template <Axis A>
void rotAxisBy(SceneObject o, const float* a) {
    Vec3 e = o.eulerAngles();
    axisOf(e, A) += a[0];
    tween::rotateTo(o, e, a[1]);
}
template <Axis A>
void undoRotAxis(SceneObject o, const float* a) { o.rotate(along(A, -a[0]), Space::Self); }

template <Axis A>
void scaAxis(SceneObject o, const float* a) { tween::scaleAxis(o, A, a[0], a[1]); }
template <Axis A>
void scaAxisBy(SceneObject o, const float* a) {
    Vec3 s = o.localScale();
    tween::scaleAxis(o, A, axisOf(s, A) + a[0], a[1]);
}
// Subtracts what scaAxisBy will add, and leaves the other two axes alone.
template <Axis A>
void undoScaAxis(SceneObject o, const float* a) {
    Vec3 s = o.localScale();
    axisOf(s, A) -= a[0];
    o.setLocalScale(s);
}

// Takes no numbers, and an object without an AnimationPlayer is left as it is. The undo of
// "Startani+" switches the player off at load, so that it waits for its entry.
void startAnimation(SceneObject o, const float*) {
    if (auto player = o.get<AnimationPlayer>()) player->setEnabled(true);
}

// Names match exactly, including case. A name ending in "+" is what makes onFrame call the undo at
// load, so a relative command needs both the "+" and an undo function. The single-axis scale names
// differ in stem: "ScaX" is absolute, "ScaleX+" relative. The array size must grow with each row
// added.
const std::array<Command, 29> kCommands{{
    {"Move", 4, [](SceneObject o, const float* a) { tween::moveTo(o, v3(a), a[3]); }, nullptr},
    {"Move+", 4, [](SceneObject o, const float* a) { tween::moveTo(o, o.position() + v3(a), a[3]); },
     [](SceneObject o, const float* a) { o.translate(-v3(a), Space::Self); }},
    {"MoveX", 2, &moveAxis<Axis::X>, nullptr},
    {"MoveY", 2, &moveAxis<Axis::Y>, nullptr},
    {"MoveZ", 2, &moveAxis<Axis::Z>, nullptr},
    {"MoveX+", 2, &moveAxisBy<Axis::X>, &undoMoveAxis<Axis::X>},
    {"MoveY+", 2, &moveAxisBy<Axis::Y>, &undoMoveAxis<Axis::Y>},
    {"MoveZ+", 2, &moveAxisBy<Axis::Z>, &undoMoveAxis<Axis::Z>},
    {"Rot", 4, [](SceneObject o, const float* a) { tween::rotateTo(o, v3(a), a[3]); }, nullptr},
    {"Rot+", 4, [](SceneObject o, const float* a) { tween::rotateTo(o, o.eulerAngles() + v3(a), a[3]); },
     [](SceneObject o, const float* a) { o.rotate(-v3(a), Space::Self); }},
    {"RotX", 2, &rotAxis<Axis::X>, nullptr},
    {"RotY", 2, &rotAxis<Axis::Y>, nullptr},
    {"RotZ", 2, &rotAxis<Axis::Z>, nullptr},
    {"RotX+", 2, &rotAxisBy<Axis::X>, &undoRotAxis<Axis::X>},
    {"RotY+", 2, &rotAxisBy<Axis::Y>, &undoRotAxis<Axis::Y>},
    {"RotZ+", 2, &rotAxisBy<Axis::Z>, &undoRotAxis<Axis::Z>},
    // "Scale" carries one value: every axis of the local scale goes to it.
    {"Scale", 2, [](SceneObject o, const float* a) { tween::scaleTo(o, {a[0], a[0], a[0]}, a[1]); }, nullptr},
    {"Scale+", 4, [](SceneObject o, const float* a) { tween::scaleTo(o, o.localScale() + v3(a), a[3]); },
     [](SceneObject o, const float* a) { o.setLocalScale(o.localScale() - v3(a)); }},
    {"ScaX", 2, &scaAxis<Axis::X>, nullptr},
    {"ScaY", 2, &scaAxis<Axis::Y>, nullptr},
    {"ScaZ", 2, &scaAxis<Axis::Z>, nullptr},
    {"ScaleX+", 2, &scaAxisBy<Axis::X>, &undoScaAxis<Axis::X>},
    {"ScaleY+", 2, &scaAxisBy<Axis::Y>, &undoScaAxis<Axis::Y>},
    {"ScaleZ+", 2, &scaAxisBy<Axis::Z>, &undoScaAxis<Axis::Z>},
    {"Tp", 3, [](SceneObject o, const float* a) { o.setPosition(v3(a)); }, nullptr},
    {"Active", 1, [](SceneObject o, const float* a) { o.setActive(a[0] > 0); }, nullptr},
    {"Force", 3,
     [](SceneObject o, const float* a) {
         if (auto body = o.get<RigidBody>()) body->addVelocityChange(v3(a));
     },
     nullptr},
    {"Startani", 0, &startAnimation, nullptr},
    {"Startani+", 0, &startAnimation,
     [](SceneObject o, const float*) {
         if (auto player = o.get<AnimationPlayer>()) player->setEnabled(false);
     }},
}};

// The pointer leads into the constant table, so it stays valid; null means that no command has
// this name.
const Command* findCommand(std::string_view name) {
    for (const Command& c : kCommands)
        if (c.name == name) return &c;
    return nullptr;
}

// Used for the hint in perform's warning, where an empty result means that no suggestion is shown.
std::string closestCommand(std::string_view name) {
    std::vector<std::string_view> names;
    for (const Command& c : kCommands) names.push_back(c.name);
    return closestName(name, names);
}

// Without a plural form given, an "s" is added: plural(2, "number") gives "2 numbers", and
// plural(1, "number") gives "1 number".
std::string plural(size_t n, std::string_view one, std::string_view many = {}) {
    return std::to_string(n) + " " +
           std::string(n == 1 ? one : many.empty() ? std::string(one) + "s" : std::string(many));
}
std::string entries(size_t n) { return plural(n, "entry", "entries"); }

}  // namespace

// The first failure was logged when it happened, so a total is added only if more followed. The
// text uses the description stored at that time instead of calling describe() during destruction.
BriefAnimation::~BriefAnimation() {
    if (readFailures_ > 1)
        log().error(describedAs_ + ": the brief lines failed to read on " + std::to_string(readFailures_) +
                    " frames (" + readError_ + "); nothing played");
}

// A negative index becomes a huge size_t in the cast, so at() refuses it like one past the end.
std::string BriefAnimation::HandleAniname(int32_t i) const {
    return std::string(briefName(animations.at(static_cast<size_t>(i)).Brief));
}

std::vector<float> BriefAnimation::Handleargs(int32_t i) const {
    return briefArgs(animations.at(static_cast<size_t>(i)).Brief);
}

// World::step runs onBegin before onFrame, so times stored here are in the prefs by the time
// GetMessage reads them.
void BriefAnimation::onBegin() {
    line = world().findFirst<MainLine>();
    if (!StoreTimesAtLoad) return;
    if (!TimesFile) {
        log().warning(describe() + ": StoreTimesAtLoad is on but there is no TimesFile; the prefs keep their times");
        return;
    }
    // Passing false leaves out the log line about stored times at each level load; warnings about
    // a wrong number of times still appear.
    storeTimes(TimesFile->times, "'" + TimesFile->path + "'", false);
}

// Reads the times, then the name and numbers of each entry, and throws BriefFormatError at the
// first line that fails. Entries before the bad one are already filled in by then, but onFrame
// leaves geted false, so none of them plays.
void BriefAnimation::GetMessage() {
    const size_t n = animations.size();
    // Recorded before anything can throw, because sameFailure compares against it. kNoEntry stays
    // in place when the number of entries is itself the failure.
    failedCount_ = n;
    failedEntry_ = kNoEntry;
    failedText_.clear();
    if (n > Times.size())
        throw BriefFormatError(entries(n) + ", more than the " + std::to_string(Times.size()) +
                               " trigger times a brief list holds");
    Prefs& prefs = world().prefs();
    const int32_t level = ProgramState::NowLevelId;
    for (size_t k = 0; k < n; ++k) Times[k] = prefs.getFloat(briefTimeKey(level, static_cast<int32_t>(k)));
    for (size_t k = 0; k < n; ++k) {
        const auto i = static_cast<int32_t>(k);
        animations[k].AniName = HandleAniname(i);
        try {
            animations[k].args = Handleargs(i);
        } catch (const BriefFormatError& e) {
            // Keeps the text of the bad line, so that sameFailure can tell when it has been
            // edited.
            failedEntry_ = k;
            failedText_ = animations[k].Brief;
            throw BriefFormatError("entry " + std::to_string(k) + " " + quoteBrief(animations[k].Brief) + ": " +
                                   e.what());
        }
    }
}

// Logs an error once, however many frames repeat it. If error A lasts three frames and B follows,
// the log shows A, then A's total of 3 frames, then B.
void BriefAnimation::noteReadFailure(const std::string& error) {
    if (error != readError_) {
        if (readFailures_ > 1)
            log().error(describedAs_ + ": the brief lines failed to read on " + std::to_string(readFailures_) +
                        " frames (" + readError_ + ")");
        readError_ = error;
        readFailures_ = 0;
        describedAs_ = describe();
        log().error(describedAs_ + ": " + error + "; nothing plays (it is read again when its lines change)");
    }
    ++readFailures_;
}

bool BriefAnimation::sameFailure() const {
    // The lines read in order and stop at the first bad one: while the count and that
    // line stay as they were, reading them all again fails the same way.
    if (readFailures_ == 0 || animations.size() != failedCount_) return false;
    // The list was too long, and with the count unchanged it still is.
    if (failedEntry_ == kNoEntry) return true;
    return failedEntry_ < animations.size() && animations[failedEntry_].Brief == failedText_;
}

void BriefAnimation::onFrame() {
    // Runs each frame until the lines have been read. A known failure is only counted, which
    // avoids parsing and throwing again every frame.
    if (!geted) {
        if (sameFailure()) {
            ++readFailures_;
            return;
        }
        try {
            GetMessage();
        } catch (const BriefFormatError& e) {
            noteReadFailure(e.what());
            return;
        }
        if (readFailures_ > 0) {
            log().info(describe() + ": the brief lines read after " + plural(readFailures_, "failed frame"));
            readFailures_ = 0;
            // Cleared so that the same error is logged afresh if it comes back after a good read.
            readError_.clear();
        }
        // The undo pass covers the whole list before any entry plays. Setting geted afterwards
        // keeps later frames from undoing the same entries again.
        for (size_t k = 0; k < animations.size(); ++k) {
            const std::string& name = animations[k].AniName;
            if (!name.empty() && name.back() == '+') perform(k, true);
        }
        geted = true;
    }
    // Past the last entry there is nothing left to play.
    if (aniblast < 0 || static_cast<size_t>(aniblast) >= animations.size()) return;
    const float T = Times[static_cast<size_t>(aniblast)];
    const float t = static_cast<float>(world().service<MusicClock>().now());
    const float d = T - t;
    // An entry plays within 0.1 s either side of its time, so one set for 12.0 can play from about
    // 11.9 to 12.1, and only while the line's start is set. At most one entry plays per frame:
    // three with the same time take three frames in a row.
    if (std::abs(static_cast<double>(d)) <= 0.1 && line->start) {
        doani();
        ++aniblast;
    }
}

// Plays the entry at aniblast without moving on; onFrame does the advancing. The range is checked
// again here because the method can also be called by name.
void BriefAnimation::doani() {
    if (aniblast >= 0 && static_cast<size_t>(aniblast) < animations.size()) perform(static_cast<size_t>(aniblast), false);
}

// Undoes the entry at aniblast, which is the next to play, not the last one played. aniblast stays
// put, and an absolute command is left alone.
void BriefAnimation::Rewind() {
    if (aniblast >= 0 && static_cast<size_t>(aniblast) < animations.size()) perform(static_cast<size_t>(aniblast), true);
}

// The one way from an entry to its command, for play and undo alike. A bad entry gives a warning
// and is skipped, so the entries after it still get their turn.
void BriefAnimation::perform(size_t k, bool undo) {
    const Animations& e = animations[k];
    const std::string& name = e.AniName;
    if (name.empty()) return;
    const Command* c = findCommand(name);
    auto tell = [&](const std::string& what) {
        log().warning(describe() + ": entry " + std::to_string(k) + " " + quoteBrief(e.Brief) + ": " + what);
    };
    if (!c) {
        // An unknown name is reported at play only; otherwise a misspelt "+" command would warn at
        // load as well.
        if (!undo) {
            std::string best = closestCommand(name);
            tell("no command is named " + quoteBrief(name) + (best.empty() ? "" : " (did you mean '" + best + "'?)") +
                 "; it does nothing");
        }
        return;
    }
    // Comes before the object and number checks, so undoing an absolute command raises no warnings
    // about either.
    if (undo && !c->undo) return;
    const char* what = undo ? "; its undo at load is skipped" : "; skipped";
    if (!e.Obj.alive()) {
        tell(std::string("it has no object") + what);
        return;
    }
    // Guards the raw pointer passed below. "MoveY 4" gives one number where two are used, so it is
    // skipped; numbers beyond those used are ignored.
    if (e.args.size() < c->uses) {
        tell(std::string(c->name) + " uses " + plural(c->uses, "number") + ", the line gives " +
             std::to_string(e.args.size()) + what);
        return;
    }
    (undo ? c->undo : c->play)(e.Obj, e.args.data());
}

// Writes the k-th time under entry k's key for the current level. It changes the prefs, not Times,
// so entries already read keep the times they have.
void BriefAnimation::storeTimes(const std::vector<float>& times, const std::string& source, bool tellStored) {
    Prefs& prefs = world().prefs();
    const int32_t level = ProgramState::NowLevelId;
    // With 3 times for 5 entries, 0 to 2 are stored and 3 to 4 keep their old times; with 7 times
    // for 5 entries, the last 2 are dropped. Each case has its own warning below.
    const size_t n = std::min(times.size(), animations.size());
    for (size_t k = 0; k < n; ++k) prefs.setFloat(briefTimeKey(level, static_cast<int32_t>(k)), times[k]);
    if (tellStored && n > 0)
        log().info(describe() + ": stored " + plural(n, "trigger time") + " from " + source + " into " +
                   briefTimeKey(level, 0) + (n > 1 ? " to " + briefTimeKey(level, static_cast<int32_t>(n - 1)) : ""));
    if (times.size() < animations.size())
        log().warning(describe() + ": " + plural(times.size(), "time") + " from " + source + " for " +
                      entries(animations.size()) + "; " +
                      (animations.size() - times.size() == 1
                           ? "entry " + std::to_string(times.size()) + " keeps the time"
                           : "entries " + std::to_string(times.size()) + " to " +
                                 std::to_string(animations.size() - 1) + " keep the times") +
                      " the prefs hold");
    if (times.size() > animations.size())
        log().warning(describe() + ": " + plural(times.size(), "time") + " from " + source + " for " +
                      entries(animations.size()) + "; the last " +
                      std::to_string(times.size() - animations.size()) + " were left out");
}

// Throws before touching the prefs when no file is set.
void BriefAnimation::TimesFromFile() {
    if (!TimesFile)
        throw std::runtime_error(describe() + ": TimesFile names no times file (a BriefTimes asset); nothing was stored");
    storeTimes(TimesFile->times, "'" + TimesFile->path + "'", true);
}

void BriefAnimation::TimesFromTaps() {
    Prefs& prefs = world().prefs();
    const int32_t level = ProgramState::NowLevelId;
    std::vector<float> times;
    for (size_t k = 0; k < animations.size(); ++k) {
        // Tap records count from 1 and entries from 0, so tap 1 becomes the time of entry 0.
        std::string key = tapRecordKey(level, static_cast<int32_t>(k + 1));
        // Stops at the first gap, since a later tap would land on the wrong entry: with taps 1, 2
        // and 4 recorded, just two times are stored.
        if (!prefs.hasKey(key)) break;
        times.push_back(prefs.getFloat(key));
    }
    if (times.empty())
        throw std::runtime_error(describe() + ": there is no recorded tap under " + tapRecordKey(level, 1) +
                                 "; nothing was stored");
    storeTimes(times, "the taps recorded under " + tapRecordKey(level, 1) + " on", true);
}

}  // namespace tap::game

using namespace tap::game;

TAP_REGISTER(tap::game::BriefAnimation, tap::Behaviour) {
    t.menu("Velmarik/DoreRidoz/BriefAnimations");
    t.help("Plays brief lines (\"MoveY 4 1\") against objects of the scene, each entry at its trigger time in the "
           "prefs (\"SaveClick\" + level + \":\" + entry); relative entries (\"Move+\") are undone at load. "
           "docs/brief-scripts.md has the format.");
    TAP_FIELD(Times).hidden().help("entry k plays at Times[k] seconds of music; read from the prefs on the first frame");
    TAP_FIELD(animations).header("Animations").help("the entries in playing order (ascending time): an object and a brief line each");
    TAP_FIELD(line).hidden().help("the scene's line, found at the start");
    TAP_FIELD(aniblast).hidden().help("the next entry to play");
    TAP_FIELD(geted).hidden().help("the lines are read");
    TAP_FIELD(TimesFile)
        .header("Trigger times")
        .help("a BriefTimes asset (a tap list file): its k-th time is entry k's; \"Times From File\" stores them in "
              "the prefs");
    TAP_FIELD(StoreTimesAtLoad).help("store TimesFile's times in the prefs when the level loads, before the lines are read");
    // Registered names are how timers and commands find these methods; Timers throws for a name
    // that is not registered. The second argument of each command below must match a name given
    // here.
    t.method("doani", &BriefAnimation::doani);
    t.method("Rewind", &BriefAnimation::Rewind);
    t.method("TimesFromFile", &BriefAnimation::TimesFromFile);
    t.method("TimesFromTaps", &BriefAnimation::TimesFromTaps);
    t.command("Times From File", "TimesFromFile");
    t.command("Times From Taps", "TimesFromTaps");
}
