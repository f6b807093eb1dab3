#pragma once
// What a fallible step gives back when it is not reading a file a person wrote (those
// give Problems): a value, or one sentence saying why there is none. See docs/errors.md.

#include <optional>
#include <string>
#include <utility>

namespace tap {

/// The reason a step failed: one sentence, no trailing full stop, outside text in it
/// quoted with quoteText() (engine/base/MessageText.h).
struct Refusal {
    std::string why;
};

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : value_(std::move(value)) {}
    Result(Refusal f) : why_(std::move(f.why)) {}

    explicit operator bool() const { return value_.has_value(); }
    bool ok() const { return value_.has_value(); }
    T& operator*() { return *value_; }
    const T& operator*() const { return *value_; }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }
    /// Empty when it succeeded.
    const std::string& error() const { return why_; }

private:
    std::optional<T> value_;
    std::string why_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Refusal f) : failed_(true), why_(std::move(f.why)) {}

    explicit operator bool() const { return !failed_; }
    bool ok() const { return !failed_; }
    const std::string& error() const { return why_; }

private:
    bool failed_ = false;
    std::string why_;
};

}  // namespace tap
