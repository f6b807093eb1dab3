// Audio clips in scene files: {"id": "music", "type": "AudioClip", "file": "music/level1.ogg"}.
#include "engine/assets/AssetKinds.h"
#include "engine/audio/AudioClip.h"
#include "engine/base/MessageText.h"

TAP_ASSET_KIND(tap::AudioClip, "a sound from an OGG Vorbis, WAV or FLAC file (\"file\"): decoded into memory (at most 30 minutes), or played from the file when long (its whole length, up to a day)") {
    kind.read = [](tap::AssetReadContext& in) -> std::shared_ptr<tap::Asset> {
        auto file = in.file("file");
        if (!file) return nullptr;
        const std::string rel = in.entry()["file"].get<std::string>();
        // Unheard, a clip is played from its file (a headless voice only moves on): the
        // file is checked and its length read from the stream, nothing decoded. Heard, a
        // short sound (an effect, a jingle) is decoded now and music of more than
        // kDecodedSeconds is played from its file as it plays, so that a level starts
        // without decoding its whole music first.
        constexpr int64_t kDecodedSeconds = 20;
        constexpr int64_t kDecoded = kDecodedSeconds * 48000 * 2;
        // Validating, the file is opened by its decoder even when nothing will decode it.
        auto clip = tap::AudioClip::read(*file, in.heard() ? kDecoded : 0,
                                         in.checksAll() ? tap::AudioClip::Check::Decoder : tap::AudioClip::Check::WhatPlays);
        if (!clip) {
            in.problem("file", tap::quoteText(rel, 200) + ": " + clip.error());
            return nullptr;
        }
        (*clip)->path = rel;
        return *clip;
    };
    kind.write = [](const tap::Asset& a, tap::AssetWriteContext& out) { out.entry()["file"] = a.path; };
}
