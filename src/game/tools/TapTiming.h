#pragma once
// How a player's taps fell against the level's tap list, for the result screen.
//
// RunTaps (on an object after the line): the music times of the run's taps, each at its
//   own stamped time; the start tap first. A revival drops the taps past the point the
//   music was set back to, so the list is the path that was played.
// TapErrorBar (on the result screen): a strip of ticks around a centre line, one per
//   tap, early to the left and late to the right, with the median and the spread.
// CalibrateFromRun (on a button): sets the music delay from the median error, in the
//   delay's 0.01 s steps.
//
// TapListRecording: a world's record of its runs' taps (`tapline play --record`): it
// places a RunTaps in every scene the world loads and keeps the taps of the last run.

#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/reflect/ComponentType.h"
#include "engine/world/Service.h"
#include "game/tools/MusicDelay.h"

namespace tap {
class UIText;
class UIRect;
}  // namespace tap

namespace tap::game {

class MainLine;

/// Each tap after the start against the nearest time of the tap list after its start.
struct TapErrors {
    /// Tap minus the list's time, seconds (positive: late), in the order of the taps.
    std::vector<double> errors;
    /// Taps with no list time within `window`.
    size_t unmatched = 0;
    double median = NAN;
    /// The standard deviation of the errors.
    double spread = NAN;
};
TapErrors tapErrors(const std::vector<double>& taps, const std::vector<double>& list, double window = 0.25);

/// The music delay, in hundredths of a second, that makes up for taps that were
/// `medianError` late in a run played with `appliedDelay`: a late player needs the line
/// later (a negative delay). A positive delay runs the clock, and the taps' times with
/// it, that much ahead of the music, so it is added back.
int32_t calibratedHundredths(double medianError, float appliedDelay);

/// The delay of a music-delay scene's run: what SynMusicDelay applied, 0 without one.
float appliedDelayOf(World& world);

class RunTaps : public Behaviour {
    TAP_COMPONENT(RunTaps)
public:
    /// The run's taps in music time, the start tap first.
    const std::vector<double>& taps() const { return taps_; }
    /// Changes whenever the list does.
    uint64_t version() const { return version_; }

    void onBegin() override;
    void onFrame() override;

private:
    Ref<MainLine> line;
    std::vector<double> taps_;
    uint64_t version_ = 0;
    bool wasRunning_ = false;
    double lastNow_ = 0;
};

class TapErrorBar : public Behaviour {
    TAP_COMPONENT(TapErrorBar)
public:
    /// The level's tap list, inside the project folder; empty: taps.txt beside the
    /// level's scene file.
    std::string TapList;
    /// The strip: ticks are made under it, across its width.
    Ref<UIRect> Strip;
    /// A tick: cloned under the strip for each tap (a UIRect and a UIImage).
    SceneObject Tick;
    /// The median and the spread in milliseconds.
    Ref<UIText> Summary;
    /// Seconds from the centre line to either end of the strip.
    float Range = 0.1f;
    Rgba EarlyColor{0.45f, 0.75f, 1, 1};
    Rgba LateColor{1, 0.62f, 0.3f, 1};

    /// The errors shown now (empty before the result screen shows).
    const TapErrors& shown() const { return shown_; }
    bool hasTapList() const { return list_.has_value(); }

    void onBegin() override;
    void onFrame() override;

private:
    void show(const std::vector<double>& taps);
    std::optional<std::vector<double>> list_;
    TapErrors shown_;
    std::vector<SceneObject> ticks_;
    uint64_t shownVersion_ = ~0ull;
};

class CalibrateFromRun : public Behaviour {
    TAP_COMPONENT(CalibrateFromRun)
public:
    Ref<TapErrorBar> Bar;
    /// The button's text: the delay it would set.
    Ref<UIText> Label;
    /// The delay panel to refresh once the delay is set (optional).
    Ref<Music_Delay_UI> DelayPanel;
    /// Taps needed before it offers a delay.
    int32_t MinTaps = 4;

    /// The delay it offers, in hundredths of a second (nullopt: too few taps).
    std::optional<int32_t> offer() const;
    /// Sets the music delay to the offer (the button calls it by name).
    void Calibrate();
    void onFrame() override;

private:
    bool done_ = false;
};

class TapListRecording : public WorldService {
public:
    static constexpr auto kPhases = kNoPhases;
    explicit TapListRecording(World& world);

    /// The taps of the last run that had any (the start tap first).
    const std::vector<double>& lastRun() const { return last_; }
    /// Writes them as a tap list (one time a line, with a comment on top); false with
    /// `error` when it could not.
    bool write(const std::filesystem::path& file, std::string& error) const;
    /// RunTaps tells it of every change.
    void changed(const RunTaps& run);

    void sceneLoaded(Scene& scene) override;

private:
    std::vector<double> last_;
};

}  // namespace tap::game
