#include "engine/log/Log.h"

#include <cstdio>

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

void Log::write(LogLevel level, std::string_view line) {
    std::vector<Sink> sinks;
    {
        std::lock_guard lock(mutex_);
        for (auto& [id, s] : sinks_) sinks.push_back(s);
    }
    if (echo_ && level >= echoLevel_.load()) {
        const char* prefix = level == LogLevel::Error ? "error: " : level == LogLevel::Warning ? "warning: " : "";
        std::fprintf(stderr, "%s%.*s\n", prefix, static_cast<int>(line.size()), line.data());
    }
    for (auto& s : sinks) s(level, line);
}

int Log::addSink(Sink sink) {
    std::lock_guard lock(mutex_);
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
    for (auto& l : lines_)
        if (l.find(needle) != std::string::npos) ++n;
    return n;
}

void LogCapture::clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

}  // namespace tap
