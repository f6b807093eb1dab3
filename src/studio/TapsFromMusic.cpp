#include "studio/TapsFromMusic.h"

#include <aubio/aubio.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>

#include "engine/audio/AudioClip.h"
#include "engine/audio/ClipStream.h"

namespace tap::game {

bool tapGridFromName(const std::string& name, TapGrid& out) {
    if (name == "beats") out = TapGrid::Beats;
    else if (name == "other-beats") out = TapGrid::OtherBeats;
    else if (name == "onsets") out = TapGrid::Onsets;
    else return false;
    return true;
}

namespace {

/// aubio hears the music at about this rate: faster music is averaged down by a whole
/// factor first (44.1 kHz by 2), which halves the work.
constexpr int kAnalysisRate = 22050;
/// The window and hop span the same time at any rate (23 and 2.9 ms at 44.1 kHz): the
/// beat tracker's tempo is off by half a percent with a window twice as long.
uint_t windowFor(uint_t rate) { return rate <= 24000 ? 512 : 1024; }

template <class T, void (*Free)(T*)>
struct Freed {
    void operator()(T* p) const { Free(p); }
};
using Tempo = std::unique_ptr<aubio_tempo_t, Freed<aubio_tempo_t, del_aubio_tempo>>;
using Onset = std::unique_ptr<aubio_onset_t, Freed<aubio_onset_t, del_aubio_onset>>;
using Vec = std::unique_ptr<fvec_t, Freed<fvec_t, del_fvec>>;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

/// A steady grid through the beats: each beat numbered from the one before by the
/// median gap (a missed beat counts two; a beat less than half a gap after the one
/// before is left out), then the least-squares line of time over number. `rough` is
/// the median gap. false when there are too few beats.
bool fitGrid(const std::vector<double>& beats, double& period, double& phase, double& rough) {
    if (beats.size() < 8) return false;
    std::vector<double> gaps;
    for (size_t i = 1; i < beats.size(); ++i) gaps.push_back(beats[i] - beats[i - 1]);
    rough = median(gaps);
    if (!(rough > 0)) return false;
    double k = 0, sk = 0, st = 0, skk = 0, skt = 0, n = 0;
    std::vector<double> kept, numbers;
    for (double t : beats) {
        if (!kept.empty()) {
            // A gap of many beats (a break) counts as the beats it spans.
            const double spans = std::round((t - kept.back()) / rough);
            if (spans < 1) continue;
            k += spans;
        }
        kept.push_back(t);
        numbers.push_back(k);
        sk += k, st += t, skk += k * k, skt += k * t, n += 1;
    }
    period = (n * skt - sk * st) / (n * skk - sk * sk);
    if (!(period > 0) || !std::isfinite(period)) return false;
    // The phase: the median of each beat less its number of periods.
    std::vector<double> at;
    for (size_t i = 0; i < kept.size(); ++i) at.push_back(kept[i] - numbers[i] * period);
    phase = std::fmod(median(at), period);
    if (phase < 0) phase += period;
    return true;
}

/// The steady grid most onsets and beats lie on, near the one fitted to the beats:
/// periods within 3 % of `period`, in steps that move the grid's last beat by a
/// thirty-second of a beat, each with the phase the most of them share (a circular
/// histogram of their places in the beat). Leaves `period` and `phase` as they are when
/// there is nothing to search.
void searchGrid(const std::vector<double>& onsets, const std::vector<double>& beats, double& period, double& phase) {
    if (onsets.size() < 8 || !(period > 0)) return;
    const double first = std::min(onsets.front(), beats.empty() ? onsets.front() : beats.front());
    const double last = std::max(onsets.back(), beats.empty() ? onsets.back() : beats.back());
    const double span = std::max(last - first, period);
    // A step dp moves a beat `span` seconds on by (span / p) * dp. Beyond some hours of
    // music the steps grow (the refit below mends what is left).
    constexpr double kMostSteps = 8192;
    const double low = period * 0.97, high = period * 1.03;
    const double step = std::max(period * period / (32 * span), (high - low) / kMostSteps);
    constexpr int kBins = 64, kReach = 3;
    std::array<double, kBins> hist{};
    double bestScore = -1, bestPeriod = period, bestPhase = phase;
    auto vote = [&](double t, double p, double weight) {
        // Measured from the first event, the times stay small and the places exact.
        const double at = (t - first) / p;
        const auto bin = static_cast<int>((at - std::floor(at)) * kBins) % kBins;
        hist[static_cast<size_t>(bin)] += weight;
    };
    for (double p = low; p <= high; p += step) {
        hist.fill(0);
        for (double t : onsets) vote(t, p, 1);
        // The beat tracker's beats break the tie between the beat and the off-beat.
        for (double t : beats) vote(t, p, 1);
        for (int b = 0; b < kBins; ++b) {
            double score = 0;
            for (int d = -kReach; d <= kReach; ++d)
                score += hist[static_cast<size_t>((b + d + kBins) % kBins)] * (kReach + 1 - std::abs(d));
            if (score > bestScore) {
                bestScore = score;
                bestPeriod = p;
                bestPhase = first + (b + 0.5) / kBins * p;
            }
        }
    }
    period = bestPeriod;
    phase = std::fmod(bestPhase, period);
}

/// The steady grid of the music: the one most onsets and beats lie on (searchGrid
/// near the median gap between beats), then fitted again to the onsets near its beats.
void steadyGrid(const MusicAnalysis& f, double rough, double& period, double& phase) {
    if (f.onsets.size() >= 8) period = rough;
    searchGrid(f.onsets, f.beats, period, phase);
    // The onsets lag or lead the grid by a few milliseconds each: the grid is fitted
    // again to the onsets near its beats (each numbered by its beat), twice.
    for (int pass = 0; pass < 2; ++pass) {
        double sk = 0, st = 0, skk = 0, skt = 0, n = 0;
        const auto count = static_cast<int64_t>(f.length / period) + 1;
        for (int64_t k = 0; k <= count; ++k) {
            const double t = phase + static_cast<double>(k) * period;
            auto it = std::lower_bound(f.onsets.begin(), f.onsets.end(), t);
            double best = 1e9;
            if (it != f.onsets.end()) best = *it - t;
            if (it != f.onsets.begin() && std::abs(*(it - 1) - t) < std::abs(best)) best = *(it - 1) - t;
            if (std::abs(best) > period / 8) continue;
            const double kd = static_cast<double>(k);
            sk += kd, st += t + best, skk += kd * kd, skt += kd * (t + best), n += 1;
        }
        if (n < 8) break;
        const double refit = (n * skt - sk * st) / (n * skk - sk * sk);
        // The search left the grid within a fraction of a step of the onsets: a refit
        // that moves it far has matched the wrong ones.
        if (!(refit > 0) || std::abs(refit / period - 1) > 0.002) break;
        period = refit;
        phase = (st - period * sk) / n;
    }
}

std::string seconds(double s) {
    char b[48];
    std::snprintf(b, sizeof b, "%g s", s);
    return b;
}

}  // namespace

MusicAnalysis analyseMusic(const std::shared_ptr<const AudioClip>& music, const AnalysisProgress& progress) {
    MusicAnalysis a;
    if (!music || music->sampleRate <= 0 || music->frames() == 0) return a;
    a.length = music->length();
    const int factor = std::max(1, music->sampleRate / kAnalysisRate);
    const auto rate = static_cast<uint_t>(music->sampleRate / factor);
    const uint_t window = windowFor(rate), kHop = window / 8;
    Tempo tempo(new_aubio_tempo("default", window, kHop, rate));
    Onset onset(new_aubio_onset("hfc", window, kHop, rate));
    Vec in(new_fvec(kHop)), out(new_fvec(2));
    if (!tempo || !onset || !in || !out) return a;
    aubio_onset_set_threshold(onset.get(), 0.3f);

    ClipStream stream(music);
    const int64_t frames = music->frames();
    const int ch = std::max(1, music->channels);
    const int64_t perLoudness = std::max<int64_t>(1, std::llround(MusicAnalysis::kLoudnessSeconds * music->sampleRate));
    double power = 0;
    int64_t powerFrames = 0;
    uint_t filled = 0;
    float sum = 0;
    int summed = 0;
    int64_t reported = 0;
    const int64_t chunk = ClipStream::kWindow - ClipStream::kWindow % factor;
    auto hop = [&] {
        aubio_tempo_do(tempo.get(), in.get(), out.get());
        if (out->data[0] != 0) a.beats.push_back(aubio_tempo_get_last_s(tempo.get()));
        aubio_onset_do(onset.get(), in.get(), out.get());
        if (out->data[0] != 0) a.onsets.push_back(aubio_onset_get_last_s(onset.get()));
        filled = 0;
    };
    for (int64_t at = 0; at < frames; at += chunk) {
        const int count = static_cast<int>(std::min<int64_t>(chunk, frames - at));
        const float* f = stream.frames(at, count);
        for (int i = 0; i < count; ++i) {
            float v = 0;
            for (int c = 0; c < ch; ++c) v += f[static_cast<size_t>(i) * ch + c];
            v /= static_cast<float>(ch);
            power += static_cast<double>(v) * v;
            if (++powerFrames == perLoudness) {
                a.loudness.push_back(static_cast<float>(std::sqrt(power / static_cast<double>(powerFrames))));
                power = 0, powerFrames = 0;
            }
            sum += v;
            if (++summed < factor) continue;
            in->data[filled++] = sum / static_cast<float>(factor);
            sum = 0, summed = 0;
            if (filled == kHop) hop();
        }
        if (progress && (at - reported) * 50 >= frames) {
            reported = at;
            progress(static_cast<double>(at + count) / static_cast<double>(frames));
        }
    }
    if (powerFrames > 0) a.loudness.push_back(static_cast<float>(std::sqrt(power / static_cast<double>(powerFrames))));
    if (filled > 0) {
        std::fill(in->data + filled, in->data + kHop, 0.0f);
        hop();
    }
    for (size_t i = 0; i < a.loudness.size(); ++i)
        if (a.loudness[i] > MusicAnalysis::kSilent) {
            if (a.firstSound < 0) a.firstSound = static_cast<double>(i) * MusicAnalysis::kLoudnessSeconds;
            a.lastSound = std::min(a.length, static_cast<double>(i + 1) * MusicAnalysis::kLoudnessSeconds);
        }
    if (progress) progress(1);
    return a;
}

std::string tapOptionsProblem(const TapProposalOptions& o, double length) {
    if (!std::isfinite(o.from) || o.from < 0) return "--from " + seconds(o.from) + " is not a music time (a number of seconds from 0)";
    if (o.from >= length)
        return "--from " + seconds(o.from) + " lies past the end of the music (" + seconds(length) + ")";
    if (std::isnan(o.to) || o.to < 0)
        return "--to " + seconds(o.to) + " is not a music time (a number of seconds from 0)";
    if (std::isfinite(o.to) && o.to > length)
        return "--to " + seconds(o.to) + " lies past the end of the music (" + seconds(length) + ")";
    if (o.to <= o.from) return "--to " + seconds(o.to) + " comes no later than --from " + seconds(o.from);
    if (!std::isfinite(o.minGap) || o.minGap < 0) return "the least gap between turns must be a number of seconds";
    return {};
}

TapProposal proposeTaps(const MusicAnalysis& f, const TapProposalOptions& o) {
    TapProposal p;
    if (f.length <= 0) {
        p.problem = "the music is empty";
        return p;
    }
    if (std::string problem = tapOptionsProblem(o, f.length); !problem.empty()) {
        p.problem = problem;
        return p;
    }
    p.beats = f.beats.size();
    p.onsets = f.onsets.size();
    double rough = 0;
    const bool fitted = fitGrid(f.beats, p.period, p.phase, rough);
    if (fitted) {
        steadyGrid(f, rough, p.period, p.phase);
        p.bpm = 60 / p.period;
    }
    p.taps.push_back(0);
    if (o.grid == TapGrid::Onsets) {
        for (double t : f.onsets)
            if (t >= o.from && t <= o.to && t - p.taps.back() >= o.minGap) p.taps.push_back(t);
        if (p.taps.size() < 2) p.problem = "aubio found no onsets after " + seconds(o.from);
        return p;
    }
    if (!fitted) {
        p.problem = "aubio found too few beats to follow a tempo (" + std::to_string(f.beats.size()) + ")";
        p.taps.clear();
        return p;
    }
    const double period = p.period, phase = p.phase;
    const double last = std::min({f.beats.back() + period / 2, f.length, o.to});
    const int64_t step = o.grid == TapGrid::OtherBeats ? 2 : 1;
    // Both ends lie inside the music (checked above): the count of beats is bounded by it.
    auto k = static_cast<int64_t>(std::ceil((o.from - phase) / period - 1e-9));
    // A beat a rounding before --from (counted in by the tolerance above) turns at --from.
    for (; phase + static_cast<double>(k) * period <= last; k += step)
        p.taps.push_back(std::max(o.from, phase + static_cast<double>(k) * period));
    if (p.taps.size() < 2) p.problem = "no beat after " + seconds(o.from);
    return p;
}

TapProposal proposeTaps(const std::shared_ptr<const AudioClip>& music, const TapProposalOptions& options) {
    if (!music || music->frames() == 0 || music->sampleRate <= 0) {
        TapProposal p;
        p.problem = "the music is empty";
        return p;
    }
    return proposeTaps(analyseMusic(music), options);
}

}  // namespace tap::game
