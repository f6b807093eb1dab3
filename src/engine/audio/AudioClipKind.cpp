// Audio clips in scene files: {"id": "music", "type": "AudioClip", "file": "music/level1.ogg"}.
#include "engine/assets/AssetKinds.h"
#include "engine/audio/AudioClip.h"

TAP_ASSET_KIND(tap::AudioClip, "a sound from an OGG Vorbis, WAV or FLAC file (\"file\"): decoded into memory (at most 30 minutes), or played from the file when long (its whole length, up to a day)") {
    kind.read = [](tap::AssetReadContext& in) -> std::shared_ptr<tap::Asset> {
        auto file = in.file("file");
        if (!file) return nullptr;
        try {
            auto clip = tap::AudioClip::load(*file);
            clip->path = in.entry()["file"].get<std::string>();
            return clip;
        } catch (const std::exception& e) {
            in.problem("file", e.what());
            return nullptr;
        }
    };
    kind.write = [](const tap::Asset& a, tap::AssetWriteContext& out) { out.entry()["file"] = a.path; };
}
