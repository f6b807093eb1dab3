#include "studio/TimingCommands.h"

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "engine/audio/AudioClip.h"
#include "engine/base/JsonText.h"
#include "engine/world/World.h"
#include "game/tools/TapTiming.h"
#include "studio/TapsFromMusic.h"

namespace tap::game {

int writeTapsFromMusic(const TapsRequest& request) {
    TapProposalOptions o;
    tapGridFromName(request.grid, o.grid);
    o.from = request.from;
    if (request.to) o.to = *request.to;
    std::shared_ptr<AudioClip> clip;
    try {
        clip = AudioClip::load(request.music);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tapline taps: %s\n", e.what());
        return 2;
    }
    TapProposal p = proposeTaps(*clip, o);
    if (!p.problem.empty()) {
        std::fprintf(stderr, "tapline taps: %s: %s\n", request.music.c_str(), p.problem.c_str());
        return 1;
    }
    std::ostringstream text;
    text << "# Proposed by tapline taps from " << std::filesystem::path(request.music).filename().string() << " (" << request.grid;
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
    if (!writeTextFileAtomic(request.out, text.str(), error)) {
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
