// A first tap list from music: a steady click is found on its beat, every other beat or
// at its onsets, from the time the level maker names.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/audio/AudioClip.h"
#include "studio/TapsFromMusic.h"

namespace tap::test {
namespace {

/// `seconds` of a click (a short decaying tone) every `period` seconds from `first`.
std::shared_ptr<AudioClip> clicks(double seconds, double period, double first) {
    const int rate = 44100;
    std::vector<float> s(static_cast<size_t>(seconds * rate), 0.f);
    for (double t = first; t < seconds; t += period) {
        const size_t at = static_cast<size_t>(std::lround(t * rate));
        for (size_t i = 0; i < 882 && at + i < s.size(); ++i)
            s[at + i] = 0.8f * std::exp(-static_cast<float>(i) / 150) * std::sin(static_cast<float>(i) * 0.3f);
    }
    return AudioClip::fromSamples(rate, 1, std::move(s));
}

TEST(TapsFromMusic, AClickIsFoundOnItsGridEveryBeatEveryOtherBeatOrAtItsOnsets) {
    const auto music = clicks(24, 0.5, 0.25);
    struct Case {
        game::TapGrid grid;
        double spacing;  // 0: onsets, each near a click
    } cases[] = {{game::TapGrid::Beats, 0.5}, {game::TapGrid::OtherBeats, 1.0}, {game::TapGrid::Onsets, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.grid));
        game::TapProposalOptions o;
        o.grid = c.grid;
        o.from = 2;
        o.to = 20;
        game::TapProposal p = game::proposeTaps(music, o);
        ASSERT_TRUE(p.problem.empty()) << p.problem;
        ASSERT_GE(p.taps.size(), 10u);
        EXPECT_EQ(p.taps[0], 0) << "the start tap";
        EXPECT_GE(p.taps[1], 2 - 1e-9);
        EXPECT_LE(p.taps.back(), 20 + 1e-9);
        for (size_t i = 1; i < p.taps.size(); ++i) {
            const double off = std::remainder(p.taps[i] - 0.25, 0.5);
            EXPECT_LT(std::abs(off), 0.012) << "tap " << i << " at " << p.taps[i] << " is off the click";
            if (c.spacing > 0 && i > 1) {
                EXPECT_NEAR(p.taps[i] - p.taps[i - 1], c.spacing, 1e-3);
            }
        }
        if (c.grid != game::TapGrid::Onsets) {
            EXPECT_NEAR(p.bpm, 120, 0.2);
        }
    }
}

TEST(TapsFromMusic, SilenceHasNoBeatToFollow) {
    auto quiet = AudioClip::fromSamples(44100, 1, std::vector<float>(44100 * 5, 0.f));
    game::TapProposal p = game::proposeTaps(quiet);
    EXPECT_TRUE(p.taps.empty());
    EXPECT_NE(p.problem.find("too few beats"), std::string::npos) << p.problem;
    auto none = AudioClip::fromSamples(44100, 1, {});
    EXPECT_EQ(game::proposeTaps(none).problem, "the music is empty");
}

}  // namespace
}  // namespace tap::test
