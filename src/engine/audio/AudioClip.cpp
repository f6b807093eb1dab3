#include "engine/audio/AudioClip.h"

#include "engine/base/Files.h"
#include "engine/base/MessageText.h"

#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>

#include "engine/audio/ClipStream.h"
#include "engine/audio/OggVorbisPages.h"
#include "engine/log/Log.h"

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

std::atomic<int64_t> decodedBytes_{0};

constexpr sf_count_t kChunkFrames = 4096;
/// Ogg files up to this size are measured from their pages; a longer one is opened by
/// libsndfile, which seeks to its end. Walking the pages costs about 1.5 instructions a
/// byte, setting up the decoder and decoding a frame at the end about 4 million whatever
/// the length: walking is the cheaper up to two megabytes or so (three minutes of music
/// at the bit rate of the bundled levels).
constexpr uintmax_t kMaxMeasuredBytes = uintmax_t(2) << 20;

/// What reading a streamed file found (its format and the length its stream has), kept
/// for the file as it was then: a file loaded again unchanged (every run of a level
/// check, a scene reloaded) is not opened and sought through again.
struct StreamedFile {
    int sampleRate = 0, channels = 0;
    int64_t frames = 0;
    bool cut = false;
    bool opened = false;  // libsndfile opened it (not only its pages were measured)
};
using FileStamp = std::tuple<std::string, uintmax_t, std::filesystem::file_time_type>;
std::mutex streamedMutex;
std::map<FileStamp, StreamedFile> streamedFiles;
constexpr size_t kMaxStreamedFiles = 256;

std::optional<FileStamp> stampOf(const std::filesystem::path& file) {
    std::error_code ec;
    const auto canonical = std::filesystem::weakly_canonical(file, ec);
    if (ec) return std::nullopt;
    const uintmax_t size = std::filesystem::file_size(canonical, ec);
    if (ec) return std::nullopt;
    const auto time = std::filesystem::last_write_time(canonical, ec);
    if (ec) return std::nullopt;
    return FileStamp{canonical.string(), size, time};
}

/// The file holds frame `last` and, when `mustEnd`, nothing after it.
bool endsAt(SNDFILE* f, sf_count_t last, bool mustEnd, int channels) {
    std::vector<float> frame(static_cast<size_t>(channels));
    if (last < 0 || sf_seek(f, last, SEEK_SET) != last) return false;
    if (sf_readf_float(f, frame.data(), 1) != 1) return false;
    return !mustEnd || sf_readf_float(f, frame.data(), 1) == 0;
}

/// The file's frames, at most `cap`, counted by decoding on from frame `from` where the
/// decoder stands; `more` says whether the file goes on after `cap`.
sf_count_t countFrames(SNDFILE* f, sf_count_t from, sf_count_t cap, int channels, bool& more) {
    std::vector<float> scratch(static_cast<size_t>(kChunkFrames * channels));
    more = false;
    sf_count_t got = from;
    while (got < cap) {
        const sf_count_t n = sf_readf_float(f, scratch.data(), std::min(kChunkFrames, cap - got));
        if (n <= 0) return got;
        got += n;
    }
    more = sf_readf_float(f, scratch.data(), 1) == 1;
    return got;
}
}  // namespace

AudioClip::~AudioClip() { decodedBytes_ -= budgeted_; }

int64_t AudioClip::decodedBytes() { return decodedBytes_.load(); }

Result<std::shared_ptr<AudioClip>> AudioClip::read(const std::filesystem::path& file, int64_t decodeAtMost, Check check) {
    const std::string name = file.string();
    // libsndfile opens the file itself: the checks of every reader first (a regular
    // file: a pipe would block it for ever).
    if (auto readable = checkReadable(file, 0); !readable) return Refusal{readable.error()};
    const std::optional<FileStamp> stamp = stampOf(file);
    auto warnStreamCut = [&] {
        log().warning("audio clip \"" + name + "\" is longer than " + std::to_string(int(kMaxStreamSeconds / 3600)) +
                      " hours: it plays its first " + std::to_string(int(kMaxStreamSeconds / 3600)));
    };
    if (stamp) {
        std::unique_lock lock(streamedMutex);
        auto it = streamedFiles.find(*stamp);
        const int64_t budget = std::max<int64_t>(0, kDecodedBudgetBytes - decodedBytes_.load()) / int64_t(sizeof(float));
        if (it != streamedFiles.end() && it->second.frames * it->second.channels > std::min(decodeAtMost, budget) &&
            (it->second.opened || check == Check::WhatPlays)) {
            const StreamedFile known = it->second;
            lock.unlock();
            auto clip = std::make_shared<AudioClip>();
            clip->path = name;
            clip->sampleRate = known.sampleRate;
            clip->channels = known.channels;
            clip->streamFile_ = file;
            clip->streamFrames_ = known.frames;
            if (known.cut) warnStreamCut();
            return clip;
        }
    }
    // A streamed clip, its length known: kept for the file as it is now.
    auto streamedClip = [&](std::shared_ptr<AudioClip> clip, int64_t frames, bool cut, bool opened) {
        if (cut) warnStreamCut();
        clip->streamFile_ = file;
        clip->streamFrames_ = frames;
        if (stamp) {
            std::lock_guard lock(streamedMutex);
            if (streamedFiles.size() >= kMaxStreamedFiles) streamedFiles.clear();
            streamedFiles[*stamp] = {clip->sampleRate, clip->channels, frames, cut, opened};
        }
        return clip;
    };
    // Nothing to decode: an Ogg Vorbis file is measured from its pages, without setting
    // up its decoder. A file that is not of the plain shape that measuring takes (see
    // OggVorbisPages.h), or is no Ogg file at all (its first bytes say so), is read below
    // as any other.
    if (decodeAtMost <= 0 && check == Check::WhatPlays) {
        if (auto pages = measureOggVorbis(file, kMaxMeasuredBytes);
            pages && pages->frames > 0 && pages->channels <= kMaxChannels && pages->sampleRate <= kMaxSampleRate) {
            auto clip = std::make_shared<AudioClip>();
            clip->path = name;
            clip->sampleRate = pages->sampleRate;
            clip->channels = pages->channels;
            const int64_t streamCap = static_cast<int64_t>(kMaxStreamSeconds * pages->sampleRate);
            const bool cut = pages->frames > streamCap;
            return streamedClip(clip, cut ? streamCap : pages->frames, cut, false);
        }
    }
    SF_INFO info{};
    SNDFILE* f = sf_open(name.c_str(), SFM_READ, &info);
    if (!f) return Refusal{std::string("cannot decode it (") + sf_strerror(nullptr) + ")"};
    FileCloser closer{f};
    if (info.channels < 1 || info.channels > kMaxChannels || info.samplerate < 1 || info.samplerate > kMaxSampleRate)
        return Refusal{"the file names " + std::to_string(info.channels) +
                         " channels at " + std::to_string(info.samplerate) + " Hz (a clip has 1 to " +
                         std::to_string(kMaxChannels) + " channels at 1 to " + std::to_string(kMaxSampleRate) + " Hz)"};
    const int ch = info.channels;
    const sf_count_t cap = static_cast<sf_count_t>(kMaxSeconds * info.samplerate);
    const sf_count_t streamCap = static_cast<sf_count_t>(kMaxStreamSeconds * info.samplerate);
    // The header's length is a claim: it only chooses between decoding and streaming.
    const sf_count_t claimed = info.frames < 0 ? SF_COUNT_MAX : info.frames;
    const int64_t budget = std::max<int64_t>(0, kDecodedBudgetBytes - decodedBytes_.load()) / int64_t(sizeof(float));
    const sf_count_t keepFrames = std::max<int64_t>(0, std::min(decodeAtMost, budget)) / ch;

    auto clip = std::make_shared<AudioClip>();
    clip->path = name;
    clip->sampleRate = info.samplerate;
    clip->channels = ch;
    auto capped = [&] {
        log().warning("audio clip " + quoteText(name, 200) + " is longer than " + std::to_string(int(kMaxSeconds / 60)) +
                      " minutes: it plays its first " + std::to_string(int(kMaxSeconds / 60)));
    };

    auto stream = [&](sf_count_t frames, bool cut) { return streamedClip(clip, frames, cut, true); };

    // A file that says it is long is streamed when it really ends where it says (or
    // goes on past the cap); otherwise the header lied and the file is decoded.
    if (claimed > keepFrames) {
        const sf_count_t target = std::min(claimed, streamCap);
        if (endsAt(f, target - 1, claimed <= streamCap, ch)) return stream(target, claimed > streamCap);
        // A decoder that failed to seek may not come back: open the file afresh.
        sf_close(f);
        closer.f = f = sf_open(name.c_str(), SFM_READ, &info);
        if (!f || info.channels != ch || info.samplerate != clip->sampleRate)
            return Refusal{std::string("cannot decode it (") + sf_strerror(f) + ")"};
    }

    // Decode into memory, the buffer growing with what the file gives, until its end;
    // a file longer than it said (more than keepFrames) is streamed instead.
    std::vector<float>& s = clip->samples;
    sf_count_t got = 0;
    bool more = false;
    while (got < cap) {
        const sf_count_t want = std::min(kChunkFrames, cap - got);
        s.resize(static_cast<size_t>((got + want) * ch));
        const sf_count_t n = sf_readf_float(f, s.data() + got * ch, want);
        if (n <= 0) break;
        got += n;
        if (got > keepFrames) {
            more = true;
            break;
        }
    }
    if (sf_error(f) != SF_ERR_NO_ERROR)
        return Refusal{std::string("decoding failed (") + sf_strerror(f) + ")"};
    if (more) {
        std::vector<float>().swap(s);
        bool cut = false;
        const sf_count_t length = countFrames(f, got, streamCap, ch, cut);
        if (sf_error(f) != SF_ERR_NO_ERROR)
            return Refusal{std::string("decoding failed (") + sf_strerror(f) + ")"};
        return stream(length, cut);
    }
    s.resize(static_cast<size_t>(got * ch));
    s.shrink_to_fit();
    clip->budgeted_ = static_cast<int64_t>(s.size() * sizeof(float));
    decodedBytes_ += clip->budgeted_;
    std::vector<float> one(static_cast<size_t>(ch));
    if (got == cap && sf_readf_float(f, one.data(), 1) == 1) capped();
    return clip;
}

std::shared_ptr<AudioClip> AudioClip::load(const std::filesystem::path& file, int64_t decodeAtMost, Check check) {
    auto clip = read(file, decodeAtMost, check);
    if (!clip) throw AudioError("audio clip " + quoteText(file.string(), 200) + ": " + clip.error());
    return std::move(*clip);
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
    if (!clip.streamed()) {
        if (sf_writef_float(f, clip.samples.data(), frames) != frames)
            throw AudioError("audio file \"" + name + "\": writing failed (" + sf_strerror(f) + ")");
        return;
    }
    // A streamed clip goes through a window at a time (a clip is not a shared_ptr here:
    // the stream borrows it for the length of this call).
    ClipStream in(std::shared_ptr<const AudioClip>(&clip, [](const AudioClip*) {}));
    for (sf_count_t at = 0; at < frames; at += ClipStream::kWindow) {
        const int n = static_cast<int>(std::min<sf_count_t>(ClipStream::kWindow, frames - at));
        if (sf_writef_float(f, in.frames(at, n), n) != n)
            throw AudioError("audio file \"" + name + "\": writing failed (" + sf_strerror(f) + ")");
    }
}

}  // namespace tap
