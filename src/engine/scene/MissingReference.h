#pragma once
// Using an empty handle (a destroyed object, a reference the scene left unset)
// throws this. The hook dispatcher catches it, logs one line and goes on: the hook
// stops at the first use of the missing reference and what it did before stays done.

#include <memory>
#include <stdexcept>
#include <string>

namespace tap {

class MissingReference : public std::runtime_error {
public:
    explicit MissingReference(const std::string& what) : std::runtime_error(what) {}
};

/// The asset `p` points to; throws MissingReference naming `what` when the scene left it unset.
template <class T>
T& require(const std::shared_ptr<T>& p, const char* what) {
    if (!p) throw MissingReference(std::string(what) + " (not set)");
    return *p;
}

}  // namespace tap
