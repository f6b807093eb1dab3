/*
 * Connects the timing tools to the command line. The constructor registers the options, parsing
 * fills the members, and run then loads the music, asks proposeTaps for a list and writes it as
 * text. Recording is a separate pair of calls around a played world: startRecording before its
 * scenes load, finishRecording after the last run.
 */
#include "game/tools/TimingCommands.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <sstream>

#include "engine/audio/AudioClip.h"
#include "engine/base/JsonText.h"
#include "engine/world/World.h"
#include "game/tools/TapTiming.h"
#include "game/tools/TapsFromMusic.h"

namespace tap::game {

// CLI11 keeps references to the members passed here and writes to them while parsing, so this
// object must stay alive and in place until then.
TimingCommands::TimingCommands(CLI::App& app, std::initializer_list<CLI::App*> recorders) {
    taps_ = app.add_subcommand("taps", "Propose a tap list from a music file's beats or onsets (aubio)");
    taps_->add_option("MUSIC", music_, "the music (OGG, WAV or FLAC)")->required();
    taps_->add_option("--out", out_, "the tap list to write")->required();
    taps_->add_option("--grid", grid_, "beats (every beat), other-beats (every other beat) or onsets")
        ->check(CLI::IsMember({"beats", "other-beats", "onsets"}));
    taps_->add_option("--from", from_, "no turn before this music time, in seconds (default 1)")
        ->check(CLI::NonNegativeNumber);
    taps_->add_option("--to", to_, "no turn after this music time, in seconds (default: the end of the music)")
        ->check(CLI::NonNegativeNumber);
    // The recorders share one record_, whichever of the commands is given.
    for (CLI::App* cmd : recorders)
        cmd->add_option("--record", record_,
                        "write the taps of the last run played to this file as a tap list (music times)");
}

std::optional<int> TimingCommands::run() const {
    // A subcommand converts to true once it has been parsed; nullopt tells the caller that another
    // command was given.
    if (!*taps_) return std::nullopt;
    TapProposalOptions o;
    tapGridFromName(grid_, o.grid);
    o.from = from_;
    // Copied only when given: to_ starts at 0, which would cut off the whole list, while the
    // options' own default is infinity.
    if (*taps_->get_option("--to")) o.to = to_;
    std::shared_ptr<AudioClip> clip;
    try {
        clip = AudioClip::load(music_);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tapline taps: %s\n", e.what());
        // Exit code 2 means the music could not be loaded; 1 means no proposal or a failed write.
        return 2;
    }
    TapProposal p = proposeTaps(*clip, o);
    if (!p.problem.empty()) {
        std::fprintf(stderr, "tapline taps: %s: %s\n", music_.c_str(), p.problem.c_str());
        return 1;
    }
    std::ostringstream text;
    text << "# Proposed by tapline taps from " << std::filesystem::path(music_).filename().string() << " (" << grid_;
    // The tempo stays 0 for the onsets grid, so the header leaves it out there.
    if (p.bpm > 0) {
        char bpm[32];
        std::snprintf(bpm, sizeof bpm, ", %.2f beats a minute", p.bpm);
        text << bpm;
    }
    text << "): music times in seconds.\n# The first tap starts the run; every other one turns the line.\n";
    char buf[32];
    for (double t : p.taps) {
        std::snprintf(buf, sizeof buf, "%.3f\n", t);
        text << buf;
    }
    std::string error;
    if (!writeTextFileAtomic(out_, text.str(), error)) {
        std::fprintf(stderr, "tapline taps: %s\n", error.c_str());
        return 1;
    }
    std::printf("wrote %s: %zu taps (%zu beats, %zu onsets found)\n", out_.c_str(), p.taps.size(), p.beats, p.onsets);
    return 0;
}

void startRecording(World& world, const std::string& file) {
    if (!file.empty()) world.service<TapListRecording>();
}

bool finishRecording(World& world, const std::string& file) {
    if (file.empty()) return true;
    auto* rec = world.findService<TapListRecording>();
    // A world without the service recorded nothing, which counts as success and writes no file.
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
