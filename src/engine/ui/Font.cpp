/*
 * Reads a font's scene entry into an asset that holds only the checked file and face index, and
 * writes such an asset back as an entry.
 */
#include "engine/ui/Font.h"

#include "engine/assets/AssetKinds.h"
#include "engine/base/Files.h"

TAP_ASSET_KIND(tap::Font, "a TrueType or OpenType font file (\"file\"), \"face\" picks a face of a collection") {
    kind.read = [](tap::AssetReadContext& in) -> std::shared_ptr<tap::Asset> {
        auto file = in.file("file");
        if (!file) return nullptr;
        // The font is opened when text is first drawn; what it is is checked now.
        if (auto readable = tap::checkReadable(*file, tap::file_caps::kFont); !readable) {
            in.problem("file", readable.error());
            return nullptr;
        }
        auto f = std::make_shared<tap::Font>();
        f->file = *file;
        f->path = in.entry()["file"].get<std::string>();
        if (auto face = in.entry().find("face"); face != in.entry().end()) {
            // Compared as 64-bit, so that 4294967296 is refused here and not cut down to 0 by the
            // int conversion below.
            if (!face->is_number_integer() || face->get<int64_t>() < 0 || face->get<int64_t>() > 999) {
                in.problem("face", "expected a face index (0 for a single font)");
                return nullptr;
            }
            f->face = face->get<int>();
        }
        return f;
    };
    kind.write = [](const tap::Asset& a, tap::AssetWriteContext& out) {
        auto& f = static_cast<const tap::Font&>(a);
        // The entry's own text goes back, not the resolved location in f.file.
        out.entry()["file"] = f.path;
        // Face 0 is left out, since reading an entry without it gives 0 again.
        if (f.face) out.entry()["face"] = f.face;
    };
}
