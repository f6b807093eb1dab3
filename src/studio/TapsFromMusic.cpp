#include "studio/TapsFromMusic.h"

#include <aubio/aubio.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/audio/AudioClip.h"

namespace tap::game {

bool tapGridFromName(const std::string& name, TapGrid& out) {
    if (name == "beats") out = TapGrid::Beats;
    else if (name == "other-beats") out = TapGrid::OtherBeats;
    else if (name == "onsets") out = TapGrid::Onsets;
    else return false;
    return true;
}

namespace {

constexpr uint_t kWindow = 1024, kHop = 128;

struct Found {
    std::vector<double> beats, onsets;
};

/// The music as mono, fed to aubio's beat tracker and onset detector hop by hop.
Found analyse(const AudioClip& clip) {
    Found f;
    const auto rate = static_cast<uint_t>(clip.sampleRate);
    std::unique_ptr<aubio_tempo_t, void (*)(aubio_tempo_t*)> tempo(new_aubio_tempo("default", kWindow, kHop, rate),
                                                                    del_aubio_tempo);
    std::unique_ptr<aubio_onset_t, void (*)(aubio_onset_t*)> onset(new_aubio_onset("hfc", kWindow, kHop, rate),
                                                                    del_aubio_onset);
    std::unique_ptr<fvec_t, void (*)(fvec_t*)> in(new_fvec(kHop), del_fvec), out(new_fvec(2), del_fvec);
    if (!tempo || !onset || !in || !out) return f;
    aubio_onset_set_threshold(onset.get(), 0.3f);
    const int64_t frames = clip.frames();
    const int ch = std::max(1, clip.channels);
    for (int64_t at = 0; at < frames; at += kHop) {
        for (uint_t k = 0; k < kHop; ++k) {
            const int64_t i = at + k;
            float v = 0;
            if (i < frames)
                for (int c = 0; c < ch; ++c) v += clip.samples[static_cast<size_t>(i * ch + c)];
            in->data[k] = v / static_cast<float>(ch);
        }
        aubio_tempo_do(tempo.get(), in.get(), out.get());
        if (out->data[0] != 0) f.beats.push_back(aubio_tempo_get_last_s(tempo.get()));
        aubio_onset_do(onset.get(), in.get(), out.get());
        if (out->data[0] != 0) f.onsets.push_back(aubio_onset_get_last_s(onset.get()));
    }
    return f;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

/// A steady grid through the beats: each beat numbered from the one before by the
/// median gap (a missed beat counts two), then the least-squares line of time over
/// number. false when there are too few beats.
bool fitGrid(const std::vector<double>& beats, double& period, double& phase) {
    if (beats.size() < 8) return false;
    std::vector<double> gaps;
    for (size_t i = 1; i < beats.size(); ++i) gaps.push_back(beats[i] - beats[i - 1]);
    const double rough = median(gaps);
    if (!(rough > 0)) return false;
    double k = 0, sk = 0, st = 0, skk = 0, skt = 0, n = 0;
    std::vector<double> numbers;
    for (size_t i = 0; i < beats.size(); ++i) {
        if (i > 0) k += std::max(1.0, std::round(gaps[i - 1] / rough));
        numbers.push_back(k);
        sk += k, st += beats[i], skk += k * k, skt += k * beats[i], n += 1;
    }
    period = (n * skt - sk * st) / (n * skk - sk * sk);
    if (!(period > 0)) return false;
    // The phase: the median of each beat less its number of periods.
    std::vector<double> at;
    for (size_t i = 0; i < beats.size(); ++i) at.push_back(beats[i] - numbers[i] * period);
    phase = std::fmod(median(at), period);
    if (phase < 0) phase += period;
    return true;
}

}  // namespace

TapProposal proposeTaps(const AudioClip& music, const TapProposalOptions& o) {
    TapProposal p;
    if (music.frames() == 0 || music.sampleRate <= 0) {
        p.problem = "the music is empty";
        return p;
    }
    const Found f = analyse(music);
    p.beats = f.beats.size();
    p.onsets = f.onsets.size();
    const double length = music.length();
    p.taps.push_back(0);
    if (o.grid == TapGrid::Onsets) {
        for (double t : f.onsets)
            if (t >= o.from && t <= o.to && t - p.taps.back() >= o.minGap) p.taps.push_back(t);
        if (p.taps.size() < 2) p.problem = "aubio found no onsets after " + std::to_string(o.from) + " s";
        return p;
    }
    double period = 0, phase = 0;
    if (!fitGrid(f.beats, period, phase)) {
        p.problem = "aubio found too few beats to follow a tempo (" + std::to_string(f.beats.size()) + ")";
        p.taps.clear();
        return p;
    }
    // The beat tracker's times lag or lead the notes by a few milliseconds: the grid
    // moves to where the onsets near its beats lie.
    std::vector<double> offsets;
    for (double t = phase; t < length; t += period) {
        auto it = std::lower_bound(f.onsets.begin(), f.onsets.end(), t);
        double best = 1e9;
        if (it != f.onsets.end()) best = *it - t;
        if (it != f.onsets.begin() && std::abs(*(it - 1) - t) < std::abs(best)) best = *(it - 1) - t;
        if (std::abs(best) <= period / 8) offsets.push_back(best);
    }
    if (!offsets.empty()) phase += median(offsets);
    p.bpm = 60 / period;
    const double last = std::min({f.beats.back() + period / 2, length, o.to});
    const int step = o.grid == TapGrid::OtherBeats ? 2 : 1;
    int k = static_cast<int>(std::ceil((o.from - phase) / period - 1e-9));
    for (; phase + k * period <= last; k += step) p.taps.push_back(phase + k * period);
    if (p.taps.size() < 2) p.problem = "no beat after " + std::to_string(o.from) + " s";
    return p;
}

}  // namespace tap::game
