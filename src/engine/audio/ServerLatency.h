#pragma once
// The output latency a sound server reports for this process's playback: the time
// between a sample handed to the server and the sample leaving the sink (the server's
// buffer for the stream and the sink's own). SDL does not pass it on, so it is asked
// of the server directly, as a second client: PulseAudio, and servers that speak its
// protocol (PipeWire's). The library is loaded when asked for, so a machine without
// it plays as before, with no latency known.
//
//   ServerLatency latency;
//   latency.start();      // asks every kAskSeconds on a thread of its own
//   latency.seconds();    // 0 until the server has answered

#include <atomic>
#include <memory>

namespace tap {

class ServerLatency {
public:
    static constexpr double kAskSeconds = 0.25;

    ServerLatency();
    ~ServerLatency();
    ServerLatency(const ServerLatency&) = delete;
    ServerLatency& operator=(const ServerLatency&) = delete;

    /// Connects to the server the environment names (PULSE_SERVER, else the user's
    /// default). false when there is no library or no server.
    bool start();
    void stop();
    /// The latency of this process's playback stream, smoothed over the answers.
    double seconds() const { return seconds_.load(std::memory_order_relaxed); }
    /// Answers that named a stream of this process.
    int answers() const { return answers_.load(std::memory_order_relaxed); }

private:
    struct Connection;
    std::unique_ptr<Connection> connection_;
    std::atomic<double> seconds_{0};
    std::atomic<int> answers_{0};
};

}  // namespace tap
