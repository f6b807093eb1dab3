// Brief trigger-time files in scene files:
//   {"id": "briefTimes", "type": "BriefTimes", "file": "demos/brief/brief-times.txt"}
#include "game/animation/BriefTimes.h"

#include "engine/assets/AssetKinds.h"
#include "engine/base/Files.h"
#include "engine/base/MessageText.h"
#include "game/animation/BriefAnimation.h"
#include "game/core/TapList.h"

namespace tap::game {

// Builds the prefs keys for trigger times and recorded taps, and registers how a BriefTimes asset
// is read from and written to a scene entry. Reading takes size-limited text through
// TapList::parse into floats whose index is the entry number. A failure at any step returns null,
// so a partly filled list never gets out.
std::string briefTimeKey(int32_t level, int32_t k) {
    return "SaveClick" + std::to_string(level) + ":" + std::to_string(k);
}

// The colon keeps the two numbers apart: level 1, tap 23 ends in "1:23" and level 12, tap 3 in
// "12:3"; without it both would end in "123".
std::string tapRecordKey(int32_t level, int32_t n) {
    return "ClickRecord." + std::to_string(level) + ":" + std::to_string(n);
}

}  // namespace tap::game

TAP_ASSET_KIND(tap::game::BriefTimes,
               "trigger times of brief entries: a tap list file (\"file\"), one music time a line in time "
               "order, \"#\" starts a comment; the k-th time is entry k's") {
    kind.read = [](tap::AssetReadContext& in) -> std::shared_ptr<tap::Asset> {
        auto file = in.file("file");
        if (!file) return nullptr;
        auto read = tap::readFile(*file, tap::game::kBriefTimesFileMax);
        if (!read) {
            // rfind with position 0 is a prefix test, so this depends on readFile's exact wording;
            // other errors pass through unchanged.
            in.problem("file", read.error().rfind("is larger than", 0) == 0
                                   ? "longer than " + std::to_string(tap::game::kBriefTimesFileMax) +
                                         " bytes; a times file holds one time a line"
                                   : read.error());
            return nullptr;
        }
        const std::string& text = *read;
        std::string label = in.entry()["file"].get<std::string>();
        std::string error;
        auto list = tap::game::TapList::parse(text, label, &error);
        if (!list) {
            in.problem("file", error);
            return nullptr;
        }
        // Exactly kTimes times still pass.
        if (list->times.size() > tap::game::BriefAnimation::kTimes) {
            in.problem("file", std::to_string(list->times.size()) + " times, more than the " +
                                   std::to_string(tap::game::BriefAnimation::kTimes) + " a brief list may use");
            return nullptr;
        }
        auto times = std::make_shared<tap::game::BriefTimes>();
        times->path = label;
        for (double t : list->times) {
            // Checked before the cast, because converting a double beyond float's range (about
            // 3.4e38) is undefined.
            if (t > 3.0e38) {
                in.problem("file", tap::quoteText(label, 200) + ": " + std::to_string(t) + " is too large for a time");
                return nullptr;
            }
            times->times.push_back(static_cast<float>(t));
        }
        return times;
    };
    // Only the path goes back, spelled as the scene gave it; the times stay in their file.
    kind.write = [](const tap::Asset& a, tap::AssetWriteContext& out) { out.entry()["file"] = a.path; };
}
