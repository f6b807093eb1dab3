// libFuzzer harness for the quick JSON parse: on any bytes it either declines or builds
// the very document nlohmann's parser builds (values and their kinds); what nlohmann
// refuses it never takes. Never a crash, a hang or a read out of bounds.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/base/JsonQuick.h"

namespace {

using Json = nlohmann::json;

void require(bool ok) {
    if (!ok) std::abort();
}

bool same(const Json& a, const Json& b) {
    if (a.type() != b.type()) return false;
    if (a.is_object()) {
        if (a.size() != b.size()) return false;
        for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib)
            if (ia.key() != ib.key() || !same(*ia, *ib)) return false;
        return true;
    }
    if (a.is_array()) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (!same(a[i], b[i])) return false;
        return true;
    }
    if (a.is_number_float())
        return a.get<double>() == b.get<double>() && std::signbit(a.get<double>()) == std::signbit(b.get<double>());
    return a == b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Json quick;
    const bool took = tap::parseJsonQuick(text, quick);
    Json slow = Json::parse(text.begin(), text.end(), nullptr, false);
    if (took) {
        require(!slow.is_discarded());
        require(same(quick, slow));
    }
    return 0;
}
