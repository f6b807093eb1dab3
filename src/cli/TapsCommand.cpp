// tapline taps MUSIC --out FILE: proposes a tap list from the music's beats or onsets.
#include <cstdio>
#include <string>

#include <CLI/CLI.hpp>

#include "cli/Command.h"
#include "studio/AubioLibrary.h"
#include "studio/TimingCommands.h"

namespace tap::cli {

namespace {
// Binds the command line to a TapsRequest and passes it to writeTapsFromMusic, whose result run
// returns. add hands the parser references to request_ and to_, so this object must outlive the
// parse. run must come after it, since it asks cmd_ whether an option was given.
class TapsCommand final : public Command {
public:
    CLI::App* add(CLI::App& app) override {
        cmd_ = app.add_subcommand("taps", "Propose a tap list from a music file's beats or onsets (aubio)");
        cmd_->add_option("MUSIC", request_.music, "the music (WAV, FLAC, OGG or MP3), of any length")->required();
        cmd_->add_option("--out", request_.out, "the tap list to write")->required();
        cmd_->add_option("--grid", request_.grid, "beats (every beat), other-beats (every other beat) or onsets")
            ->check(CLI::IsMember({"beats", "other-beats", "onsets"}));
        // Times are checked against the music itself (finite, inside it).
        cmd_->add_option("--from", request_.from, "no turn before this music time, in seconds (default 1)");
        cmd_->add_option("--to", to_, "no turn after this music time, in seconds (default: the end of the music)");
        return cmd_;
    }

    int run() override {
        // Without --to, request_.to keeps its own default; copying to_ regardless would pass 0 as
        // the end.
        if (cmd_->count("--to")) request_.to = to_;
        std::string why;
        // Asked before the request is used, so an absent aubio ends here with its reason and exit
        // code 2.
        if (!game::aubioAvailable(&why)) {
            std::fprintf(stderr, "tapline taps: %s\n", why.c_str());
            return 2;
        }
        return game::writeTapsFromMusic(request_);
    }

private:
    CLI::App* cmd_ = nullptr;
    game::TapsRequest request_;
    double to_ = 0;
};
}  // namespace

std::unique_ptr<Command> makeTapsCommand() { return std::make_unique<TapsCommand>(); }

}  // namespace tap::cli
