#pragma once
// A quick parse of well-formed JSON into the same document nlohmann's parser builds:
// the same values of the same kinds (non-negative integers unsigned, negative ones
// signed, the rest doubles read to the nearest), the last of two equal keys kept.
// It declines what it does not take on (a byte-order mark, \u escapes, numbers out of
// a 64-bit range, and every fault): parseJsonText then hands the text to nlohmann's
// parser, which reads what was declined and words every error. So a level's file is
// read in one pass over its bytes, and a stranger's broken file gets the message it
// always got.
//
// It does not bound nesting itself: parseJsonText refuses deep text before this runs.

#include <string_view>

#include <nlohmann/json.hpp>

namespace tap {

/// true with `out` the document when `text` is well-formed JSON of the kind taken on;
/// false (with `out` unspecified) when it declines.
bool parseJsonQuick(std::string_view text, nlohmann::json& out);

}  // namespace tap
