#pragma once
// The timing tools on the command line:
//
//   tapline taps MUSIC --out taps.txt [--grid beats|other-beats|onsets] [--from S] [--to S]
//       proposes a tap list from the music's beats or onsets (aubio);
//   tapline play LEVEL --record taps.txt, tapline run ... --record taps.txt
//       writes the taps of the last run played as a tap list, each at its own music time.

#include <filesystem>
#include <optional>
#include <string>

namespace CLI {
class App;
}

namespace tap {
class World;
}

namespace tap::game {

class TimingCommands {
public:
    /// Adds `taps` to `app` and `--record FILE` to each of `recorders` (play, run).
    TimingCommands(CLI::App& app, std::initializer_list<CLI::App*> recorders);
    /// After parsing: the exit code of `taps` when it was the command given.
    std::optional<int> run() const;
    /// The tap list --record names (empty: none).
    const std::string& recordFile() const { return record_; }

private:
    CLI::App* taps_ = nullptr;
    std::string music_, out_, grid_ = "beats", record_;
    double from_ = 1.0, to_ = 0;
};

/// Starts keeping the taps of every run of `world` when `file` is not empty.
void startRecording(World& world, const std::string& file);
/// Writes the last run's taps to `file` (when recording); false with a message on
/// standard error when it could not.
bool finishRecording(World& world, const std::string& file);

}  // namespace tap::game
