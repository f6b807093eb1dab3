#pragma once
// Opening a web address in the system's browser.
//
//   world.service<UrlOpener>().open("https://example.org/help");
//
// Only http and https addresses are handed on; any other (file:, javascript:, a bare
// path, an empty one) is refused with a log line. The address goes to the opener
// program (xdg-open, looked up on PATH) as the one argument of its argument vector,
// started with posix_spawn: no shell ever reads it, so quotes, `;`, `$(...)` and the
// like stay part of the address. The program runs on its own; the game does not wait.

#include <string>
#include <string_view>
#include <vector>

#include "engine/world/Service.h"

namespace tap {

class UrlOpener : public WorldService {
public:
    static constexpr auto kPhases = kNoPhases;
    explicit UrlOpener(World& world);
    ~UrlOpener() override;

    /// An http or https address (the scheme in any case) with a host, and no spaces or
    /// control characters.
    static bool isWebAddress(std::string_view url);
    /// Hands a web address to the opener. false, with a log line, when it is refused or
    /// the program could not be started.
    bool open(std::string_view url);
    /// The program started with the address as its only argument (default "xdg-open").
    void setProgram(std::string program) { program_ = std::move(program); }
    const std::string& program() const { return program_; }
    /// Openers started and not yet seen to end.
    size_t running();

private:
    void reap();
    std::string program_ = "xdg-open";
    std::vector<int> children_;  // process ids
};

}  // namespace tap
