/*
 * Sends each line down one write path: control bytes are escaped and long lines cut, then the
 * result goes to standard error if echo and level allow, and to the registered sinks. Sinks are
 * kept by id in one shared instance, under a mutex that is released before they run. LogCapture
 * registers such a sink from constructor to destructor and stores lines under its own mutex.
 */
#include "engine/log/Log.h"

#include <cstdio>
#include <string>

namespace tap {

std::optional<LogLevel> logLevelNamed(std::string_view name) {
    if (name == "debug") return LogLevel::Debug;
    if (name == "info") return LogLevel::Info;
    if (name == "warning") return LogLevel::Warning;
    if (name == "error") return LogLevel::Error;
    return std::nullopt;
}

Log& Log::instance() {
    static Log log;
    return log;
}

namespace {

// The last guard before a terminal: a line that quotes outside text should have quoted
// it through quoteText() (engine/base/MessageText.h), but whatever reaches here with a
// control byte (an escape sequence, a NUL) has it shown as \xNN, and a line is cut
// after 16 KB with its length said.
constexpr size_t kMaxLine = size_t(16) << 10;

bool needsGuard(std::string_view line) {
    if (line.size() > kMaxLine) return true;
    for (char ch : line) {
        // Unsigned, so bytes from 0x80 up, as in UTF-8 text, pass; as a signed char they would be
        // negative and fall below 0x20.
        const auto c = static_cast<unsigned char>(ch);
        if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7f) return true;
    }
    return false;
}

std::string guarded(std::string_view line) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < line.size() && i < kMaxLine; ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7f) {
            out += "\\x";
            // High half, then low half: 0x1b takes hex[1] and hex[11], giving "\x1b".
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    if (line.size() > kMaxLine) out += "... (" + std::to_string(line.size()) + " bytes in all)";
    return out;
}

}  // namespace

void Log::write(LogLevel level, std::string_view raw) {
    std::string kept;
    std::string_view line = raw;
    if (needsGuard(raw)) {
        kept = guarded(raw);
        line = kept;
    }
    // Copied under the lock and called after it: a sink that logs or adds a sink would otherwise
    // lock this mutex twice.
    std::vector<Sink> sinks;
    {
        std::lock_guard lock(mutex_);
        for (auto& [id, s] : sinks_) sinks.push_back(s);
    }
    if (echo_ && level >= echoLevel_.load()) {
        const char* prefix = level == LogLevel::Error ? "error: " : level == LogLevel::Warning ? "warning: " : "";
        // A view need not end in a NUL, so its length is passed along.
        std::fprintf(stderr, "%s%.*s\n", prefix, static_cast<int>(line.size()), line.data());
    }
    for (auto& s : sinks) s(level, line);
}

int Log::addSink(Sink sink) {
    std::lock_guard lock(mutex_);
    // Ids count up and are not reused, so a stale id cannot remove a later sink.
    int id = nextId_++;
    sinks_.emplace_back(id, std::move(sink));
    return id;
}

void Log::removeSink(int id) {
    std::lock_guard lock(mutex_);
    std::erase_if(sinks_, [id](auto& p) { return p.first == id; });
}

LogCapture::LogCapture() {
    id_ = Log::instance().addSink([this](LogLevel, std::string_view line) {
        std::lock_guard lock(mutex_);
        lines_.emplace_back(line);
    });
}

LogCapture::~LogCapture() { Log::instance().removeSink(id_); }

std::vector<std::string> LogCapture::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

int LogCapture::count(std::string_view needle) const {
    std::lock_guard lock(mutex_);
    int n = 0;
    // A line holding the needle twice counts once; an empty needle matches every line.
    for (auto& l : lines_)
        if (l.find(needle) != std::string::npos) ++n;
    return n;
}

void LogCapture::clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

}  // namespace tap
