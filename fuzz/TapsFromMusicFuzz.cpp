// libFuzzer harness of `tapline taps` past the music decoder: the options a level maker
// types (any doubles, the grid), what the analysis heard (beats and onsets on its hop
// grid, in order, inside the music) and the music's file name. The options are refused
// with a one-line message or the proposal holds ordered taps inside them, and the tap
// list written from it reads back with every tap, whatever bytes the name holds.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/core/TapList.h"
#include "studio/TapsFromMusic.h"
#include "studio/TimingCommands.h"

namespace {

/// The fuzzer's bytes, taken from the front.
struct Bytes {
    const uint8_t* at;
    size_t left;
    template <class T>
    T take() {
        T v{};
        if (left < sizeof v) {
            left = 0;
            return v;
        }
        std::memcpy(&v, at, sizeof v);
        at += sizeof v, left -= sizeof v;
        return v;
    }
};

void oneLine(const std::string& message) {
    if (message.size() > 300) std::abort();
    for (unsigned char c : message)
        if (c < 0x20 || c == 0x7f) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Bytes in{data, size};
    tap::game::TapProposalOptions o;
    o.from = in.take<double>();
    o.to = in.take<double>();
    o.minGap = in.take<double>();
    const uint8_t grid = in.take<uint8_t>();
    o.grid = grid % 3 == 0 ? tap::game::TapGrid::Beats : grid % 3 == 1 ? tap::game::TapGrid::OtherBeats : tap::game::TapGrid::Onsets;
    // At most ten minutes of music, heard a hop of 64 samples at 22050 Hz at a time.
    constexpr double kHop = 64.0 / 22050;
    tap::game::MusicAnalysis music;
    music.length = in.take<uint16_t>() % 6000 / 10.0;
    const std::string problem = tap::game::tapOptionsProblem(o, music.length);
    oneLine(problem);
    // The beats and onsets: gaps of whole hops, from two bytes each.
    const uint8_t beats = in.take<uint8_t>();
    double t = 0;
    for (int i = 0; i < beats && in.left >= 2; ++i)
        if ((t += (in.take<uint16_t>() % 2048 + 1) * kHop) <= music.length) music.beats.push_back(t);
    t = 0;
    const uint8_t onsets = in.take<uint8_t>();
    for (int i = 0; i < onsets && in.left >= 2; ++i)
        if ((t += (in.take<uint16_t>() % 2048 + 1) * kHop) <= music.length) music.onsets.push_back(t);
    const std::string name(reinterpret_cast<const char*>(in.at), in.left);

    tap::game::TapProposal p = tap::game::proposeTaps(music, o);
    oneLine(p.problem);
    if (!problem.empty() && p.problem.empty()) std::abort();  // refused options stay refused
    if (!p.problem.empty()) return 0;
    if (p.taps.empty() || p.taps[0] != 0) std::abort();
    for (size_t i = 1; i < p.taps.size(); ++i) {
        const double tap = p.taps[i];
        if (!std::isfinite(tap) || tap < o.from - 1e-9 || tap > o.to + 1e-9 || tap < p.taps[i - 1]) std::abort();
    }
    const std::string text = tap::game::tapListText(name, "beats", p);
    std::string error;
    auto list = tap::game::TapList::parse(text, "taps.txt", &error);
    if (!list || list->times.size() != p.taps.size()) std::abort();
    return 0;
}
