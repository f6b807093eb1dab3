/*
 * Writes tap lists, either proposed from music or recorded from a played run. For music, the
 * options are checked, the clip is loaded and analysed, and the proposal is written as text only
 * when each step before it succeeded. A recording lives in the world's TapListRecording service,
 * which startRecording asks for and finishRecording looks up and writes out. An empty file name
 * turns recording off in both.
 */
#include "studio/TimingCommands.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>

#include <unistd.h>

#include "engine/audio/AudioClip.h"
#include "engine/base/JsonText.h"
#include "engine/world/World.h"
#include "game/tools/TapTiming.h"
#include "studio/Quoted.h"
#include "studio/TapsFromMusic.h"

namespace tap::game {

namespace {
/// A progress line on the terminal for long music, redrawn in place; nothing when
/// standard error is not a terminal.
class ProgressLine {
public:
    explicit ProgressLine(std::string what) : what_(std::move(what)), on_(isatty(fileno(stderr)) != 0) {}
    ~ProgressLine() { done(); }
    void operator()(double fraction) {
        if (!on_) return;
        const int pct = static_cast<int>(fraction * 100);
        // Percentages are cut to whole numbers, so 0.421 and 0.428 both give 42 and the second
        // draws nothing.
        if (pct == shown_) return;
        shown_ = pct;
        std::fprintf(stderr, "\r%s: %3d %%", what_.c_str(), pct);
        std::fflush(stderr);
        drawn_ = true;
    }
    void done() {
        // Goes back to the line's start and erases it; clearing drawn_ makes a second call, as
        // from the destructor, do nothing.
        if (drawn_) std::fprintf(stderr, "\r\033[K");
        drawn_ = false;
    }

private:
    std::string what_;
    bool on_;
    int shown_ = -1;
    bool drawn_ = false;
};
}  // namespace

std::string tapListText(const std::string& musicName, const std::string& grid, const TapProposal& p) {
    std::string text = "# Proposed by tapline taps from " + printableName(musicName) + " (" + grid;
    char buf[64];
    // Onsets can make a proposal without a fitted tempo; bpm is then 0 and the heading leaves it
    // out.
    if (p.bpm > 0) {
        std::snprintf(buf, sizeof buf, ", %.2f beats a minute", p.bpm);
        text += buf;
    }
    text += "): music times in seconds.\n# The first tap starts the run; every other one turns the line.\n";
    for (double t : p.taps) {
        // Rounded to the millisecond: 1.23456 is written as 1.235.
        std::snprintf(buf, sizeof buf, "%.3f\n", t);
        text += buf;
    }
    return text;
}

// Returns 0 when the list is written, 2 when the options or the music file are refused, and 1 when
// no taps can be proposed or writing fails.
int writeTapsFromMusic(const TapsRequest& request) {
    TapProposalOptions o;
    tapGridFromName(request.grid, o.grid);
    o.from = request.from;
    if (request.to) o.to = *request.to;
    const std::string name = std::filesystem::path(request.music).filename().string();
    // Options that are no music time at all are refused before the file is read.
    if (std::string problem = tapOptionsProblem(o, std::numeric_limits<double>::max()); !problem.empty()) {
        std::fprintf(stderr, "tapline taps: %s\n", problem.c_str());
        return 2;
    }
    std::shared_ptr<AudioClip> clip;
    try {
        clip = AudioClip::load(request.music);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tapline taps: %s\n", e.what());
        return 2;
    }
    // Checked again with the real length: a start at 200 s passes above but is refused for a clip
    // of 183 s.
    if (std::string problem = tapOptionsProblem(o, clip->length()); !problem.empty()) {
        std::fprintf(stderr, "tapline taps: %s: %s\n", printableName(request.music).c_str(), problem.c_str());
        return 2;
    }
    MusicAnalysis heard;
    {
        // The inner block ends the progress line before a later message is printed.
        ProgressLine line("analysing " + printableName(name));
        // std::function would copy the object; the reference keeps shown_ and drawn_ in the one
        // whose destructor erases the line.
        heard = analyseMusic(clip, std::ref(line));
    }
    TapProposal p = proposeTaps(heard, o);
    if (!p.problem.empty()) {
        std::fprintf(stderr, "tapline taps: %s: %s\n", printableName(request.music).c_str(), p.problem.c_str());
        return 1;
    }
    std::string error;
    if (!writeTextFileAtomic(request.out, tapListText(name, request.grid, p), error)) {
        std::fprintf(stderr, "tapline taps: %s\n", error.c_str());
        return 1;
    }
    std::printf("wrote %s: %zu taps (%zu beats, %zu onsets found)\n", request.out.c_str(), p.taps.size(), p.beats, p.onsets);
    return 0;
}

void startRecording(World& world, const std::string& file) {
    if (!file.empty()) world.service<TapListRecording>();
}

bool finishRecording(World& world, const std::string& file) {
    if (file.empty()) return true;
    auto* rec = world.findService<TapListRecording>();
    // Without the service there is nothing to write, which counts as success.
    if (!rec) return true;
    std::string error;
    if (!rec->write(file, error)) {
        std::fprintf(stderr, "tapline: %s\n", error.c_str());
        return false;
    }
    std::printf("recorded %zu taps to %s\n", rec->lastRun().size(), file.c_str());
    return true;
}

}  // namespace tap::game
