#pragma once
// The engine's log: plain lines to standard error and to any number of sinks.
// Tests attach a LogCapture to read what was written.
//
// Every line reaches every sink; standard error shows the lines at or above the echo
// level (warnings and errors unless set otherwise, `tapline --log debug`): what a
// component writes as it goes (a tap's time, a colour) is a debug line.

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tap {

enum class LogLevel { Debug, Info, Warning, Error };

/// "debug", "info", "warning" or "error"; empty for any other name.
std::optional<LogLevel> logLevelNamed(std::string_view name);

class Log {
public:
    using Sink = std::function<void(LogLevel, std::string_view)>;

    static Log& instance();

    void write(LogLevel level, std::string_view line);
    void debug(std::string_view line) { write(LogLevel::Debug, line); }
    void info(std::string_view line) { write(LogLevel::Info, line); }
    void warning(std::string_view line) { write(LogLevel::Warning, line); }
    void error(std::string_view line) { write(LogLevel::Error, line); }

    int addSink(Sink sink);
    void removeSink(int id);
    /// Whether lines also go to standard error (on by default).
    void setEcho(bool echo) { echo_ = echo; }
    bool echo() const { return echo_; }
    /// The least level standard error shows (Warning by default).
    void setEchoLevel(LogLevel level) { echoLevel_ = level; }
    LogLevel echoLevel() const { return echoLevel_; }

private:
    std::mutex mutex_;
    std::vector<std::pair<int, Sink>> sinks_;
    int nextId_ = 1;
    bool echo_ = true;
    std::atomic<LogLevel> echoLevel_{LogLevel::Warning};
};

/// Shows lines from `level` up on standard error while it lives (a command whose
/// output the player asked for).
class ScopedEchoLevel {
public:
    explicit ScopedEchoLevel(LogLevel level) : old_(Log::instance().echoLevel()) {
        Log::instance().setEchoLevel(level);
    }
    ~ScopedEchoLevel() { Log::instance().setEchoLevel(old_); }
    ScopedEchoLevel(const ScopedEchoLevel&) = delete;
    ScopedEchoLevel& operator=(const ScopedEchoLevel&) = delete;

private:
    LogLevel old_;
};

inline Log& log() { return Log::instance(); }

/// Collects every line written while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const;
    /// Lines that contain `needle`.
    int count(std::string_view needle) const;
    bool contains(std::string_view needle) const { return count(needle) > 0; }
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    int id_;
};

}  // namespace tap
