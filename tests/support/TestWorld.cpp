/*
 * Builds headless worlds for tests and turns failures that a world swallows into failures of the
 * running test. makeWorld resets the program state, creates the world and installs a failure
 * watch. ExpectFailures swaps that watch for a counting one and puts the old one back when it
 * goes, so nested ones on the same world must end in reverse order. The rest gives tests temporary
 * folders, frame stepping, a file size limit and sorted folder listings.
 */
#include "support/TestWorld.h"

#include <sys/resource.h>

#include <algorithm>
#include <csignal>

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "game/core/ProgramState.h"

namespace tap::test {

std::unique_ptr<World> makeWorld(WorldOptions options) {
    game::ProgramState::reset();
    options.headless = true;
    auto world = std::make_unique<World>(std::move(options));
    failOnSwallowed(*world);
    return world;
}

namespace {
std::string describe(const Failure& f) {
    return (f.component ? f.component->describe() : std::string("scene")) + ": " + std::string(hookName(f.hook)) +
           ": " + f.what;
}
}  // namespace

void failOnSwallowed(World& world) {
    world.setFailureWatch([](const Failure& f) {
        if (!f.missingReference)
            ADD_FAILURE() << "the world swallowed a failure that is not a missing reference: " << describe(f)
                          << "\n(a test that provokes it on purpose holds a test::ExpectFailures)";
    });
}

ExpectFailures::ExpectFailures(World& world) : world_(world) {
    // The watch captures this, so it must not outlive the object; the destructor takes it out
    // first. Missing references still go to the previous watch and are not counted.
    previous_ = world_.setFailureWatch([this](const Failure& f) {
        if (!f.missingReference)
            ++count_;
        else if (previous_)
            previous_(f);
    });
}

ExpectFailures::~ExpectFailures() {
    world_.setFailureWatch(std::move(previous_));
    if (count_ == 0) ADD_FAILURE() << "a failure was expected and none came";
}

namespace {
struct TempDirs {
    std::mutex mutex;
    std::vector<std::filesystem::path> made;
    ~TempDirs() {
        // The error code keeps a folder that cannot be removed from throwing out of a destructor
        // at program exit.
        std::error_code ec;
        for (auto& d : made) std::filesystem::remove_all(d, ec);
    }
};
TempDirs& tempDirs() {
    static TempDirs t;
    return t;
}
}  // namespace

std::filesystem::path uniqueTempDir(const std::string& stem) {
    static std::atomic<int> counter{0};
    auto dir = std::filesystem::temp_directory_path() /
               (stem + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // A process id can come round again, so a folder left by an earlier run may already have this
    // name.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::lock_guard lock(tempDirs().mutex);
    tempDirs().made.push_back(dir);
    return dir;
}

void stepFrames(World& world, int frames, float dt) {
    for (int i = 0; i < frames; ++i) world.step(dt);
}

FileSizeLimit::FileSizeLimit(unsigned long bytes) {
    rlimit r{};
    ::getrlimit(RLIMIT_FSIZE, &r);
    oldSoft_ = r.rlim_cur;
    // The signal is ignored before the limit drops, and the destructor raises the limit before it
    // restores the handler, so no write meets the low limit with the default action, which ends
    // the process.
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    r.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &r);
}

FileSizeLimit::~FileSizeLimit() {
    rlimit r{};
    ::getrlimit(RLIMIT_FSIZE, &r);
    r.rlim_cur = oldSoft_;
    ::setrlimit(RLIMIT_FSIZE, &r);
    std::signal(SIGXFSZ, oldHandler_);
}

std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // A folder that cannot be opened gives an empty list.
    for (auto& e : std::filesystem::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace tap::test
