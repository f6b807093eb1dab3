// A first tap list from music: a steady click is found on its beat, every other beat or
// at its onsets, from the time the level maker names.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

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

/// A drum and bass song: a kick on every beat, a hi-hat (noise from `seed`) and a bass
/// note on every off-beat, `seconds` long with two bars of silence at its middle.
std::shared_ptr<AudioClip> drums(double bpm, double seconds, unsigned seed, int rate) {
    std::vector<float> s(static_cast<size_t>(seconds * rate), 0.f);
    std::mt19937 noise(seed);
    std::uniform_real_distribution<float> white(-1, 1);
    const double beat = 60 / bpm, breakFrom = seconds / 2, breakTo = breakFrom + 8 * beat;
    const auto note = [&](double at, double length, auto&& wave) {
        const auto first = static_cast<size_t>(std::lround(at * rate));
        const auto n = static_cast<size_t>(length * rate);
        for (size_t i = 0; i < n && first + i < s.size(); ++i) {
            const double t = static_cast<double>(i) / rate;
            s[first + i] += static_cast<float>(wave(t) * (1 - t / length));
        }
    };
    float last = 0;
    for (double t = 0.5; t + beat < seconds; t += beat) {
        if (t >= breakFrom && t < breakTo) continue;
        note(t, 0.09, [](double u) { return 0.7 * std::sin(2 * M_PI * (150 - 580 * u) * u); });
        note(t + beat / 2, 0.04, [&](double) {
            const float v = white(noise), high = v - last;  // the difference: the highs of the noise
            last = v;
            return 0.2 * high;
        });
        note(t + beat / 2, 0.2, [](double u) { return 0.15 * (std::fmod(u * 55, 1.0) < 0.5 ? 1 : -1); });
    }
    return AudioClip::fromSamples(rate, 1, std::move(s));
}

TEST(TapsFromMusic, TheTempoOfADrumSongIsFoundAndItsBeatsStayOnTheNotesToTheEnd) {
    struct Case {
        double bpm, seconds;
        unsigned seed;
        int rate;
    } cases[] = {{128, 60, 1, 22050}, {128, 60, 7, 44100}, {90, 75, 2, 22050},   {100, 60, 3, 44100},
                 {143, 45, 4, 22050}, {170, 40, 5, 22050}, {128, 600, 6, 22050}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bpm << " bpm, " << c.seconds << " s, seed " << c.seed << ", " << c.rate << " Hz");
        game::TapProposal p = game::proposeTaps(drums(c.bpm, c.seconds, c.seed, c.rate));
        ASSERT_TRUE(p.problem.empty()) << p.problem;
        const double beat = 60 / c.bpm, beats = c.seconds / beat;
        // Off by a sixteenth of a beat over the whole song at most.
        EXPECT_NEAR(p.period, beat, beat / (16 * beats)) << p.bpm << " beats a minute";
        // Every tap lies on a note: the beat's kick or the off-beat's hat and bass.
        size_t off = 0;
        for (size_t i = 1; i < p.taps.size(); ++i) off += std::abs(std::remainder(p.taps[i] - 0.5, beat / 2)) > 0.02;
        EXPECT_EQ(off, 0u) << "of " << p.taps.size() - 1 << " taps";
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
