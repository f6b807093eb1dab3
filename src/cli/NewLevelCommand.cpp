// tapline new-level SONG --name NAME: a playable level from a song, in a folder of its own.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <CLI/CLI.hpp>

#include "cli/Command.h"
#include "engine/app/Paths.h"
#include "studio/NewLevel.h"

namespace tap::cli {

namespace {

/// A path as a shell reads it back: in single quotes.
std::string shellWord(const std::string& s) {
    // Nothing can be escaped inside single quotes, so a quote in the text closes the word, adds \'
    // and opens it again: it's becomes 'it'\''s'. Spaces and $ need no treatment.
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Gathers the options in one request, hands it to makeNewLevel() with a progress callback, then
// prints the result and the commands to go on with.
class NewLevelCommand final : public Command {
public:
    // CLI11 keeps references to these members and fills them while parsing, so this object has to
    // outlive the parse.
    CLI::App* add(CLI::App& app) override {
        auto* cmd = app.add_subcommand("new-level", "Make a playable level from a song: taps from its beats, a track, "
                                                    "pickups, falls at its breaks and a bundled look");
        cmd->add_option("SONG", song_, "the song (WAV, FLAC, OGG or MP3)")->required();
        cmd->add_option("--name", request_.name, "the level's name, shown in the game")->required();
        cmd->add_option("--difficulty", request_.difficulty, "easy, normal (default) or hard: the speed, the track's width, "
                                                             "the walls' clearance and how close turns may come")
            ->check(CLI::IsMember({"easy", "normal", "hard"}));
        cmd->add_option("--grid", request_.grid, "beats (default), other-beats or onsets: where the turns fall")
            ->check(CLI::IsMember({"beats", "other-beats", "onsets"}));
        cmd->add_option("--style", request_.style, "a bundled look (default: chosen by the song's tempo)");
        cmd->add_option("--out", out_, "the level's folder (default: levels/<name> in the player's data folder)");
        cmd->add_flag("--no-check", noCheck_, "do not play the new level through before saying it is done");
        return cmd;
    }

    int run() override {
        // The song and the folder are parsed as plain strings and reach the request here, once
        // parsing is over.
        request_.song = song_;
        request_.out = out_;
        request_.content = contentFolder();
        if (request_.content.empty()) {
            std::fprintf(stderr, "tapline new-level: there is no bundled game beside the program (its styles)\n");
            return 2;
        }
        // A short check, so that it ends in seconds: two frame rates, the widest shifts
        // in 10 ms steps and 20 runs with taps off by 20 ms.
        if (noCheck_) {
            // An empty list of frame rates is how --no-check is passed on.
            request_.check.frameRates.clear();
        } else {
            request_.check.frameRates = {60, 144};
            request_.check.shiftStep = 0.010;
            request_.check.maxShift = 0.100;
            request_.check.jitters = {0.020};
            // The 20 runs come from 2 frame rates x 1 jitter x 10 seeds. The summary printed below
            // repeats these settings in words, so change both together.
            request_.check.seeds = 10;
        }
        // A terminal gets one progress line redrawn in place; a file or pipe gets separate lines,
        // and fewer of them.
        const bool tty = isatty(fileno(stderr)) != 0;
        bool drawn = false;
        int shown = -1;
        std::string stage;
        // The callback captures the locals above by reference: `drawn` says that an unfinished
        // progress line is on the terminal, `stage` and `shown` what was printed last.
        game::NewLevelResult r = game::makeNewLevel(request_, [&](const std::string& s, double f, const std::string& line) {
            // A negative fraction marks a message; otherwise `f` is the part of stage `s` that is
            // done, and `line` is not used.
            if (f < 0) {
                // Ends the redrawn line first, or the message would be appended to it.
                if (drawn) std::fprintf(stderr, "\n");
                drawn = false;
                std::fprintf(stderr, "new-level: %s: %s\n", s.c_str(), line.c_str());
                return;
            }
            const int pct = static_cast<int>(f * 100);
            // A new stage is printed at once. Within a stage a terminal is redrawn when the whole
            // percentage changes, other output when it enters another quarter: after 25, values up
            // to 49 are skipped (49 / 25 is 1) and 50 is printed.
            if (s == stage && (pct == shown || (!tty && pct / 25 == shown / 25))) return;
            stage = s, shown = pct;
            if (tty) {
                std::fprintf(stderr, "\rnew-level: %s %3d %%", s.c_str(), pct);
                drawn = true;
            } else {
                std::fprintf(stderr, "new-level: %s %d %%\n", s.c_str(), pct);
            }
            std::fflush(stderr);
        });
        // The last redrawn line has no newline yet, and what follows must start on a line of its
        // own.
        if (drawn) std::fprintf(stderr, "\n");
        if (!r.problem.empty()) {
            std::fprintf(stderr, "tapline new-level: %s: %s\nno level was made\n", song_.c_str(), r.problem.c_str());
            return 1;
        }
        std::printf("made %s: %zu turns at %.1f beats a minute, %zu fall%s at the music's breaks, style %s\n",
                    r.folder.string().c_str(), r.turns, r.bpm, r.breaks, r.breaks == 1 ? "" : "s", r.style.c_str());
        // The report is optional, so it is tested here and again for the exit code.
        if (r.report)
            std::printf("A short check (60 and 144 fps, shifts in 10 ms steps, 10 seeds; `tapline check-level` does the "
                        "full one):\n%s",
                        r.report->text().c_str());
        std::printf("Play it:      tapline play %s\nEdit it:      tapline edit %s\nRebuild it:   tapline build-level %s "
                    "--out %s --watch\n",
                    shellWord(r.level.string()).c_str(), shellWord(r.level.string()).c_str(),
                    shellWord(r.plan.string()).c_str(), shellWord(r.level.string()).c_str());
        // A check that is not won everywhere gives 1 although the level was made and stays in its
        // folder; without a report the code is 0.
        return r.report && !r.report->winsEverywhere() ? 1 : 0;
    }

private:
    std::string song_, out_;
    bool noCheck_ = false;
    game::NewLevelRequest request_;
};
}  // namespace

std::unique_ptr<Command> makeNewLevelCommand() { return std::make_unique<NewLevelCommand>(); }

}  // namespace tap::cli
