// The live music clock against a real audio stack: the first level played in a window
// (its own Xvfb) through PulseAudio (its own server, a null sink that takes samples at
// the wall clock's pace, as a card does), with Space pressed through the X test
// extension at the level's tap times as they are heard. What is heard is read back
// from the sink's monitor: the music's first sound fixes the wall time of music time 0.
// The run must win, and the result screen's median tap error, less the presses' own
// lateness, must be within 10 ms: a clock that ran ahead of what is heard (the server's
// buffers left out) would show the taps late by that much.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/app/LiveApp.h"
#include "engine/audio/Audio.h"
#include "engine/audio/MusicClock.h"
#include "engine/io/SceneFile.h"
#include "engine/render/Quality.h"
#include "engine/world/World.h"
#include "game/line/MainLine.h"
#include "studio/HeadlessRun.h"
#include "game/tools/TapTiming.h"
#include "level/LevelFiles.h"
#include "support/TestWorld.h"

// Last: Xlib's macros (None, Bool) would clash with the engine's names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

extern char** environ;

namespace tap::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double secondsOf(Clock::time_point t) { return std::chrono::duration<double>(t.time_since_epoch()).count(); }

std::string onPath(const char* name) {
    const char* path = std::getenv("PATH");
    std::string all = path ? path : "/usr/bin:/bin";
    for (size_t at = 0; at <= all.size();) {
        size_t end = all.find(':', at);
        if (end == std::string::npos) end = all.size();
        fs::path candidate = fs::path(all.substr(at, end - at)) / name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
        at = end + 1;
    }
    return {};
}

/// A program started by the test and ended with it.
class Child {
public:
    /// Starts `argv` with `env` added to this process's environment; its standard
    /// output goes to `out` (-1: kept) and its standard error nowhere.
    bool start(const std::vector<std::string>& argv, const std::vector<std::string>& env = {}, int out = -1) {
        std::vector<std::string> envs;
        for (char** e = environ; *e; ++e) envs.emplace_back(*e);
        envs.insert(envs.end(), env.begin(), env.end());
        std::vector<char*> a, e;
        for (auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
        a.push_back(nullptr);
        for (auto& s : envs) e.push_back(const_cast<char*>(s.c_str()));
        e.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (out >= 0) posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const int rc = posix_spawn(&pid_, argv[0].c_str(), &actions, nullptr, a.data(), e.data());
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) pid_ = -1;
        return pid_ > 0;
    }
    bool running() {
        if (pid_ <= 0) return false;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        return true;
    }
    ~Child() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        for (int i = 0; i < 100; ++i) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
    }

private:
    pid_t pid_ = -1;
};

/// Sets environment variables for as long as it lives.
class Env {
public:
    void set(const char* name, const std::string& value) {
        const char* old = std::getenv(name);
        saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        setenv(name, value.c_str(), 1);
    }
    ~Env() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) setenv(it->first.c_str(), it->second->c_str(), 1);
            else unsetenv(it->first.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

/// Reads the sink's monitor and keeps the wall time of the first sample above a
/// threshold: when the music's first sound was played.
class Listener {
public:
    static constexpr int kRate = 48000;
    explicit Listener(int fd) : fd_(fd), thread_([this] { run(); }) {}
    ~Listener() {
        stop_ = true;
        close(fd_);
        thread_.join();
    }
    std::optional<double> firstSound() const {
        double t = first_.load();
        return t > 0 ? std::optional<double>(t) : std::nullopt;
    }
    int64_t samples() const { return samples_.load(); }

private:
    void run() {
        std::vector<int16_t> buf(512);
        while (!stop_) {
            const ssize_t n = read(fd_, buf.data(), buf.size() * sizeof(int16_t));
            if (n <= 0) return;
            const double now = secondsOf(Clock::now());
            const size_t count = static_cast<size_t>(n) / sizeof(int16_t);
            samples_ += static_cast<int64_t>(count);
            if (first_.load() > 0) continue;
            for (size_t i = 0; i < count; ++i)
                if (std::abs(static_cast<int>(buf[i])) > 1000) {
                    // The samples after it in this read were played after it.
                    first_ = now - static_cast<double>(count - i) / kRate;
                    break;
                }
        }
    }
    int fd_;
    std::atomic<bool> stop_{false};
    std::atomic<double> first_{0};
    std::atomic<int64_t> samples_{0};
    std::thread thread_;
};

bool waitFor(const std::function<bool()>& ready, double seconds) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return ready();
}

TEST(RealSoundServer, TheFirstLevelPlayedByEarThroughPulseAudioWinsWithTapsOnTime) {
    const std::string xvfb = onPath("Xvfb"), pulse = onPath("pulseaudio"), parec = onPath("parec");
    if (xvfb.empty() || pulse.empty() || parec.empty())
        GTEST_SKIP() << "needs Xvfb (xvfb), pulseaudio and parec (pulseaudio-utils): scripts/setup installs them";

    const fs::path dir = uniqueTempDir("tapline-sound-server");
    fs::remove_all(dir);
    fs::create_directories(dir / "run");
    fs::permissions(dir / "run", fs::perms::owner_all, fs::perm_options::replace);
    struct Cleanup {
        fs::path dir;
        ~Cleanup() {
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
    } cleanup{dir};

    // The X server, on a display it picks, the size of the game's window.
    int displayPipe[2];
    ASSERT_EQ(pipe(displayPipe), 0);
    Child x;
    ASSERT_TRUE(x.start({xvfb, "-displayfd", std::to_string(displayPipe[1]), "-screen", "0", "320x180x24", "-nolisten",
                         "tcp"}));
    close(displayPipe[1]);
    std::string display;
    {
        char c;
        while (read(displayPipe[0], &c, 1) == 1 && c != '\n') display += c;
        close(displayPipe[0]);
    }
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";
    display = ":" + display;

    // The sound server: a null sink, and a socket in the test's folder.
    const fs::path socket = dir / "native";
    std::ofstream(dir / "server.pa") << "load-module module-null-sink sink_name=nullsink\n"
                                        "set-default-sink nullsink\n"
                                        "load-module module-native-protocol-unix auth-anonymous=1 socket="
                                     << socket.string() << "\n";
    Child server;
    ASSERT_TRUE(server.start({pulse, "-n", "-F", (dir / "server.pa").string(), "--exit-idle-time=-1", "--daemonize=no",
                              "--use-pid-file=no", "--disable-shm=yes"},
                             {"XDG_RUNTIME_DIR=" + (dir / "run").string(), "HOME=" + dir.string()}));
    ASSERT_TRUE(waitFor([&] { return fs::exists(socket); }, 15)) << "pulseaudio did not start";
    const std::string serverName = "unix:" + socket.string();

    // What the sink plays, read back.
    int soundPipe[2];
    ASSERT_EQ(pipe2(soundPipe, O_CLOEXEC), 0);
    Child recorder;
    ASSERT_TRUE(recorder.start({parec, "--server=" + serverName, "-d", "nullsink.monitor", "--raw", "--format=s16le",
                                "--rate=48000", "--channels=1", "--latency-msec=2"},
                               {}, soundPipe[1]));
    close(soundPipe[1]);
    Listener listener(soundPipe[0]);
    ASSERT_TRUE(waitFor([&] { return listener.samples() > Listener::kRate / 10; }, 10)) << "parec hears nothing";

    Env env;
    env.set("DISPLAY", display);
    env.set("SDL_VIDEODRIVER", "x11");
    env.set("SDL_AUDIODRIVER", "pulseaudio");
    env.set("PULSE_SERVER", serverName);

    std::string tapsError;
    auto taps = game::TapList::read(kLevel / "taps.txt", &tapsError);
    ASSERT_TRUE(taps && taps->times.size() > 10) << tapsError;
    WorldOptions wo;
    wo.headless = false;
    World world(wo);
    ASSERT_TRUE(world.service<Audio>().deviceOpen()) << "no PulseAudio device";
    SceneLoadResult loaded = loadSceneFile(world, kLevel / "level.json");
    ASSERT_TRUE(loaded.ok()) << problemsText(loaded.problems);
    world.setScene(std::move(loaded.scene));
    // The lowest quality keeps frames short on a software renderer: a tap is stamped
    // when the loop takes the window's events, between the frame's steps.
    world.service<Quality>().setLevel(0);

    auto line = world.findFirst<game::MainLine>();
    ASSERT_TRUE(line);

    // The player: presses Space at the tap times as heard.
    std::atomic<bool> windowUp{false}, done{false};
    std::vector<double> lateness;
    std::string playerError;
    std::thread player([&] {
        Display* dpy = XOpenDisplay(display.c_str());
        if (!dpy) {
            playerError = "no X display";
            return;
        }
        const KeyCode space = XKeysymToKeycode(dpy, XK_space);
        auto press = [&] {
            XTestFakeKeyEvent(dpy, space, True, CurrentTime);
            XSync(dpy, False);
        };
        auto release = [&] {
            XTestFakeKeyEvent(dpy, space, False, CurrentTime);
            XSync(dpy, False);
        };
        if (!waitFor([&] { return windowUp.load() || done.load(); }, 20) || done) {
            playerError = "the window did not come up";
            XCloseDisplay(dpy);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        XTestFakeMotionEvent(dpy, -1, 160, 90, CurrentTime);
        XSync(dpy, False);
        press();  // the start tap: the music starts with it
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        release();
        if (!waitFor([&] { return listener.firstSound().has_value(); }, 5)) {
            playerError = "the music was not heard";
            XCloseDisplay(dpy);
            return;
        }
        const double zero = *listener.firstSound();
        for (size_t i = 1; i < taps->times.size() && !done; ++i) {
            const double target = zero + taps->times[i] - taps->times[0];
            // Sleep to just before the time, then wait it out.
            const double ahead = target - 0.002 - secondsOf(Clock::now());
            if (ahead > 0) std::this_thread::sleep_for(std::chrono::duration<double>(ahead));
            while (secondsOf(Clock::now()) < target) {}
            press();
            lateness.push_back(secondsOf(Clock::now()) - target);
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            release();
        }
        XCloseDisplay(dpy);
    });

    LiveOptions o;
    o.window = {320, 180, false, false, false, "sound server test"};
    o.clock = [&world] { return world.service<MusicClock>().now(); };
    // Stops once the run is won and the result screen has had a moment to show, or
    // when the game time says the run cannot be going on.
    double wonAt = -1;
    const double longest = taps->times.back() + 20;
    o.beforeFrame = [&](World& w) {
        windowUp = true;
        if (line->Win && wonAt < 0) wonAt = w.time();
        if ((wonAt >= 0 && w.time() > wonAt + 1.5) || w.time() > longest) w.quit();
    };
    o.stats = true;
    LiveResult r = runLive(world, std::move(o));
    std::printf("%s, output latency %.1f ms\n", r.statsText().c_str(), world.service<Audio>().outputLatency() * 1000);
    done = true;
    player.join();
    ASSERT_EQ(r.exitCode, 0) << r.error;
    ASSERT_TRUE(playerError.empty()) << playerError;
    EXPECT_TRUE(line->Win) << "the run was not won";
    // A lost run: which taps were far off, and which presses came late.
    if (auto runTaps = world.findFirst<game::RunTaps>(); runTaps && !line->Win) {
        game::TapErrors e = game::tapErrors(runTaps->taps(), taps->times);
        std::string worst;
        for (size_t i = 0; i < e.errors.size(); ++i)
            if (std::abs(e.errors[i]) > 0.03) worst += std::to_string(i) + ": " + std::to_string(e.errors[i]) + " ";
        std::printf("percentage %d, %zu presses, %zu taps, %zu unmatched, median %.4f; far off: %s\n",
                    line->NowPercentage, lateness.size(), runTaps->taps().size(), e.unmatched, e.median, worst.c_str());
        std::string late;
        for (size_t i = 0; i < lateness.size(); ++i)
            if (lateness[i] > 0.01) late += std::to_string(i) + ": " + std::to_string(lateness[i]) + " ";
        std::printf("late presses: %s\n", late.c_str());
    }
    auto bar = world.findFirst<game::TapErrorBar>();
    ASSERT_TRUE(bar) << "no result screen";
    const game::TapErrors& shown = bar->shown();
    ASSERT_FALSE(shown.errors.empty()) << "the result screen shows no taps";
    ASSERT_FALSE(lateness.empty());
    double late = 0;
    for (double l : lateness) late += l;
    late /= static_cast<double>(lateness.size());
    std::printf("median tap error %+.1f ms, presses %.1f ms late on average, output latency %.1f ms\n",
                shown.median * 1000, late * 1000, world.service<Audio>().outputLatency() * 1000);
    EXPECT_NEAR(shown.median - late, 0.0, 0.010) << "the median tap error, less the presses' lateness";
}

}  // namespace
}  // namespace tap::test
