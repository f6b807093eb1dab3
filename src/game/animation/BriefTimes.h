#pragma once
// Trigger times of brief entries: where they are kept and where a level maker takes
// them from.
//
// The player reads entry k's time from the prefs under "SaveClick" + level + ":" + k
// (level: the level chosen in the menu). A BriefTimes asset is a tap list file in the
// project (one music time a line, "#" starts a comment, in time order, as taps.txt),
// whose k-th time is entry k's:
//
//   {"id": "briefTimes", "type": "BriefTimes", "file": "demos/brief/brief-times.txt"}
//
// The file is read when the scene loads: at most kBriefTimesFileMax bytes and
// BriefAnimation::kTimes times; anything else is a problem of the scene.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/reflect/Type.h"

namespace tap::game {

/// The largest times file read, in bytes.
inline constexpr size_t kBriefTimesFileMax = 1 << 20;

struct BriefTimes : Asset {
    std::vector<float> times;
};

/// "SaveClick3:0": the prefs key of entry k's trigger time in level `level`.
std::string briefTimeKey(int32_t level, int32_t k);
/// "ClickRecord.3:1": the prefs key of recorded tap n in level `level`.
std::string tapRecordKey(int32_t level, int32_t n);

}  // namespace tap::game

TAP_ASSET(tap::game::BriefTimes, "BriefTimes")
