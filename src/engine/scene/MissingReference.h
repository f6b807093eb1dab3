#pragma once
// Using an empty handle (a destroyed object, a reference the scene left unset)
// throws this. The hook dispatcher catches it, logs one line and goes on: the hook
// stops at the first use of the missing reference and what it did before stays done.

#include <stdexcept>
#include <string>

namespace tap {

class MissingReference : public std::runtime_error {
public:
    explicit MissingReference(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace tap
