#pragma once
// The engine's log: plain lines to standard error and to any number of sinks.
// Tests attach a LogCapture to read what was written.

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tap {

enum class LogLevel { Info, Warning, Error };

class Log {
public:
    using Sink = std::function<void(LogLevel, std::string_view)>;

    static Log& instance();

    void write(LogLevel level, std::string_view line);
    void info(std::string_view line) { write(LogLevel::Info, line); }
    void warning(std::string_view line) { write(LogLevel::Warning, line); }
    void error(std::string_view line) { write(LogLevel::Error, line); }

    int addSink(Sink sink);
    void removeSink(int id);
    /// Whether lines also go to standard error (on by default).
    void setEcho(bool echo) { echo_ = echo; }
    bool echo() const { return echo_; }

private:
    std::mutex mutex_;
    std::vector<std::pair<int, Sink>> sinks_;
    int nextId_ = 1;
    bool echo_ = true;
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
