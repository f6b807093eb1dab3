#pragma once
// BriefAnimation: a list of brief lines ("MoveY 4 1") played against objects of the
// scene, each entry at its own second of the level's music.
//
// On its first frame it reads every line into a command name and numbers (BriefLine.h)
// and the entries' trigger times from the prefs ("SaveClick" + level + ":" + k), then
// undoes every relative entry ("Move+", "Rot+", ...) on its object, so that playing it
// later brings the object back to where the level maker placed it. From then on it
// plays the entries strictly in list order, at most one a frame, each when the music
// is within 0.1 s of its time while the run is under way.
//
// A line that does not read stops everything: the error is logged once, the reading is
// tried again on every later frame (a summary with the count is logged when the
// component goes) and no entry plays. An entry without an object, or with fewer numbers
// than its command uses, is logged and skipped (it counts as played); an entry's undo
// is skipped the same way.
//
// The trigger times are kept in the prefs, where a level maker's tools put them. The
// commands "Times From File" and "Times From Taps" store them from a tap list file
// (a BriefTimes asset) or from the taps a recorder stored ("ClickRecord." + level +
// ":" + n, tap n for entry n - 1); StoreTimesAtLoad stores the file's times when the
// level loads, for a level that carries its own times. docs/brief-scripts.md has the
// whole format.

#include <cstdint>
#include <memory>
#include <queue>
#include <string>
#include <vector>

#include "engine/reflect/ComponentType.h"
#include "game/animation/BriefTimes.h"

namespace tap::game {

class MainLine;

/// One entry: the object to act on and its brief line; the reading fills the rest.
struct Animations {
    SceneObject Obj;
    int32_t ID = 0;
    std::string Brief;
    std::string AniName;
    std::vector<float> args;
};

/// The format of one command, for tools that describe the vocabulary; the reader and
/// the player do not consult it.
struct SelfAnimation {
    std::string Aniname = "MyBrief";
    /// The command's line, each "/r" standing for one number.
    std::string aimFormat = "MoveY /r /r";
    /// Shared by every descriptor; nothing fills it.
    static std::vector<SelfAnimation> MyBrieves;
    std::queue<std::string> StandardFormats;
    int32_t argcount = 2;

    /// The places in aimFormat where "/" is followed by "r".
    int32_t GetArgCount() const;
};

class BriefAnimation : public Behaviour {
    TAP_COMPONENT(BriefAnimation)
public:
    /// The number of trigger times (and so the most entries a list may hold).
    static constexpr size_t kTimes = 10000;

    /// Entry k plays at Times[k] seconds of music; the reading fills the first entries.
    std::vector<float> Times = std::vector<float>(kTimes, 0.f);
    std::vector<Animations> animations;

    // The level maker's tools for the trigger times (see the header's comment).
    std::shared_ptr<BriefTimes> TimesFile;
    bool StoreTimesAtLoad = false;

    BriefAnimation() = default;
    ~BriefAnimation() override;

    /// The command name of entry i's line.
    std::string HandleAniname(int32_t i) const;
    /// The numbers of entry i's line; throws BriefFormatError when it does not read.
    std::vector<float> Handleargs(int32_t i) const;
    /// Performs the entry at the play position (does not move on).
    void doani();
    /// Undoes the relative command of the entry at the play position.
    void Rewind();

    /// Stores TimesFile's times as the entries' trigger times ("Times From File").
    void TimesFromFile();
    /// Stores the recorded taps 1, 2, ... as the times of entries 0, 1, ... ("Times From Taps").
    void TimesFromTaps();

    void onBegin() override;
    void onFrame() override;

    // --- for tests and tools: the player's state
    int32_t playPosition() const { return aniblast; }
    bool hasRead() const { return geted; }
    /// Frames on which the reading failed with the error logged last.
    uint64_t readFailures() const { return readFailures_; }
    const std::string& readError() const { return readError_; }

private:
    /// The reading step: trigger times, then every entry's name and numbers.
    void GetMessage();
    /// Plays (or, with `undo`, undoes) entry k; logs and skips what cannot be done.
    void perform(size_t k, bool undo);
    void noteReadFailure(const std::string& error);
    /// Stores `times` for the entries; `source` names where they came from.
    void storeTimes(const std::vector<float>& times, const std::string& source, bool tellStored);

    Ref<MainLine> line;
    int32_t aniblast = 0;
    bool geted = false;

    std::string readError_;
    uint64_t readFailures_ = 0;
    std::string describedAs_;  // for the summary when the component goes
    // What the last failed reading stopped at: the entry count, and the bad entry and
    // its text (kNoEntry: the count itself was too many).
    static constexpr size_t kNoEntry = static_cast<size_t>(-1);
    size_t failedCount_ = 0;
    size_t failedEntry_ = kNoEntry;
    std::string failedText_;
    bool sameFailure() const;
};

}  // namespace tap::game

TAP_RECORD(tap::game::Animations, {
    TAP_FIELD(Obj).help("the object the command acts on");
    TAP_FIELD(ID).hidden();
    TAP_FIELD(Brief).help("the brief line: a command name, a space, numbers separated by single spaces (\"MoveY 4 1\")");
    TAP_FIELD(AniName).hidden();
    TAP_FIELD(args).hidden();
})
