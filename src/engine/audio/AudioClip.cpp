#include "engine/audio/AudioClip.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>

namespace tap {

namespace {
struct FileCloser {
    SNDFILE* f;
    ~FileCloser() {
        if (f) sf_close(f);
    }
};

std::string lowerExtension(const std::filesystem::path& p) {
    std::string e = p.extension().string();
    std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return e;
}
}  // namespace

std::shared_ptr<AudioClip> AudioClip::load(const std::filesystem::path& file) {
    const std::string name = file.string();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        throw AudioError("audio clip \"" + name + "\": no such file");
    SF_INFO info{};
    SNDFILE* f = sf_open(name.c_str(), SFM_READ, &info);
    if (!f) throw AudioError("audio clip \"" + name + "\": cannot decode it (" + sf_strerror(nullptr) + ")");
    FileCloser closer{f};
    if (info.channels < 1 || info.samplerate < 1 || info.frames < 0)
        throw AudioError("audio clip \"" + name + "\": the file names no channels or sample rate");
    // Decoded clips live in memory: refuse what would not fit (about 2 GB of floats).
    constexpr sf_count_t kMaxSamples = sf_count_t(1) << 29;
    if (info.frames > kMaxSamples / info.channels)
        throw AudioError("audio clip \"" + name + "\": too long to hold in memory");

    auto clip = std::make_shared<AudioClip>();
    clip->path = name;
    clip->sampleRate = info.samplerate;
    clip->channels = info.channels;
    clip->samples.resize(static_cast<size_t>(info.frames) * info.channels);
    sf_count_t got = 0;
    while (got < info.frames) {
        sf_count_t n = sf_readf_float(f, clip->samples.data() + got * info.channels, info.frames - got);
        if (n <= 0) break;
        got += n;
    }
    if (sf_error(f) != SF_ERR_NO_ERROR)
        throw AudioError("audio clip \"" + name + "\": decoding failed (" + sf_strerror(f) + ")");
    clip->samples.resize(static_cast<size_t>(got) * info.channels);
    return clip;
}

std::shared_ptr<AudioClip> AudioClip::fromSamples(int sampleRate, int channels, std::vector<float> samples) {
    if (sampleRate < 1 || channels < 1) throw AudioError("audio clip: sample rate and channels must be positive");
    auto clip = std::make_shared<AudioClip>();
    clip->sampleRate = sampleRate;
    clip->channels = channels;
    samples.resize(samples.size() - samples.size() % channels);
    clip->samples = std::move(samples);
    return clip;
}

std::shared_ptr<AudioClip> AudioClip::tone(double seconds, float frequency, int sampleRate, float amplitude) {
    const auto frames = static_cast<size_t>(std::max(0.0, std::round(seconds * sampleRate)));
    std::vector<float> s(frames);
    const double w = 2 * 3.14159265358979323846 * frequency / sampleRate;
    for (size_t i = 0; i < frames; ++i) s[i] = amplitude * static_cast<float>(std::sin(w * static_cast<double>(i)));
    return fromSamples(sampleRate, 1, std::move(s));
}

void saveAudioFile(const AudioClip& clip, const std::filesystem::path& file) {
    const std::string name = file.string();
    const std::string ext = lowerExtension(file);
    SF_INFO info{};
    info.samplerate = clip.sampleRate;
    info.channels = clip.channels;
    if (ext == ".wav") info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    else if (ext == ".flac") info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    else if (ext == ".ogg") info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    else throw AudioError("audio file \"" + name + "\": unknown format (use .wav, .flac or .ogg)");
    if (!sf_format_check(&info)) throw AudioError("audio file \"" + name + "\": this format cannot hold the clip");
    SNDFILE* f = sf_open(name.c_str(), SFM_WRITE, &info);
    if (!f) throw AudioError("audio file \"" + name + "\": cannot write it (" + sf_strerror(nullptr) + ")");
    FileCloser closer{f};
    // Samples beyond full scale are clipped: libsndfile would otherwise wrap them round
    // to the other sign when it writes integers, a full-scale click in the file.
    sf_command(f, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    const sf_count_t frames = clip.frames();
    if (sf_writef_float(f, clip.samples.data(), frames) != frames)
        throw AudioError("audio file \"" + name + "\": writing failed (" + sf_strerror(f) + ")");
}

}  // namespace tap
