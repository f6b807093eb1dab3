#pragma once
// The decoder of a streamed clip for one voice: it keeps a window of decoded frames,
// reads on ahead as the voice plays and moves when the voice seeks or loops. Its
// memory is the window and the decoder's own state, however long the clip.
//
// Frames the file no longer gives (it was changed or cut after the clip was loaded)
// read as silence: the voice plays on to the clip's length with its time exact.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/audio/AudioClip.h"

struct sf_private_tag;  // libsndfile's SNDFILE

namespace tap {

class ClipStream {
public:
    /// Frames held at once.
    static constexpr int kWindow = 8192;
    /// A seek starts decoding this many frames early and drops them: Vorbis needs the
    /// packet before a seek point to decode the samples at it (libsndfile's own seek
    /// gives a wrong first packet now and then).
    static constexpr int kPreroll = 8192;

    /// The stream of a clip: its file is opened when a frame is first read (a voice that
    /// only moves on, as in a headless world, never opens it); a clip in memory is read
    /// from memory.
    explicit ClipStream(std::shared_ptr<const AudioClip> clip);
    ~ClipStream();
    ClipStream(const ClipStream&) = delete;
    ClipStream& operator=(const ClipStream&) = delete;

    /// Frames [first, first + count) of the clip, interleaved; count is at most kWindow
    /// and the frames lie inside the clip. Valid until the next call.
    const float* frames(int64_t first, int count);
    /// The file could be opened (else every frame reads as silence).
    bool open() const;

private:
    bool ensureOpen() const;
    void moveTo(int64_t first);
    void readOn(int64_t upTo);

    std::shared_ptr<const AudioClip> clip_;
    mutable ::sf_private_tag* file_ = nullptr;
    mutable bool tried_ = false;  // the file was opened (or could not be)
    int channels_ = 1;
    mutable std::vector<float> window_;
    int64_t start_ = 0;  // clip frame of window_[0]
    int64_t have_ = 0;   // frames held
    int64_t next_ = -1;  // the frame the decoder gives next; -1: unknown (seek first)
};

}  // namespace tap
