#pragma once
// Timing a level to its music: the tap recorder, recorded auto-play, hand-written tap
// lists and the guide lines of building mode.
//
// ClickRecorder: while recording, stores the music time of every pointer tap of the
//   run in prefs under "ClickRecord.<level>:<n>" (n from 1), echoes it to the log and a
//   text, and keeps a transcript that it writes to SaveFile when the program quits.
//   Place it after the line in the scene: it then sees the tap that starts the run, and
//   that tap is tap 1, as auto-play expects.
// AutoClicker (on the line's object): plays the records back (time auto-play), or in
//   building mode drops a block under the line and a guide line along the segment just
//   run at every tap.
// readCTime: turns the line at the times of a comma-separated list file.
// TaperLineDestroy (on each guide line): shown while the line is near and its tap is
//   ahead; in auto mode hidden again at its tap.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/reflect/ComponentType.h"

namespace tap {
class AudioPlayer;
class UIText;
class Prefs;
}  // namespace tap

namespace tap::game {

class MainLine;
struct TimedTurn;
class TaperLineDestroy;

/// The prefs key of recorded tap `n` of the level chosen now: "ClickRecord.3:12".
std::string clickRecordKey(int n);

class ClickRecorder : public Behaviour {
    TAP_COMPONENT(ClickRecorder)
public:
    std::string SaveFile = "Assets/Velmarik/Files/AnimationSavePoint.txt";
    bool Debuging = false;
    bool SaveClicking = false;
    Ref<UIText> ShowText;
    int32_t click = 0;
    int32_t blast = 0;

    /// "To TXT File": appends every stored record to the transcript and writes it.
    void To();
    /// "DebugAll": logs every stored record.
    void Debugs();
    /// "Reset": deletes the stored records from 1 up to the first gap.
    void Reset();
    const std::string& transcript() const { return context; }

    void onBegin() override;
    void onFrame() override;
    void onQuit() override;

private:
    void record(float time);
    Ref<MainLine> line;
    std::string context;
    int32_t i = 0;
};

class AutoClicker : public Behaviour {
    TAP_COMPONENT(AutoClicker)
public:
    bool Building = false;
    SceneObject AutoBlock;
    SceneObject AutoLine;
    bool UsingTimeAutoPlay = false;
    bool AutoDestroy = false;

    /// The stored tap that time auto-play waits for next.
    int32_t nextRecord() const { return timeblast; }
    void onBegin() override;
    void onFrame() override;

private:
    Ref<MainLine> Line;
    int32_t i = 1;
    int32_t timeblast = 0;
    std::vector<Ref<TaperLineDestroy>> taperLines;
    bool scheduled_ = false;
    std::vector<std::shared_ptr<TimedTurn>> turns_;
};

class readCTime : public Behaviour {
    TAP_COMPONENT(readCTime)
public:
    std::string fileName;
    Ref<AudioPlayer> player;
    Ref<MainLine> line;

    const std::vector<float>& times() const { return clickTimes; }
    /// The list's times as the file gives them: pieces between commas, read up to the
    /// first piece that is not a number (a trailing comma is allowed); `problem` says
    /// where the reading stopped early.
    static std::vector<float> parseTimes(std::string_view text, std::string* problem = nullptr);

    void onBegin() override;
    void onFrame() override;

private:
    std::vector<float> clickTimes;
    int32_t clickIndex = 0;
    bool scheduled_ = false;
};

class TaperLineDestroy : public Behaviour {
    TAP_COMPONENT(TaperLineDestroy)
public:
    /// The tap whose recorded time this guide line belongs to (set by AutoClicker).
    int32_t ID = 0;
    /// Hide at the tap's time (AutoClicker copies its AutoDestroy here).
    bool autoHide() const { return auto_; }
    void setAutoHide(bool on) { auto_ = on; }

    void onBegin() override;
    void onFrame() override;

private:
    Ref<MainLine> line;
    bool auto_ = false;
    float Distance = 15;
    Vec3 scale{};
};

}  // namespace tap::game
