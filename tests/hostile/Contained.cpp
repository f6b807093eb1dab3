#include "hostile/Contained.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace tap::test {

namespace {

/// Pages of address space and of resident memory this process holds (/proc/self/statm).
void memoryNow(double& vmBytes, double& rssBytes) {
    // The first two numbers are the whole address space and the resident part, both in pages;
    // times the page size they become bytes. Both stay 0 if the file cannot be read.
    std::ifstream statm("/proc/self/statm");
    long vm = 0, rss = 0;
    statm >> vm >> rss;
    const double page = static_cast<double>(sysconf(_SC_PAGESIZE));
    vmBytes = static_cast<double>(vm) * page;
    rssBytes = static_cast<double>(rss) * page;
}

/// A field of /proc/self/status in megabytes ("VmRSS", "VmHWM").
double statusMb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    // The colon makes the whole field name match, not just the start of a longer one. std::stod
    // skips the blanks before the number and stops at the unit. A field that is not there gives 0.
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return std::stod(line.substr(key.size())) / 1024;  // kB
    return 0;
}

// Work in the child ends its output with its own figures, which the parent takes off.
constexpr const char* kFigures = "\n@contained-figures ";

}  // namespace

std::string Contained::describe() const {
    char text[256];
    // The flags are asked before the exit code and the signal, since a child killed here also has
    // a signal. The temporary strings behind c_str() live until the call has returned.
    std::snprintf(text, sizeof text, "%s after %.2f s, peak %.0f MB (%.0f MB over its start)",
                  timedOut     ? "killed at the time limit"
                  : overMemory ? "killed at the memory limit"
                  : exited ? ("exit " + std::to_string(exitCode)).c_str()
                           : ("signal " + std::to_string(signal)).c_str(),
                  seconds, peakMb, grewMb());
    return text;
}

namespace {
/// Resident megabytes of another process, 0 once it is gone.
double residentMb(pid_t pid) {
    std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
    long vm = 0, rss = 0;
    statm >> vm >> rss;
    return static_cast<double>(rss) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20);
}
}  // namespace

Contained runContained(const std::function<int(int out)>& work, Limits limits) {
    Contained r;
    double vm = 0, rss = 0;
    memoryNow(vm, rss);
    r.startMb = rss / (1 << 20);
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        r.output = std::string("pipe: ") + std::strerror(errno);
        return r;
    }
    std::fflush(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipeFds[0]);
        rlimit as{};
        as.rlim_cur = as.rlim_max = static_cast<rlim_t>(vm + limits.memoryMb * (1 << 20));
        setrlimit(RLIMIT_AS, &as);
        const double startMb = statusMb("VmRSS");
        int code = 125;
        try {
            code = work(pipeFds[1]);
        } catch (const std::exception& e) {
            const std::string what = std::string("uncaught exception: ") + e.what() + "\n";
            (void)!write(pipeFds[1], what.data(), what.size());
        }
        std::fflush(nullptr);
        const std::string figures = kFigures + std::to_string(startMb) + " " + std::to_string(statusMb("VmHWM")) + "\n";
        (void)!write(pipeFds[1], figures.data(), figures.size());
        close(pipeFds[1]);
        _exit(code);  // no destructors of the test program's statics in the child
    }
    close(pipeFds[1]);
    if (pid < 0) {
        close(pipeFds[0]);
        r.output = std::string("fork: ") + std::strerror(errno);
        return r;
    }
    auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    const double mostMb = r.startMb + limits.memoryMb;
    auto overMemory = [&] {
        if (residentMb(pid) <= mostMb) return false;
        r.overMemory = true;
        kill(pid, SIGKILL);
        return true;
    };
    // Read until the child closes its end or the time is up, watching its memory.
    char buffer[1 << 16];
    bool open = true;
    while (open && !r.timedOut && !r.overMemory) {
        const double left = limits.seconds - elapsed();
        if (left <= 0) {
            r.timedOut = true;
            break;
        }
        if (overMemory()) break;
        pollfd p{pipeFds[0], POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(std::min(left * 1000, 5.0)) + 1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0) open = false;
        else if (r.output.size() < (size_t(64) << 20)) r.output.append(buffer, static_cast<size_t>(n));
    }
    close(pipeFds[0]);
    int status = 0;
    rusage usage{};
    // A child stopped at a limit is killed before it is waited for: waiting first would
    // wait as long as it runs.
    if (r.timedOut || r.overMemory) kill(pid, SIGKILL);
    for (;;) {
        const pid_t done = wait4(pid, &status, r.timedOut ? 0 : WNOHANG, &usage);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) break;
        if (elapsed() > limits.seconds) {
            r.timedOut = true;
            kill(pid, SIGKILL);
            continue;
        }
        if (r.timedOut || r.overMemory) kill(pid, SIGKILL);
        else if (!overMemory()) usleep(2000);
    }
    r.seconds = elapsed();
    r.peakMb = static_cast<double>(usage.ru_maxrss) / 1024;  // kilobytes on Linux
    if (const size_t at = r.output.rfind(kFigures); at != std::string::npos) {
        std::istringstream figures(r.output.substr(at + std::strlen(kFigures)));
        figures >> r.startMb >> r.peakMb;
        r.output.resize(at);
    }
    if (WIFEXITED(status)) {
        r.exited = !r.timedOut && !r.overMemory;
        r.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        r.signal = WTERMSIG(status);
    }
    return r;
}

namespace {
Contained execIn(const std::vector<std::string>& args, Limits limits) {
    return runContained(
        [&](int out) {
            std::vector<char*> argv;
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            // Both streams share the pipe, so error messages land in the output too. The spare
            // descriptor is closed only if it is not itself one of the two.
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
            if (out != STDOUT_FILENO && out != STDERR_FILENO) close(out);
            execv(argv[0], argv.data());
            std::fprintf(stderr, "cannot run %s: %s\n", argv[0], std::strerror(errno));
            return 127;
        },
        limits);
}
}  // namespace

Contained runProgram(const std::vector<std::string>& args, Limits limits) {
    // The peak of a program counts from the peak of its start-up; the fork it runs in
    // (a copy of the test program, by the kernel's count) stays far below both.
    static double baseline = -1;
    // Measured once, with the first program run, and used for each later call, so callers should
    // stay with one program.
    if (baseline < 0 && !args.empty()) baseline = execIn({args[0], "--version"}, limits).peakMb;
    Contained r = execIn(args, limits);
    r.startMb = baseline;
    return r;
}

void runApart(const std::function<void()>& work) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // The caller gets no result back; an exception shows only as its message on stderr.
        int code = 0;
        try {
            work();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            code = 1;
        }
        std::fflush(nullptr);
        _exit(code);
    }
    int status = 0;
    if (pid > 0) waitpid(pid, &status, 0);
}

}  // namespace tap::test
