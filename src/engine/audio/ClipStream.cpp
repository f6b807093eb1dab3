/*
 * Serves runs of frames from a sliding window over a clip's file. A request is answered from the
 * window if it lies inside, else the window slides forward or moves by a seek, and is then filled
 * as far as it and the clip allow. Sliding relies on the decoder standing exactly at the window's
 * end, which next_ records.
 */
#include "engine/audio/ClipStream.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>

namespace tap {

ClipStream::ClipStream(std::shared_ptr<const AudioClip> clip) : clip_(std::move(clip)) {
    channels_ = clip_ ? std::max(1, clip_->channels) : 1;
}

bool ClipStream::open() const { return ensureOpen(); }

bool ClipStream::ensureOpen() const {
    if (tried_) return file_ != nullptr;
    tried_ = true;
    if (!clip_ || !clip_->streamed()) return false;
    SF_INFO info{};
    file_ = sf_open(clip_->streamFile().string().c_str(), SFM_READ, &info);
    // A file that changed into another format since it was loaded plays as silence.
    if (file_ && (info.channels != clip_->channels || info.samplerate != clip_->sampleRate)) {
        sf_close(file_);
        file_ = nullptr;
    }
    // Sized even when opening failed, because readOn() writes the silence here.
    window_.resize(static_cast<size_t>(kWindow) * channels_);
    return file_ != nullptr;
}

ClipStream::~ClipStream() {
    if (file_) sf_close(file_);
}

const float* ClipStream::frames(int64_t first, int count) {
    const int64_t total = clip_ ? clip_->frames() : 0;
    count = std::clamp(count, 0, kWindow);
    // Keeps the whole run inside the clip: 512 frames asked for at 900 of a 1000-frame clip start
    // at 488.
    first = std::clamp<int64_t>(first, 0, std::max<int64_t>(0, total - count));
    if (clip_ && !clip_->streamed()) return clip_->samples.data() + first * channels_;
    ensureOpen();
    if (first >= start_ && first + count <= start_ + have_) return window_.data() + (first - start_) * channels_;
    // With frames 0 to 8191 held, a request for 512 at 8000 keeps 192 frames, moves start_ to 8000
    // and decodes on from 8192, without a seek.
    if (first >= start_ && first <= start_ + have_ && next_ == start_ + have_) {
        // Playing on: keep what is still ahead and decode after it.
        const int64_t keep = start_ + have_ - first;
        std::memmove(window_.data(), window_.data() + (first - start_) * channels_,
                     static_cast<size_t>(keep * channels_) * sizeof(float));
        start_ = first;
        have_ = keep;
    } else {
        moveTo(first);
    }
    readOn(std::min<int64_t>(start_ + kWindow, total));
    return window_.data();
}

void ClipStream::moveTo(int64_t first) {
    start_ = first;
    have_ = 0;
    // Stays -1 on each early return below, so readOn() decodes nothing from a wrong position and
    // fills with silence.
    next_ = -1;
    if (!file_) return;
    // For frame 100000 decoding starts at 91808; for frame 5000 it starts at 0 and only 5000
    // frames are dropped.
    const int64_t from = std::max<int64_t>(0, first - kPreroll);
    if (sf_seek(file_, from, SEEK_SET) != from) return;
    int64_t at = from;
    while (at < first) {  // the preroll, decoded into the window and dropped
        const sf_count_t n = sf_readf_float(file_, window_.data(), std::min<int64_t>(kWindow, first - at));
        if (n <= 0) return;
        at += n;
    }
    next_ = first;
}

void ClipStream::readOn(int64_t upTo) {
    // One read may give fewer frames than asked, so it repeats until upTo or until the file gives
    // none.
    while (file_ && next_ == start_ + have_ && start_ + have_ < upTo) {
        const sf_count_t n = sf_readf_float(file_, window_.data() + have_ * channels_, upTo - start_ - have_);
        if (n <= 0) {
            next_ = -1;
            break;
        }
        have_ += n;
        next_ += n;
    }
    if (start_ + have_ < upTo) {
        // What the file did not give is silence; the next window seeks again.
        std::fill(window_.begin() + have_ * channels_, window_.begin() + (upTo - start_) * channels_, 0.f);
        have_ = upTo - start_;
        next_ = -1;
    }
}

}  // namespace tap
