#pragma once
// Helpers for tests: a headless world with program-wide state reset, and stepping.
//
// A test world fails the running test when World::guard swallows anything but a
// missing reference: an exception of another kind inside a hook, a timer or a tween
// is a fault the log line alone would hide. A test that means to provoke one says so:
//
//   test::ExpectFailures expected(*w);
//   w->step(1.f / 60);  // a timer calls a method that throws

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/log/Log.h"
#include "engine/world/World.h"

namespace tap::test {

/// A headless world whose program-wide state starts fresh; prefs in memory unless a
/// file is given. It fails the test on a swallowed failure (see failOnSwallowed).
std::unique_ptr<World> makeWorld(WorldOptions options = {});

/// From now on `world` fails the running test whenever guard swallows a failure other
/// than a missing reference, outside an ExpectFailures. makeWorld does this; tests that
/// make their own World (live ones) call it.
void failOnSwallowed(World& world);

/// While it lives, the failures other than missing references that `world` swallows
/// are expected: they are logged and counted as always and do not fail the test. When
/// it goes, at least one must have come, or the test fails.
class ExpectFailures {
public:
    explicit ExpectFailures(World& world);
    ~ExpectFailures();
    ExpectFailures(const ExpectFailures&) = delete;
    ExpectFailures& operator=(const ExpectFailures&) = delete;
    /// How many came so far.
    int count() const { return count_; }

private:
    World& world_;
    World::FailureWatch previous_;
    int count_ = 0;
};

/// A new empty folder under the system's temporary folder, unique to this process
/// and call (tests run in parallel processes), removed when the program ends.
std::filesystem::path uniqueTempDir(const std::string& stem);

/// Steps `frames` frames of `dt` seconds.
void stepFrames(World& world, int frames, float dt = 1.f / 60);

/// While it lives, no file of this process may grow past `bytes`: a write beyond fails
/// (EFBIG) rather than ending the process. A way to make a save fail that holds for
/// root too, whom a read-only folder does not stop.
class FileSizeLimit {
public:
    explicit FileSizeLimit(unsigned long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    unsigned long oldSoft_ = 0;
    void (*oldHandler_)(int) = nullptr;
};

/// The names in `folder`, sorted.
std::vector<std::string> namesIn(const std::filesystem::path& folder);

}  // namespace tap::test
